/*
 * Builds the artist and album lists from the filtered tracks, keeps the chosen artist and album,
 * and points the song list at them. A new filter or artist choice goes through reload, which
 * checks the choices against the new lists, announces the lists and then updates the song list; an
 * album choice goes to the song list alone. In choices and entries, no value means all, while the
 * empty text means tracks without an artist or album.
 */
#include "views/browser/LibraryColumnsViewController.h"

#include "library/LibraryManager.h"
#include "platform/Debouncer.h"
#include "platform/NotificationCenter.h"
#include "shell/ContentPages.h"
#include "views/browser/LibraryGroup.h"
#include "views/library/TrackListPipeline.h"
#include "views/library/TrackTextKeys.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace sondrel {

namespace {

using Entry = LibraryColumnsViewController::Entry;

// Brings composed and decomposed spellings to one form: e followed by a combining acute becomes
// the single é.
QString nfc(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// One entry per key, titled by the key or `emptyTitle`, sorted by title; with `emptyFirst` the empty
// key's row comes before all others.
QList<Entry> makeEntries(const libraryGroups::Partition& parts, const QString& emptyTitle, bool emptyFirst)
{
    TrackTextKeys& keys = TrackTextKeys::shared();
    QList<Entry> entries;
    entries.reserve(parts.keys.size());
    std::vector<const QCollatorSortKey*> titleKeys;
    titleKeys.reserve(size_t(parts.keys.size()));
    for (qsizetype i = 0; i < parts.keys.size(); ++i) {
        const QString& key = parts.keys[i];
        entries.append({key, key.isEmpty() ? emptyTitle : key, qint64(parts.rows[i].size())});
        // The sort uses these pointers after further key() calls, so it relies on key() returning
        // references that stay valid.
        titleKeys.push_back(&keys.key(entries.last().title));
    }
    // Positions are sorted instead of the entries, so that titleKeys keeps matching them; equal
    // titles stay in partition order.
    std::vector<qsizetype> order(size_t(entries.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (emptyFirst) {
            const bool emptyA = entries[a].key->isEmpty();
            const bool emptyB = entries[b].key->isEmpty();
            if (emptyA != emptyB)
                return emptyA;
        }
        return titleKeys[size_t(a)]->compare(*titleKeys[size_t(b)]) < 0;
    });
    QList<Entry> sorted;
    sorted.reserve(entries.size());
    for (qsizetype index : order)
        sorted.append(std::move(entries[index]));
    return sorted;
}

// The position of the key in the partition (canonically equivalent texts match), or -1.
qsizetype findKey(const libraryGroups::Partition& parts, const QString& key)
{
    const QString wanted = nfc(key);
    for (qsizetype i = 0; i < parts.keys.size(); ++i)
        if (parts.keys[i] == key || nfc(parts.keys[i]) == wanted)
            return i;
    return -1;
}

}  // namespace

LibraryColumnsViewController::LibraryColumnsViewController(SongListPage* songList, QObject* parent)
    : StaleWhileHiddenController(parent), m_songList(songList)
{
}

LibraryColumnsViewController::~LibraryColumnsViewController() = default;

void LibraryColumnsViewController::setFilterText(const QString& text)
{
    if (text == m_filterText)
        return;
    m_filterText = text;
    // The song list takes the filter first, so that its refresh at the end of reload already uses
    // it.
    m_songList->setFilterText(text);
    reload();
}

void LibraryColumnsViewController::installObservers()
{
    m_libraryDebounce = new Debouncer(250, this, [this] { changed(); });
    connect(&LibraryManager::shared(), &LibraryManager::tracksChanged, m_libraryDebounce, &Debouncer::trigger);
    m_libraryDebounce->trigger();  // the publisher's current value
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, [this](const QString& name) {
        if (name == Notifications::themeDidChange)
            Q_EMIT restyled();
    });
}

void LibraryColumnsViewController::reload()
{
    // When the rebuild is declined, the lists stay as they are, but a choice or filter just set is
    // kept for the next one.
    if (!beginRebuild())
        return;
    const QList<Track> scope = trackList::filterTracks(LibraryManager::shared().tracks(), m_filterText);
    const auto byArtist = libraryGroups::partition(scope, [](const Track& t) -> const QString& { return t.artist; });
    qsizetype artistIndex = -1;
    if (m_selectedArtist) {
        artistIndex = findKey(byArtist, *m_selectedArtist);
        if (artistIndex < 0) {
            m_selectedArtist.reset();
            m_selectedAlbum.reset();
        } else {
            // The partition's own spelling is taken over because rowOf compares exactly: a choice
            // spelled in decomposed form would otherwise match no row.
            m_selectedArtist = byArtist.keys[artistIndex];
        }
    }
    m_artists = {{std::nullopt, tr("Todos los artistas"), qint64(scope.size())}};
    m_artists += makeEntries(byArtist, tr("Sin artista"), false);

    // With an artist chosen, only that artist's rows are divided into albums: with 10 tracks, 3 of
    // them by the artist, the row for all albums shows 3 while the one for all artists still shows
    // 10. The pointer refers into byArtist, which lives until this method ends.
    const QList<qsizetype>* albumRows = artistIndex >= 0 ? &byArtist.rows[artistIndex] : nullptr;
    const qsizetype albumCount = albumRows ? albumRows->size() : scope.size();
    const auto byAlbum =
        libraryGroups::partition(scope, [](const Track& t) -> const QString& { return t.album; }, albumRows);
    if (m_selectedAlbum) {
        const qsizetype albumIndex = findKey(byAlbum, *m_selectedAlbum);
        if (albumIndex < 0)
            m_selectedAlbum.reset();
        else
            m_selectedAlbum = byAlbum.keys[albumIndex];
    }
    m_albums = {{std::nullopt, tr("Todos los álbumes"), qint64(albumCount)}};
    m_albums += makeEntries(byAlbum, tr("Sin álbum"), true);

    // While the flag is set the row handlers return at once, so selecting rows in answer to the
    // signal cannot start another reload.
    m_updating = true;
    Q_EMIT columnsReloaded();
    m_updating = false;

    // A rebuild that keeps the choice keeps the song list's selection and scroll position.
    pointSongList(false);
}

// A changed source resets the song list in either case; with the same source, it is reset only on
// request and otherwise just reloaded.
void LibraryColumnsViewController::pointSongList(bool reset)
{
    const LibrarySource source = LibrarySource::filter(m_selectedArtist, m_selectedAlbum);
    if (reset || !(m_songList->source() == source)) {
        m_songList->setSource(source);
        m_songList->reset();
    } else {
        m_songList->reload();
    }
}

// A key that is not listed gives 0, the row for all entries.
int LibraryColumnsViewController::rowOf(const QList<Entry>& entries, const std::optional<QString>& key)
{
    for (int row = 0; row < entries.size(); ++row)
        if (entries[row].key == key)
            return row;
    return 0;
}

void LibraryColumnsViewController::artistRowSelected(int row)
{
    if (m_updating || row < 0 || row >= m_artists.size())
        return;
    m_selectedArtist = m_artists[row].key;
    // The album was chosen from the previous artist's list, so it is dropped before reload builds
    // the new one.
    m_selectedAlbum.reset();
    reload();
}

void LibraryColumnsViewController::albumRowSelected(int row)
{
    if (m_updating || row < 0 || row >= m_albums.size())
        return;
    m_selectedAlbum = m_albums[row].key;
    // Neither column's rows depend on the chosen album, so the song list is updated without a
    // rebuild.
    pointSongList(true);
}

}  // namespace sondrel
