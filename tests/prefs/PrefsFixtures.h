#pragma once

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "prefs/PrefPaneViewController.h"
#include "settings/ThemeManager.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace sondrel::test {

// A test with fresh user defaults and a fresh settings store read from them.
class PrefsTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ThemeManager::resetForTesting();
        m_store = new ThemeManager();
    }
    void TearDown() override
    {
        ThemeManager::resetForTesting();
        IsolatedTest::TearDown();
    }
    ThemeManager& store() { return *m_store; }
    static UserDefaults& defaults() { return UserDefaults::standard(); }

    ThemeManager* m_store = nullptr;
};

// The texts of a pane's rows, gaps left out; cards rows read "[cards n]", buttons "[title]".
inline QStringList rowTexts(const PrefPaneViewController& pane)
{
    QStringList texts;
    for (const PrefRow& row : pane.rows()) {
        if (row.kind == PrefRow::Kind::spacer)
            continue;
        if (row.kind == PrefRow::Kind::cards)
            texts << QStringLiteral("[cards %1]").arg(row.cards.size());
        else if (row.kind == PrefRow::Kind::button)
            texts << QLatin1Char('[') + row.text + QLatin1Char(']');
        else
            texts << row.text;
    }
    return texts;
}

// The first row with the text and, when given, the kind; fails the test when there is none.
inline const PrefRow& rowNamed(const PrefPaneViewController& pane, const QString& text,
                               std::optional<PrefRow::Kind> kind = std::nullopt)
{
    for (const PrefRow& row : pane.rows())
        if (row.text == text && (!kind || row.kind == *kind))
            return row;
    ADD_FAILURE() << "no row " << text.toStdString();
    static const PrefRow none;
    return none;
}

// Counts postings of one notification while it lives.
class PostCounter {
public:
    explicit PostCounter(const QString& name)
    {
        NotificationCenter::shared().observe(name, &m_context, [this](const QVariant&) { ++count; });
    }
    int count = 0;

private:
    QObject m_context;
};

}  // namespace sondrel::test
