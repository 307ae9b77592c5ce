/*
 * Builds the tabbed window and switches between its pages. Each page is registered through addTab,
 * which gives it the same index in m_tabs, in the stack and in the button group; the lookups and
 * selectTab rely on those three staying in step. A click on a tab button arrives at selectTab,
 * which raises the page, loads a pane that has not been loaded yet and resizes the window. The
 * process-wide instance sits behind a guarded pointer, is made by showShared and stays alive when
 * it is closed.
 */
#include "prefs/widgets/PreferencesWindow.h"

#include "platform/widgets/Icons.h"
#include "platform/widgets/WindowFit.h"
#include "prefs/AppearancePrefsViewController.h"
#include "prefs/GeneralPrefsViewController.h"
#include "prefs/LookPrefsViewController.h"
#include "prefs/NowPlayingPrefsViewController.h"
#include "prefs/PlaybackPrefsViewController.h"
#include "prefs/widgets/CloudSyncSettingsView.h"
#include "prefs/widgets/PrefPaneView.h"
#include "prefs/widgets/ThemeEditorView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sondrel {

namespace {
// The guarded pointer turns null by itself when the window is destroyed, so shared() then gives
// null, not a dangling pointer, and showShared() makes a new window.
QPointer<PreferencesWindow>& sharedWindow()
{
    static QPointer<PreferencesWindow> window;
    return window;
}
}  // namespace

PreferencesWindow::PreferencesWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_buttons(new QButtonGroup(this))
    , m_toolbar(new QWidget(this))
    , m_stack(new QStackedWidget(this))
    , m_problem(new QLabel(this))
{
    setWindowTitle(tr("Preferencias"));
    // These flags replace the whole set, so a hint left out here, such as the minimise button, is
    // not requested.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    // Closing only hides the window. Its tabs and loaded panes survive for the next showShared().
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(WindowFit::minimumWithin(this, QSize(560, 300)));
    setMaximumSize(900, 2000);

    auto* toolbarLayout = new QHBoxLayout(m_toolbar);
    toolbarLayout->setContentsMargins(8, 6, 8, 6);
    toolbarLayout->setSpacing(2);
    // This stretch and the one added after the last tab keep the buttons centred, so every tab has
    // to be added between the two.
    toolbarLayout->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    m_problem->setWordWrap(true);
    m_problem->setContentsMargins(12, 6, 12, 6);
    m_problem->setStyleSheet(QStringLiteral("color: #c0392b;"));
    m_problem->hide();
    layout->addWidget(m_problem);
    layout->addWidget(m_stack, 1);
    m_buttons->setExclusive(true);
    // idClicked comes from user clicks and not from setChecked, so the setChecked call in
    // selectTab does not lead back into selectTab.
    connect(m_buttons, &QButtonGroup::idClicked, this, &PreferencesWindow::selectTab);

    // The order of these calls fixes the tab indices: 0 for the general pane, 1 for the themes, up
    // to 5 for the cloud tab.
    addPane(new PrefPaneView(new GeneralPrefsViewController()));
    m_themes = new AppearancePrefsViewController();
    // The themes pane opens no dialog itself; it is handed this function, which makes the editor a
    // sheet of this window.
    m_themes->presentEditor = [this](const std::optional<AppTheme>& editing,
                                     std::function<void(const AppTheme&)> onSave) {
        ThemeEditorView::present(editing, std::move(onSave), this);
    };
    addPane(new PrefPaneView(m_themes));
    addPane(new PrefPaneView(new LookPrefsViewController()));
    addPane(new PrefPaneView(new NowPlayingPrefsViewController()));
    addPane(new PrefPaneView(new PlaybackPrefsViewController()));
    // This view is no PrefPaneView and has no pane to ask, so its title, symbol and height are
    // given here.
    addTab(tr("Nube"), QStringLiteral("icloud"), new CloudSyncSettingsView(), 600);
    toolbarLayout->addStretch(1);

    // Needs the tabs to exist. It also sets the window size, which the centring below then uses.
    selectTab(0);
    WindowFit::centre(this, size());
}

void PreferencesWindow::addPane(PrefPaneView* view)
{
    addTab(view->pane()->title(), view->pane()->symbolName(), view, view->pane()->preferredHeight());
}

void PreferencesWindow::addTab(const QString& title, const QString& symbol, QWidget* view, double preferredHeight)
{
    // Taken before the append, so it equals the new entry's position: the first tab gets 0. The
    // stack gains one page per call and the button gets the same number as its id.
    const int index = int(m_tabs.size());
    m_tabs.append({title, symbol, view, preferredHeight});
    m_stack->addWidget(view);
    auto* button = new QToolButton(m_toolbar);
    button->setText(title);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(22, 22));
    button->setMinimumWidth(72);
    Icons::apply(button, symbol, 22, SymbolWeight::regular, palette().color(QPalette::WindowText));
    m_buttons->addButton(button, index);
    m_toolbar->layout()->addWidget(button);
}

int PreferencesWindow::currentTab() const { return m_stack->currentIndex(); }

void PreferencesWindow::selectTab(int index)
{
    // An index outside the tabs changes nothing, neither the page nor the size.
    if (index < 0 || index >= m_tabs.size())
        return;
    // A call from code has no click behind it, so the button is checked here; the exclusive group
    // unchecks the previous one.
    if (QAbstractButton* button = m_buttons->button(index))
        button->setChecked(true);
    m_stack->setCurrentIndex(index);
    // The cast gives null for the cloud view, which has nothing to load.
    if (auto* pane = qobject_cast<PrefPaneView*>(m_tabs[index].view))
        pane->ensureLoaded();
    // The tab bar's height comes on top of the pane's: a preferred height of 600 under a toolbar
    // hint of 60 asks for 662. The size limits set in the constructor still apply.
    const int toolbar = m_toolbar->sizeHint().height() + 2;
    resize(580, int(m_tabs[index].preferredHeight) + toolbar);
    // A pane taller than the screen's room scrolls in a window that stays inside it.
    WindowFit::keepInside(this);
}

// An index out of range yields a default Tab, so the title and symbol come back empty and
// tabView() and paneView() give null.
QString PreferencesWindow::tabTitle(int index) const { return m_tabs.value(index).title; }
QString PreferencesWindow::tabSymbol(int index) const { return m_tabs.value(index).symbol; }
QToolButton* PreferencesWindow::tabButton(int index) const
{
    return qobject_cast<QToolButton*>(m_buttons->button(index));
}
QWidget* PreferencesWindow::tabView(int index) const { return m_tabs.value(index).view; }
PrefPaneView* PreferencesWindow::paneView(int index) const { return qobject_cast<PrefPaneView*>(tabView(index)); }

CloudSyncSettingsView* PreferencesWindow::cloudView() const
{
    // Searches by type, so it does not depend on the cloud tab's position.
    for (const Tab& tab : m_tabs)
        if (auto* view = qobject_cast<CloudSyncSettingsView*>(tab.view))
            return view;
    return nullptr;
}

void PreferencesWindow::showProblem(const QString& text)
{
    m_problem->setText(text);
    m_problem->setVisible(!text.isEmpty());
}

QString PreferencesWindow::problem() const { return m_problem->text(); }

// Never creates the window; the result is null until showShared() has run.
PreferencesWindow* PreferencesWindow::shared() { return sharedWindow(); }

PreferencesWindow* PreferencesWindow::showShared()
{
    QPointer<PreferencesWindow>& window = sharedWindow();
    // Remembered before the assignment below, because afterwards the pointer no longer tells
    // whether the window is new. A window that already existed keeps its place.
    const bool made = !window;
    if (made)
        window = new PreferencesWindow();
    window->show();
    if (made)
        WindowFit::keepInsideOnceDecorated(window);
    window->raise();
    window->activateWindow();
    return window;
}

// The guarded pointer clears itself on deletion, and deleting null does nothing, so this may be
// called repeatedly.
void PreferencesWindow::resetForTesting() { delete sharedWindow().data(); }

}  // namespace sondrel
