#pragma once

#include "app/ContentTopBar.h"
#include "app/LibraryViewMode.h"
#include "app/RailSection.h"
#include "platform/MenuSpec.h"
#include "shell/ContentPages.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace sondrel {

// The middle column of the main window: a 60-px top bar (back, search, summary, view mode, sort and
// action buttons) over one of five views, chosen from the rail section, the library view mode and
// whether a list was opened from a grouped view or the playlist browser.
class ContentColumnViewController : public QWidget {
    Q_OBJECT
public:
    // The five views (empty pages where ShellViews has none registered).
    struct Children {
        std::unique_ptr<SongListPage> songList;
        std::unique_ptr<CollectionBrowserPage> browser;
        std::unique_ptr<PlaylistRailPage> rail;
        std::unique_ptr<GroupsPage> groups;
        std::unique_ptr<ColumnsPage> columns;
    };
    static Children makeChildren();

    explicit ContentColumnViewController(QWidget* parent = nullptr);
    ContentColumnViewController(Children children, QWidget* parent = nullptr);
    ~ContentColumnViewController() override;

    // ---- driven by the main window ----
    void showSection(RailSection section);
    void open(const LibrarySource& source, const QString& title);
    void setViewMode(LibraryViewMode mode);
    void focusSearch();
    // Sets the section directly, without showing anything (the main window's album and artist requests).
    void setSection(RailSection section) { m_section = section; }

    // ---- state ----
    RailSection section() const { return m_section; }
    LibraryViewMode viewMode() const { return m_viewMode; }
    bool isDrilledIn() const { return m_drilledTitle.has_value(); }
    ContentChild current() const { return m_current; }
    bool isNarrow() const { return m_narrow; }
    SongListPage& songList() { return *m_children.songList; }
    CollectionBrowserPage& browser() { return *m_children.browser; }
    PlaylistRailPage& playlistRail() { return *m_children.rail; }
    GroupsPage& groups() { return *m_children.groups; }
    ColumnsPage& columns() { return *m_children.columns; }
    // The song list sorting acts on: the columns view's or the rail's while shown, else the own one.
    SongListPage& sortTarget();

    // ---- the top bar, for tests and screenshots ----
    QLineEdit* searchField() const { return m_search; }
    QLabel* summaryLabel() const { return m_summary; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* viewModeButton() const { return m_viewModeButton; }
    QToolButton* sortButton() const { return m_sortButton; }
    QToolButton* actionButton() const { return m_actionButton; }
    TopBarVisibility shownControls() const;

    // ---- menus (as data) and their handlers ----
    QList<MenuSpec> viewModeMenu() const;
    QList<MenuSpec> sortMenu();
    QList<MenuSpec> newSmartMenu() const;
    void handleMenu(const MenuSpec& item);
    void primaryAction();
    void backClicked();
    void applySearchText();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildView();
    void installHooks();
    void showLibraryMode();
    void showPlaylistChild(CollectionMode mode);
    void showChild(ContentChild child);
    void refreshSummary();
    void updateSummaryVisibility();
    void updateTopBar();
    void applyTheme();
    void recheckPlaylistChild();
    ContentPage* page(ContentChild child);
    void setSongListFilter(SongListPage& list, const QString& text);
    void resetSongList(SongListPage& list);
    void clearSearchField();
    bool usesColumnPlaylistBrowser() const;

    Children m_children;
    LibraryViewMode m_viewMode;
    RailSection m_section = RailSection::library;
    ContentChild m_current = ContentChild::none;
    std::optional<QString> m_drilledTitle;
    bool m_narrow = false;
    bool m_clearingSearch = false;

    QWidget* m_topBar = nullptr;
    QHBoxLayout* m_topBarStack = nullptr;
    QWidget* m_separator = nullptr;
    QStackedWidget* m_container = nullptr;
    QToolButton* m_back = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_summary = nullptr;
    QToolButton* m_viewModeButton = nullptr;
    QToolButton* m_sortButton = nullptr;
    QToolButton* m_actionButton = nullptr;
};

}  // namespace sondrel
