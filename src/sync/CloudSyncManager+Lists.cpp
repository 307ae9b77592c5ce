// Applying fetched Playlist and SmartPlaylist records; pending playlist members.

#include "sync/CloudRecordTypes.h"
#include "sync/CloudSyncManager.h"
#include "sync/CloudSyncParts.h"
#include "sync/SyncKeys.h"
#include "sync/SyncLibrary.h"

#include "platform/Json.h"

namespace sondrel {

namespace {

// Brings fetched playlist and smart playlist records into the library and later adds members whose
// tracks were not here at first. A record replaces the local list when its date is newer, or when
// the local contents still carry the signature last exchanged and the record's differ. Taking a
// record sets m_mutated and stores its signature in m_state, which the next decision reads.
// Playlist members without a local track go to m_state.unresolved under the list's id, and
// resolvePendingItems tries them again against a fresh member index.
QString smartRulesText(const QList<SmartRule>& rules);

// The names feed only the text comparison in isSmartDuplicate. The empty string after the switch
// is for a value outside the listed cases, so two such values would compare as the same type.
const char* ruleCaseName(RuleType type)
{
    switch (type) {
    case RuleType::artist: return "artist";
    case RuleType::genre: return "genre";
    case RuleType::durationLessThan: return "durationLessThan";
    case RuleType::mostPlayed: return "mostPlayed";
    case RuleType::recentlyAdded: return "recentlyAdded";
    case RuleType::notPlayedInDays: return "notPlayedInDays";
    case RuleType::yearIs: return "yearIs";
    case RuleType::ratingAtLeast: return "ratingAtLeast";
    case RuleType::mostSkipped: return "mostSkipped";
    case RuleType::inPlaylist: return "inPlaylist";
    case RuleType::notInAnyPlaylist: return "notInAnyPlaylist";
    case RuleType::durationGreaterThan: return "durationGreaterThan";
    case RuleType::neverPlayed: return "neverPlayed";
    case RuleType::yearBefore: return "yearBefore";
    case RuleType::yearAfter: return "yearAfter";
    case RuleType::ratingAtMost: return "ratingAtMost";
    case RuleType::unrated: return "unrated";
    case RuleType::neverSkipped: return "neverSkipped";
    case RuleType::notInPlaylist: return "notInPlaylist";
    }
    return "";
}

QString smartRulesText(const QList<SmartRule>& rules)
{
    QStringList parts;
    parts.reserve(rules.size());
    for (const SmartRule& r : rules) {
        // A plain genre rule with value Jazz and an empty subMode becomes "genre|Jazz|false|".
        // Rules are joined in list order, so the same rules in another order give a different
        // text.
        parts.append(QLatin1String(ruleCaseName(r.type)) + QLatin1Char('|') + r.value + QLatin1Char('|') +
                     (r.isNegated ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') + r.subMode);
    }
    return parts.join(QLatin1Char(';'));
}

}  // namespace

// Tracks without a syncID cannot be named by a cloud record and are left out. When two tracks
// share an identity, the later one in the library replaces the earlier, so a member resolves to a
// single track.
QHash<QString, QUuid> CloudSyncManager::buildMemberIndex() const
{
    QHash<QString, QUuid> index;
    for (const Track& t : m_env.library->tracks()) {
        if (t.syncID)
            index.insert(identityText(*t.syncID), t.id);
    }
    return index;
}

void CloudSyncManager::applyPlaylistRecord(const CloudRecord& record, const QSet<QString>& deletedPlaylistIDs,
                                           const QHash<QString, QUuid>& memberIndex)
{
    const QString& name = record.name;
    if (!syncparts::isUuidText(name) || deletedPlaylistIDs.contains(name))
        return;
    const Date remote = CloudRecordTypes::readPlaylistModified(record);
    const QStringList members = CloudRecordTypes::readPlaylistMembers(record);
    // Stored before the dates are compared, so the diagnostics see the cloud's count even when the
    // local list is kept. The count includes members that have no track here.
    m_state.remotePlaylistInfo.insert(
        name, PlaylistRemote{record.text(QStringLiteral("name")).value_or(QStringLiteral("?")), qint64(members.size())});

    QList<QUuid> resolved;
    QStringList pending;
    // Resolved members keep the record's order, but a pending one loses its place. With A, B, C in
    // the record and no track for B, the list gets A, C, and B is appended at the end once its
    // track arrives.
    for (const QString& member : members) {
        auto it = memberIndex.constFind(member);
        if (it != memberIndex.cend())
            resolved.append(*it);
        else
            pending.append(member);
    }

    const QUuid id = json::parseUuid(name);
    const QList<Playlist>& lists = m_env.library->playlists();
    qsizetype found = -1;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        if (lists[i].id == id) {
            found = i;
            break;
        }
    }
    Playlist playlist;
    if (found < 0) {
        // These values are the starting point for a list seen for the first time; the record's
        // fields are read over them below. The creation time falls back to now().
        const Date created = now();
        playlist.id = id;
        playlist.dateCreated = created;
        playlist.dateModified = created;
        playlist.symbolName = QStringLiteral("music.note.list");
        playlist.colorHex = QStringLiteral("#5E81F4");
        playlist.dateCreated = CloudRecordTypes::readPlaylistCreated(record, created);
    } else {
        playlist = lists[found];
        // On equal dates the local list stays, unless takesUnchangedPlaylist finds that it has no
        // change of its own. Returning here leaves the pending members and the stored signature as
        // they were.
        if (!(remote > plausible(playlist.dateModified)) && !takesUnchangedPlaylist(playlist, record, members))
            return;
    }
    CloudRecordTypes::readPlaylistFields(record, playlist);
    playlist.trackIDs = resolved;
    // The record's date is used and not now(), so taking a record does not date the list as edited
    // here.
    playlist.dateModified = remote;
    // The index found above still fits because nothing suspends between the search and this
    // change.
    m_env.library->modifyPlaylists([&](QList<Playlist>& list) {
        if (found < 0)
            list.append(playlist);
        else
            list[found] = playlist;
    });
    m_mutated = true;
    if (pending.isEmpty())
        m_state.unresolved.remove(name);
    else
        m_state.unresolved.insert(name, pending);
    // The signature covers the record's full member list, pending ones included.
    // takesUnchangedPlaylist likewise hands the unresolved members over when it rebuilds the local
    // side.
    m_state.playlistSig.insert(name, SyncKeys::playlistSignature(playlist, members));
}

// The target is the list with the record's id, else the first duplicate that was never exchanged,
// else a new entry at the end.
void CloudSyncManager::applySmartPlaylistRecord(const CloudRecord& record, const QSet<QString>& deletedSmartIDs)
{
    const QString& name = record.name;
    if (!syncparts::isUuidText(name) || deletedSmartIDs.contains(name))
        return;
    const auto fetched = CloudRecordTypes::smartPlaylistFromRecord(record, now());
    if (!fetched)
        return;
    // A record without a date counts as infinitely old, so it cannot win by date over a local
    // list, only through the signature test.
    const Date remote = fetched->dateModified.value_or(Date::distantPast());
    const QList<SmartPlaylist>& lists = m_env.library->smartPlaylists();
    qsizetype target = -1;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        if (lists[i].id == fetched->id) {
            target = i;
            break;
        }
    }
    if (target >= 0) {
        const SmartPlaylist& local = lists[target];
        if (!(remote > plausible(local.dateModified.value_or(Date::distantPast()))) &&
            !takesUnchangedSmartPlaylist(local, *fetched))
            return;
    } else {
        // Reached only when no local list has the fetched id. The duplicate is overwritten whole,
        // id included, so a list made separately on two devices ends up as one entry without a
        // comparison of dates.
        for (qsizetype i = 0; i < lists.size(); ++i) {
            if (isSmartDuplicate(lists[i], *fetched)) {
                target = i;
                break;
            }
        }
    }
    m_env.library->modifySmartPlaylists([&](QList<SmartPlaylist>& list) {
        if (target < 0)
            list.append(*fetched);
        else
            list[target] = *fetched;
    });
    m_mutated = true;
    m_state.smartSig.insert(name, SyncKeys::smartPlaylistSignature(*fetched));
}

// A list whose contents are still those last sent or taken has no change of its own, whatever its date
// says (editing it back and forth, or resolving pending members, moves the date alone): a record that
// differs from those contents is a later change made elsewhere, and it is taken.
bool CloudSyncManager::takesUnchangedPlaylist(const Playlist& local, const CloudRecord& record,
                                              const QStringList& members)
{
    const QString name = json::uuidString(local.id);
    const auto exchanged = m_state.playlistSig.constFind(name);
    // Without a stored signature there is no way to tell whether the local list changed, so the
    // answer is no and the dates alone decide.
    if (exchanged == m_state.playlistSig.cend())
        return false;
    const QStringList localMembers =
        CloudRecordTypes::playlistMembers(local, identityOfTracks(), m_state.unresolved.value(name));
    if (SyncKeys::playlistSignature(local, localMembers) != *exchanged)
        return false;
    // Starting from a copy of the local list means that whatever readPlaylistFields leaves alone
    // is equal on both sides, and a differing signature comes from the record. If the exchanged
    // and local signatures are S, a record that gives T is taken and one that gives S is not.
    Playlist remote = local;
    CloudRecordTypes::readPlaylistFields(record, remote);
    return SyncKeys::playlistSignature(remote, members) != *exchanged;
}

bool CloudSyncManager::takesUnchangedSmartPlaylist(const SmartPlaylist& local, const SmartPlaylist& fetched) const
{
    const auto exchanged = m_state.smartSig.constFind(json::uuidString(local.id));
    return exchanged != m_state.smartSig.cend() && SyncKeys::smartPlaylistSignature(local) == *exchanged &&
           SyncKeys::smartPlaylistSignature(fetched) != *exchanged;
}

bool CloudSyncManager::isSmartDuplicate(const SmartPlaylist& local, const SmartPlaylist& fetched) const
{
    // A stored signature means the list was already exchanged under its own id, so it remains a
    // separate list even if name and rules agree.
    if (m_state.smartSig.contains(json::uuidString(local.id)))
        return false;
    return local.name == fetched.name && smartRulesText(local.rules) == smartRulesText(fetched.rules);
}

// Members that now have a track are appended to their playlist, and the others stay pending for a
// later call. The member index is built once because the loop changes playlists and not tracks.
void CloudSyncManager::resolvePendingItems()
{
    if (m_state.unresolved.isEmpty())
        return;
    const QHash<QString, QUuid> memberIndex = buildMemberIndex();
    const QList<Playlist>& lists = m_env.library->playlists();
    for (auto entry = m_state.unresolved.begin(); entry != m_state.unresolved.end();) {
        const QUuid id = json::parseUuid(entry.key());
        qsizetype found = -1;
        // A key that does not parse gives a null id, and the search is then skipped so it cannot
        // match a list whose id is null.
        for (qsizetype i = 0; !id.isNull() && i < lists.size(); ++i) {
            if (lists[i].id == id) {
                found = i;
                break;
            }
        }
        // The entry is kept when its playlist is not in the library, so its members are not lost
        // if the list appears later.
        if (found < 0) {
            ++entry;
            continue;
        }
        Playlist playlist = lists[found];
        QStringList stillPending;
        bool appended = false;
        for (const QString& member : *entry) {
            auto it = memberIndex.constFind(member);
            if (it == memberIndex.cend()) {
                stillPending.append(member);
                continue;
            }
            // A track already in the list is not added twice, and the member leaves the pending
            // ones. If this holds for all of them, the date and the library stay untouched.
            if (playlist.trackIDs.contains(*it))
                continue;
            playlist.trackIDs.append(*it);
            appended = true;
        }
        if (appended) {
            playlist.dateModified = now();
            m_env.library->modifyPlaylists([&](QList<Playlist>& list) { list[found] = playlist; });
            m_mutated = true;
        }
        if (stillPending.isEmpty()) {
            // erase returns the following entry, which is why the loop header does not advance and
            // the other branches do it themselves.
            entry = m_state.unresolved.erase(entry);
        } else {
            *entry = stillPending;
            ++entry;
        }
    }
}

}  // namespace sondrel
