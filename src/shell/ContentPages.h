#pragma once

// What the content column needs of the five views it hosts. Each view implements its interface; a
// view not built yet is stood in for by an empty page (ContentPlaceholders.h). The base
// implementations keep the values they are given, so an implementation overrides what it uses.

#include "shell/ContentSource.h"
#include "shell/TrackSortKey.h"

#include <QString>

#include <functional>

class QWidget;

namespace sondrel {

// Every hosted view: its widget, its summary line and the handler it calls when the summary changes.
class ContentPage {
public:
    virtual ~ContentPage();
    virtual QWidget* widget() = 0;
    virtual QString summary() const { return {}; }
    std::function<void(const QString&)> onSummaryChange;
};

// A song list (the column's own, the columns view's and the playlist rail's).
class SongListPage : public ContentPage {
public:
    virtual LibrarySource source() const { return m_source; }
    virtual void setSource(const LibrarySource& source) { m_source = source; }
    virtual QString filterText() const { return m_filterText; }
    virtual void setFilterText(const QString& text) { m_filterText = text; }
    virtual TrackSortKey sortKey() const { return m_sortKey; }
    virtual void setSortKey(TrackSortKey key) { m_sortKey = key; }
    virtual bool sortAscending() const { return m_sortAscending; }
    virtual void setSortAscending(bool ascending) { m_sortAscending = ascending; }
    // Rebuilds the rows from the source, filter and order.
    virtual void reload() {}
    // Deselects every row, reloads and shows the first row (when the view exists).
    virtual void reset() { reload(); }

private:
    LibrarySource m_source = libraryAllSongs();
    QString m_filterText;
    TrackSortKey m_sortKey = TrackSortKey::natural;
    bool m_sortAscending = true;
};

// The grouped views: covers, albums, artists or genres. They rebuild when the kind or the filter
// text changes value.
class GroupsPage : public ContentPage {
public:
    enum class Kind { covers, albums, artists, genres };
    virtual Kind kind() const { return m_kind; }
    virtual void setKind(Kind kind) { m_kind = kind; }
    virtual QString filterText() const { return m_filterText; }
    virtual void setFilterText(const QString& text) { m_filterText = text; }
    std::function<void(const LibrarySource&, const QString& title)> onOpen;

private:
    Kind m_kind = Kind::covers;
    QString m_filterText;
};

// The artist and album columns with a song list of their own.
class ColumnsPage : public ContentPage {
public:
    virtual QString filterText() const { return m_filterText; }
    virtual void setFilterText(const QString& text) { m_filterText = text; }
    virtual SongListPage* songList() = 0;

private:
    QString m_filterText;
};

// Which lists the playlist browser and the playlist rail show.
enum class CollectionMode { playlists, smart };

// The list of playlists or smart playlists.
class CollectionBrowserPage : public ContentPage {
public:
    virtual CollectionMode mode() const { return m_mode; }
    virtual void setMode(CollectionMode mode) { m_mode = mode; }
    virtual void reload() {}
    std::function<void(const LibrarySource&, const QString& title)> onOpen;

private:
    CollectionMode m_mode = CollectionMode::playlists;
};

// The vertical rail of playlists or smart playlists with a song list of its own.
class PlaylistRailPage : public ContentPage {
public:
    virtual CollectionMode mode() const { return m_mode; }
    virtual void setMode(CollectionMode mode) { m_mode = mode; }
    virtual void reload() {}
    virtual SongListPage* songList() = 0;

private:
    CollectionMode m_mode = CollectionMode::playlists;
};

}  // namespace sondrel
