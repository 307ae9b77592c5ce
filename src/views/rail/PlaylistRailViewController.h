#pragma once

// The playlist rail of the content column: a narrow column of list badges (names under them when the
// setting says so) with a plus button, a divider, and the song list of the chosen list. It remembers
// the chosen list per mode and rebuilds 120 ms after the playlists change; while hidden it only notes
// that it is out of date and rebuilds when shown.

#include "playlists/PlaylistRailSelection.h"
#include "shell/ContentPages.h"

#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace sondrel {

class Debouncer;
class RailPlaylistItemView;
class TrackListPage;
struct MenuSpec;

class PlaylistRailViewController : public QWidget, public PlaylistRailPage {
    Q_OBJECT
public:
    explicit PlaylistRailViewController(QWidget* parent = nullptr);
    ~PlaylistRailViewController() override;

    // ---- PlaylistRailPage ----
    QWidget* widget() override { return this; }
    QString summary() const override;
    void reload() override;
    SongListPage* songList() override;

    struct Entry {
        QUuid id;
        LibrarySource source;
        QString name;
        QString symbol;
        QString colorHex;
    };
    const QList<Entry>& entries() const { return m_entries; }
    const QList<RailPlaylistItemView*>& itemViews() const { return m_itemViews; }
    std::optional<LibrarySource> selected() const { return m_selection.selected(); }
    QToolButton* plusButton() const { return m_plusButton; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    bool isStale() const { return m_stale; }
    int reloadCount() const { return m_reloadCount; }

    // A click on a list.
    void select(const LibrarySource& source);
    // The plus button: the playlist editor in playlists mode, the new-list menu in smart mode.
    void plusClicked();
    // The context menu of a list, and what its items do.
    QMenu* contextMenu(const LibrarySource& source);
    void runListCommand(const QString& command, const LibrarySource& source);
    void runNewListCommand(const QString& command);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    PlaylistRailSelection::Mode selectionMode() const;
    void rebuildItems();
    void layoutChildren();
    void applyTheme();
    void deleteList(const LibrarySource& source);

    std::unique_ptr<TrackListPage> m_trackList;
    QList<Entry> m_entries;
    QList<RailPlaylistItemView*> m_itemViews;
    PlaylistRailSelection m_selection;
    QToolButton* m_plusButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_document = nullptr;
    QVBoxLayout* m_stack = nullptr;
    QWidget* m_divider = nullptr;
    QLabel* m_emptyLabel = nullptr;
    Debouncer* m_reloadDebounce = nullptr;
    bool m_stale = false;
    int m_reloadCount = 0;
};

}  // namespace sondrel
