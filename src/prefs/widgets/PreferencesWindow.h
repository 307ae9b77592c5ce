#pragma once

// The "Preferencias" window: a toolbar of tabs (General, Temas, Apariencia, Now Playing,
// Reproducción, Nube) over the selected pane. Resizable, without a minimise button; selecting a tab
// sizes the window to the pane's preferred height.

#include <QList>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace sondrel {

class AppearancePrefsViewController;
class CloudSyncSettingsView;
class PrefPaneView;

class PreferencesWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesWindow(QWidget* parent = nullptr);

    // The one window of the process, made on first use; shows it and brings it to the front.
    static PreferencesWindow* showShared();
    static PreferencesWindow* shared();
    static void resetForTesting();

    int tabCount() const { return int(m_tabs.size()); }
    int currentTab() const;
    void selectTab(int index);
    QString tabTitle(int index) const;
    QString tabSymbol(int index) const;
    QToolButton* tabButton(int index) const;
    QWidget* tabView(int index) const;
    // The pane view of a tab; null for the cloud tab.
    PrefPaneView* paneView(int index) const;
    AppearancePrefsViewController* themesPane() const { return m_themes; }
    CloudSyncSettingsView* cloudView() const;
    // A line under the tabs telling a problem (a settings write that failed); an empty text hides it.
    void showProblem(const QString& text);
    QString problem() const;

private:
    struct Tab {
        QString title;
        QString symbol;
        QWidget* view;
        double preferredHeight;
    };
    void addTab(const QString& title, const QString& symbol, QWidget* view, double preferredHeight);
    void addPane(PrefPaneView* view);

    QList<Tab> m_tabs;
    QButtonGroup* m_buttons;
    QWidget* m_toolbar;
    QStackedWidget* m_stack;
    QLabel* m_problem;
    AppearancePrefsViewController* m_themes = nullptr;
};

}  // namespace sondrel
