#pragma once

// The auxiliary windows (About, library administration, statistics, achievements): each is made on
// first use, kept when closed, brought forward when asked for again, and restyled with every theme
// change, closed or not.

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace sondrel {

struct PanelSpec {
    QString key;
    QString title;
    QSize contentSize;
    std::optional<QSize> minimumSize;
    bool resizable = true;
    bool miniaturizable = true;
};

class PanelRegistry : public QObject {
    Q_OBJECT
public:
    static PanelRegistry& shared();
    static void resetForTesting();

    // The four windows of the application by key; nothing for another key.
    static std::optional<PanelSpec> spec(const QString& key);

    // Shows the window registered under the spec's key, or makes it around `content` (an empty page
    // with the title when none is given), registers and shows it. Returns the window.
    QWidget* show(const PanelSpec& spec, const std::function<QWidget*()>& content);
    // show() for one of the four keys, with the content registered in ShellViews; null for another key.
    QWidget* show(const QString& key);

    QWidget* window(const QString& key) const;
    int count() const { return int(m_windows.size()); }
    bool hasThemeObserver() const { return m_observerInstalled; }

    // Styles one window from the current theme: dark or light appearance and the theme's background.
    static void applyPanelTheme(QWidget* window);
    void installPanelThemeObserver();
    void restylePanels();

private:
    PanelRegistry() = default;
    friend struct std::default_delete<PanelRegistry>;

    std::map<QString, QPointer<QWidget>> m_windows;
    bool m_observerInstalled = false;
};

}  // namespace sondrel
