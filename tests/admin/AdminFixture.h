#pragma once

#include "admin/LibraryAdminController.h"
#include "library/LibraryFixture.h"
#include "platform/AppPaths.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace sondrel::test {

// A library on temporary folders, scripted dialogs and an administration controller over it.
class AdminTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_scope = std::make_unique<ScopedDialogs>(dialogs);
    }
    void TearDown() override
    {
        m_controller.reset();
        m_scope.reset();
        LibraryTest::TearDown();
    }

    // The controller, started, with the file manager replaced by a recorder.
    LibraryAdminController& admin()
    {
        if (!m_controller) {
            m_controller = std::make_unique<LibraryAdminController>();
            m_controller->revealFile = [this](const QString& path) { revealed << path; };
            m_controller->start();
        }
        return *m_controller;
    }
    // Exports a backup through the controller into `path` and waits for the write.
    void exportTo(const QString& path)
    {
        dialogs.saveAnswers.enqueue(path);
        admin().exportBackup();
        ASSERT_TRUE(waitUntil([&] { return !admin().isWorking(); }));
    }
    // Waits for the figures to follow the library (150 ms debounce) and the space figure.
    void settle()
    {
        LibraryAdminController& c = admin();
        const LibraryAdminStats expected = LibraryAdminStats::compute(store().tracks());
        EXPECT_TRUE(waitUntil([&] { return c.stats() == expected; }));
    }

    // A stored copy of `bytes` bytes in the music folder.
    QString storeFile(const QString& name, qsizetype bytes)
    {
        const QString path = musicStorageFolder() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
        return path;
    }
    static Track storedTrack(const QString& title, const QString& name)
    {
        Track t = makeTrack(title);
        t.localPath = name;
        return t;
    }

    ScriptedDialogs dialogs;
    QStringList revealed;

private:
    std::unique_ptr<ScopedDialogs> m_scope;
    std::unique_ptr<LibraryAdminController> m_controller;
};

}  // namespace sondrel::test
