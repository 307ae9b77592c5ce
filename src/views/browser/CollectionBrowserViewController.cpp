/*
 * Turns the library's playlists or smart playlists into rows, with counts and durations computed
 * in advance, and carries out what the user does with them. Library signals pass through a
 * debouncer and theme changes come directly; both end in changed(), while reload() does the actual
 * rebuild and emits `rebuilt`. Menu items carry the kind and identifier of a list instead of a row
 * number, and runCommand() looks the list up again, so a menu left open survives a rebuild. A drop
 * rewrites the order in the library, saves it and reloads the rows.
 */
#include "views/browser/CollectionBrowserViewController.h"

#include "library/LibraryManager.h"
#include "library/SmartEvaluator.h"
#include "platform/Debouncer.h"
#include "platform/Dialogs.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerManager.h"
#include "playlists/SmartlistFlows.h"
#include "shell/ShellViews.h"
#include "shell/ViewHelpers.h"

#include <QApplication>
#include <QMimeData>

namespace sondrel {

namespace {

// These command names tie contextMenu() to runCommand(): a name used in one has to be handled in
// the other.
const QString kQueue = QStringLiteral("queueClicked");
const QString kEdit = QStringLiteral("editClicked");
const QString kEditSmart = QStringLiteral("editSmartClicked");
const QString kRename = QStringLiteral("renameClicked");
const QString kExport = QStringLiteral("exportClicked");
const QString kExportSmart = QStringLiteral("exportSmartClicked");
const QString kDelete = QStringLiteral("deleteClicked");

CollectionBrowserViewController::Services browserServices()
{
    CollectionBrowserViewController::Services s;
    s.addToQueue = [](const QList<Track>& tracks) { PlayerManager::shared().addToQueue(tracks); };
    // Editors of other views, reached through the shell's registrations when they are made.
    s.editPlaylist = [](const QUuid& id) {
        if (const auto& open = ShellViews::shared().editPlaylist)
            open(id, QApplication::activeWindow());
    };
    // Both kinds share one registered editor, which receives nothing but the identifier.
    s.editSmartPlaylist = s.editPlaylist;
    s.exportPlaylist = [](const QUuid& id) {
        if (const auto& open = ShellViews::shared().exportPlaylist)
            open(id, QApplication::activeWindow());
    };
    s.exportSmartPlaylist = [](const SmartPlaylist& list) { exportSmartlistFile(list, QApplication::activeWindow()); };
    return s;
}

// The source a menu item carries (its represented value).
std::optional<LibrarySource> sourceOf(const MenuSpec& item)
{
    // Expects exactly "kind:identifier", as valueOf() writes it; the text of a UUID contains no
    // colon.
    const QStringList parts = item.value.toString().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    // QUuid gives a null identifier for malformed text, so that case is refused with the next
    // check.
    const QUuid id(parts[1]);
    if (id.isNull())
        return std::nullopt;
    if (parts[0] == QLatin1String("playlist"))
        return LibrarySource::playlist(id);
    if (parts[0] == QLatin1String("smart"))
        return LibrarySource::smart(id);
    return std::nullopt;
}

// The inverse of sourceOf(): a smart playlist becomes "smart:" and its identifier in capitals
// without braces. Change both together.
QString valueOf(const LibrarySource& source)
{
    return (source.kind == LibrarySource::Kind::smart ? QStringLiteral("smart:") : QStringLiteral("playlist:"))
        + source.id.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

CollectionBrowserViewController::CollectionBrowserViewController(QObject* parent)
    : StaleWhileHiddenController(parent), m_services(browserServices())
{
}

CollectionBrowserViewController::~CollectionBrowserViewController() = default;

// Nothing means that the last rebuild had no such list, whereas a known but empty list gives 0.
// count() does not make this difference.
std::optional<double> CollectionBrowserViewController::duration(const LibrarySource& source) const
{
    const auto found = m_durations.constFind(source);
    if (found == m_durations.constEnd())
        return std::nullopt;
    return *found;
}

QString CollectionBrowserViewController::countText(int row) const
{
    if (row < 0 || row >= m_items.size())
        return {};
    const LibrarySource& source = m_items[row].source;
    std::optional<QString> durationText;
    if (const std::optional<double> seconds = duration(source))
        durationText = playlistDurationText(*seconds);
    return countLine(count(source), durationText);
}

QString CollectionBrowserViewController::emptyText() const
{
    if (!m_items.isEmpty())
        return {};
    return m_mode == CollectionMode::smart ? tr("Todavía no hay listas inteligentes.")
                                           : tr("Todavía no hay listas.\nCreá una con el botón +.");
}

// Minutes are cut, not rounded: 200 seconds give "3 min", and 3725 give 3725 / 3600 = 1 and 125 /
// 60 = 2, so "1 h 2 min". An empty list would read "< 1 min", which countLine() leaves out.
QString CollectionBrowserViewController::playlistDurationText(double seconds)
{
    const std::int64_t total = wholeSeconds(seconds);
    if (total < 60)
        return tr("< 1 min");
    if (total < 3600)
        return QStringLiteral("%1 min").arg(total / 60);
    return QStringLiteral("%1 h %2 min").arg(total / 3600).arg((total % 3600) / 60);
}

QString CollectionBrowserViewController::countLine(qint64 count, const std::optional<QString>& durationText)
{
    QString text = count == 1 ? tr("1 canción") : tr("%1 canciones").arg(count);
    if (count > 0 && durationText)
        text += QStringLiteral(" · ") + *durationText;
    return text;
}

// All three library signals share one debouncer, so a burst of changes can end in a single
// rebuild. The theme notification goes straight to changed().
void CollectionBrowserViewController::installObservers()
{
    LibraryManager& library = LibraryManager::shared();
    m_debounce = new Debouncer(150, this, [this] { changed(); });
    connect(&library, &LibraryManager::tracksChanged, m_debounce, &Debouncer::trigger);
    connect(&library, &LibraryManager::playlistsChanged, m_debounce, &Debouncer::trigger);
    connect(&library, &LibraryManager::smartPlaylistsChanged, m_debounce, &Debouncer::trigger);
    m_debounce->trigger();  // the publishers' current values
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, [this](const QString& name) {
        if (name == Notifications::themeDidChange)
            changed();
    });
}

void CollectionBrowserViewController::reload()
{
    // When the base class refuses the rebuild, the old rows, counts and durations all stay
    // together.
    if (!beginRebuild())
        return;
    // Cleared first so that deleted lists and those of the other mode leave no entries behind.
    m_counts.clear();
    m_durations.clear();
    QList<Item> items;
    const LibraryManager& library = LibraryManager::shared();
    const QList<Track>& tracks = library.tracks();
    if (m_mode == CollectionMode::smart) {
        // One evaluator for the whole rebuild: lists referenced by several others are evaluated once.
        SmartEvaluator evaluator(tracks, library.playlists(), library.smartPlaylists(), Clock::now());
        for (const SmartPlaylist& list : library.smartPlaylists()) {
            const LibrarySource source = LibrarySource::smart(list.id);
            // Evaluated once here; the count and the duration both come from this result.
            const QList<Track> result = evaluator.evaluate(list, tracks);
            m_counts.insert(source, result.size());
            m_durations.insert(source, totalDuration(result));
            items.append({list.id, source, list.name, list.symbolName, list.colorHex});
        }
    } else {
        // Maps identifiers to track positions, so a playlist entry needs one hash lookup instead
        // of a search through the library.
        QHash<QUuid, qsizetype> byID;
        byID.reserve(tracks.size());
        // Runs backwards because insert() replaces: with one identifier at positions 2 and 7, 7
        // goes in first and 2 overwrites it.
        for (qsizetype i = tracks.size() - 1; i >= 0; --i)
            byID.insert(tracks[i].id, i);  // the first track with an identifier wins
        for (const Playlist& list : library.playlists()) {
            const LibrarySource source = LibrarySource::playlist(list.id);
            qint64 found = 0;
            double seconds = 0;
            // Entries whose track has left the library are skipped, and a track listed twice
            // counts twice: A, B, A without B in the library gives 2.
            for (const QUuid& id : list.trackIDs) {
                const auto index = byID.constFind(id);
                if (index == byID.constEnd())
                    continue;
                ++found;
                seconds += sanitizedSeconds(tracks[*index].duration);
            }
            m_counts.insert(source, found);
            m_durations.insert(source, seconds);
            // Every playlist gets a row, in library order, so a row number is also a position in
            // the library's list. acceptDrop() depends on this.
            items.append({list.id, source, list.name, list.symbolName, list.colorHex});
        }
    }
    m_items = std::move(items);
    // Emitted last, when rows, counts and durations belong together, because listeners read them
    // at once.
    Q_EMIT rebuilt();
}

void CollectionBrowserViewController::rowClicked(int row)
{
    if (row < 0 || row >= m_items.size() || !onOpen)
        return;
    onOpen(m_items[row].source, m_items[row].name);
}

// Only the commands that fit the row's kind are offered. Every item carries the same value, from
// which runCommand() finds the list.
QList<MenuSpec> CollectionBrowserViewController::contextMenu(int row) const
{
    if (row < 0 || row >= m_items.size())
        return {};
    const QString value = valueOf(m_items[row].source);
    QList<MenuSpec> menu{MenuSpec::item(tr("Agregar a la cola"), kQueue, value)};
    if (m_items[row].source.kind == LibrarySource::Kind::smart) {
        menu << MenuSpec::item(tr("Editar…"), kEditSmart, value)
             << MenuSpec::item(tr("Exportar criterios…"), kExportSmart, value);
    } else {
        menu << MenuSpec::item(tr("Editar…"), kEdit, value) << MenuSpec::item(tr("Renombrar…"), kRename, value)
             << MenuSpec::item(tr("Exportar como M3U…"), kExport, value);
    }
    menu << MenuSpec::separator() << MenuSpec::item(tr("Eliminar lista…"), kDelete, value);
    return menu;
}

// The pointer leads into the library's list, so don't keep it across anything that may change the
// library; ask again, as rename() does.
const Playlist* CollectionBrowserViewController::playlist(const QUuid& id) const
{
    const LibraryManager& library = LibraryManager::shared();
    const qsizetype index = library.indexOfPlaylist(id);
    return index < 0 ? nullptr : &library.playlists()[index];
}

const SmartPlaylist* CollectionBrowserViewController::smartPlaylist(const QUuid& id) const
{
    for (const SmartPlaylist& list : LibraryManager::shared().smartPlaylists())
        if (list.id == id)
            return &list;
    return nullptr;
}

void CollectionBrowserViewController::runCommand(const MenuSpec& item)
{
    const std::optional<LibrarySource> source = sourceOf(item);
    if (!source)
        return;
    const bool smart = source->kind == LibrarySource::Kind::smart;
    // A list deleted meanwhile: nothing.
    if (smart ? !smartPlaylist(source->id) : !playlist(source->id))
        return;
    // Queueing and deleting work for both kinds; the other commands also check the kind. A service
    // that is not set, or an unknown command, does nothing.
    if (item.command == kQueue)
        queue(*source);
    else if (item.command == kEdit && !smart && m_services.editPlaylist)
        m_services.editPlaylist(source->id);
    else if (item.command == kEditSmart && smart && m_services.editSmartPlaylist)
        m_services.editSmartPlaylist(source->id);
    else if (item.command == kRename && !smart)
        rename(source->id);
    else if (item.command == kExport && !smart && m_services.exportPlaylist)
        m_services.exportPlaylist(source->id);
    else if (item.command == kExportSmart && smart && m_services.exportSmartPlaylist)
        m_services.exportSmartPlaylist(*smartPlaylist(source->id));
    else if (item.command == kDelete)
        confirmDelete(*source);
}

// The list must exist, since the lookups are dereferenced unchecked; runCommand() has made sure of
// that. An empty list is not sent to the player.
void CollectionBrowserViewController::queue(const LibrarySource& source)
{
    const LibraryManager& library = LibraryManager::shared();
    const QList<Track> tracks = source.kind == LibrarySource::Kind::smart
        ? library.tracksForSmartPlaylist(*smartPlaylist(source.id))
        : library.tracksForPlaylist(*playlist(source.id));
    if (!tracks.isEmpty() && m_services.addToQueue)
        m_services.addToQueue(tracks);
}

void CollectionBrowserViewController::rename(const QUuid& id)
{
    // A copy, because the library may change while the dialog is open.
    const QString current = playlist(id)->name;
    const std::optional<QString> name =
        promptForText(tr("Renombrar lista"), tr("Renombrar"), current, QApplication::activeWindow());
    // Looked up a second time: the list may have been deleted while the dialog was open. No name
    // means the user cancelled.
    if (name && playlist(id))
        LibraryManager::shared().renamePlaylist(id, *name);
}

void CollectionBrowserViewController::confirmDelete(const LibrarySource& source)
{
    // The title comes from the rows, so a list that has no row yet is not deleted.
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(), [&](const Item& i) { return i.source == source; });
    if (found == m_items.cend())
        return;
    AlertRequest request;
    request.message = tr("¿Eliminar “%1”?").arg(found->name);
    request.informative = tr("Las canciones no se borran de la biblioteca.");
    request.buttons = {tr("Eliminar"), tr("Cancelar")};
    request.style = AlertStyle::warning;
    // The answer is the position in `buttons`: 0 is "Eliminar", and everything else leaves the
    // list alone.
    if (Dialogs::shared().alert(request, QApplication::activeWindow()) != 0)
        return;
    if (source.kind == LibrarySource::Kind::smart)
        LibraryManager::shared().deleteSmartPlaylist(source.id);
    else
        LibraryManager::shared().deletePlaylist(source.id);
}

// ---- drag and drop ----

bool CollectionBrowserViewController::canDrag(int row) const
{
    // Mode and row kind are both checked because setMode() takes effect before reload() replaces
    // the rows, so they can differ for a while.
    return m_mode == CollectionMode::playlists && row >= 0 && row < m_items.size()
        && m_items[row].source.kind == LibrarySource::Kind::playlist;
}

// The drag carries the identifier, not the row, so the drop finds the right list even if the rows
// have moved. The caller takes over the returned object.
QMimeData* CollectionBrowserViewController::mimeDataForRow(int row) const
{
    if (!canDrag(row))
        return nullptr;
    auto* data = new QMimeData;
    data->setData(orderMimeType, m_items[row].id.toString(QUuid::WithoutBraces).toUpper().toUtf8());
    return data;
}

bool CollectionBrowserViewController::validateDrop(const QMimeData* data, bool fromThisList, int& row) const
{
    if (m_mode == CollectionMode::smart || !fromThisList || !data || !data->hasFormat(orderMimeType))
        return false;
    // Any position is brought into range: with 5 rows, -1 becomes 0 and 9 becomes 5, below the
    // last row. A refused drop leaves `row` untouched.
    row = std::clamp(row, 0, int(m_items.size()));
    return true;
}

bool CollectionBrowserViewController::acceptDrop(const QMimeData* data, bool fromThisList, int row)
{
    // The conditions of validateDrop() are repeated, so this method does not rely on having been
    // preceded by it.
    if (m_mode == CollectionMode::smart || !fromThisList || !data || !data->hasFormat(orderMimeType))
        return false;
    const QUuid id(QString::fromUtf8(data->data(orderMimeType)).trimmed());
    if (id.isNull())
        return false;
    LibraryManager& library = LibraryManager::shared();
    // Negative when the playlist was deleted during the drag.
    const qsizetype from = library.indexOfPlaylist(id);
    if (from < 0)
        return false;
    QList<Playlist> playlists = library.playlists();
    const qsizetype destination = std::clamp<qsizetype>(row, 0, playlists.size());
    const Playlist moved = playlists.takeAt(from);
    // `destination` was counted with the moved list still in place, so a move downwards loses one.
    // In A B C D, dropping A above D (3) inserts at 2 and gives B C A D; dropping D above B (1)
    // inserts at 1 and gives A D B C.
    playlists.insert(destination > from ? destination - 1 : destination, moved);
    library.setPlaylists(std::move(playlists));
    library.save();
    // Asks for the new order at once instead of waiting for the debouncer.
    reload();
    return true;
}

}  // namespace sondrel
