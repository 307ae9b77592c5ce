// The library store's smart playlists: evaluation, edits, the file "smart_playlists.json", the load with its
// legacy fallback and rewriting of old rules and icons, and the one-time seeding of the defaults.

#include "library/LibraryManager.h"
#include "library/SmartEvaluator.h"

#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/MappedFile.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

#include <algorithm>

namespace sondrel {

namespace {

// Rules of kinds that now have a sub-mode of another kind, written before those sub-modes existed.
SmartRule rewrittenRule(SmartRule rule)
{
    if (!rule.subMode.isEmpty())
        return rule;
    switch (rule.type) {
    case RuleType::mostSkipped:
        rule.subMode = SmartSubMode::moreThan;
        break;
    case RuleType::neverPlayed:
        rule.type = RuleType::notPlayedInDays;
        rule.value.clear();
        rule.subMode = SmartSubMode::never;
        break;
    case RuleType::unrated:
        rule.type = RuleType::ratingAtLeast;
        rule.value.clear();
        rule.subMode = SmartSubMode::unrated;
        break;
    default:
        break;
    }
    return rule;
}

// The symbols the default lists had before they got their own.
void rewriteOldIcon(SmartPlaylist& list)
{
    static const QStringList oldSymbols{QStringLiteral("forward.fill"), QStringLiteral("play.circle.fill"),
                                        QStringLiteral("questionmark.circle"),
                                        QStringLiteral("ear.trianglebadge.exclamationmark")};
    static const std::pair<const char*, const char*> newSymbols[] = {
        {"Más salteadas", "bolt.fill"},
        {"Más reproducidas", "flame.fill"},
        {"Sin calificar", "sparkle"},
        {"Nunca escuchadas", "moon.fill"},
    };
    if (!oldSymbols.contains(list.symbolName))
        return;
    for (const auto& [name, symbol] : newSymbols) {
        if (list.name == QString::fromUtf8(name)) {
            list.symbolName = QLatin1String(symbol);
            return;
        }
    }
}

}  // namespace

void LibraryManager::setSmartPlaylists(QList<SmartPlaylist> smartPlaylists)
{
    publish(m_smartPlaylists, std::move(smartPlaylists), &LibraryManager::smartPlaylistsChanged);
}

QList<Track> LibraryManager::tracksForSmartPlaylist(const SmartPlaylist& smartPlaylist) const
{
    SmartEvaluator evaluator(m_tracks, m_playlists, m_smartPlaylists, Clock::now());
    return evaluator.evaluate(smartPlaylist, m_tracks);
}

void LibraryManager::addSmartPlaylist(const SmartPlaylist& smartPlaylist)
{
    SmartPlaylist added = smartPlaylist;
    added.dateModified = Clock::now();
    modifySmartPlaylists([&](QList<SmartPlaylist>& lists) { lists.append(std::move(added)); });
    saveSmartPlaylists();
}

void LibraryManager::updateSmartPlaylist(const SmartPlaylist& smartPlaylist)
{
    const auto found = std::find_if(m_smartPlaylists.cbegin(), m_smartPlaylists.cend(),
                                    [&](const SmartPlaylist& list) { return list.id == smartPlaylist.id; });
    if (found == m_smartPlaylists.cend())
        return;
    const qsizetype position = found - m_smartPlaylists.cbegin();
    SmartPlaylist updated = smartPlaylist;
    updated.dateModified = Clock::now();
    modifySmartPlaylists([&](QList<SmartPlaylist>& lists) { lists[position] = std::move(updated); });
    saveSmartPlaylists();
}

void LibraryManager::deleteSmartPlaylist(const QUuid& smartPlaylistID)
{
    modifySmartPlaylists([&](QList<SmartPlaylist>& lists) {
        lists.removeIf([&](const SmartPlaylist& list) { return list.id == smartPlaylistID; });
    });
    saveSmartPlaylists();
}

bool LibraryManager::saveSmartPlaylists()
{
    bool written = false;
    QString error = LibrarySaver::unencodableText;
    if (const auto bytes = encodeSmartPlaylists(m_smartPlaylists))
        written = writeFileAtomically(appSupportPath(smartPlaylistsFileName), *bytes, &error);
    if (!written) {
        Log::warning(LibrarySaver::failureLine(smartPlaylistsFileName, error));
        Q_EMIT saveFailed(smartPlaylistsFileName, error);
    }
    // The settings go to their file with the lists, on the settings' own writer thread.
    UserDefaults::standard().writeSoon();
    Q_EMIT saved();
    return written;
}

void LibraryManager::loadSmartPlaylists()
{
    // From the file, keeping the lists that decode; else from the legacy data, which must decode whole.
    std::optional<QList<SmartPlaylist>> fromFile;
    readLibraryFile(smartPlaylistsFileName, [&](MappedFile& file) {
        QList<SmartPlaylist> lists;
        const auto count =
            keepValidRecords(json::decodeListKeepingValid<SmartPlaylist>(file.bytes(), decodeSmartPlaylist), lists);
        if (count && (count->kept > 0 || count->dropped == 0))
            fromFile = std::move(lists);
        return count;
    });

    if (fromFile) {
        for (SmartPlaylist& list : *fromFile) {
            for (SmartRule& rule : list.rules)
                rule = rewrittenRule(std::move(rule));
            rewriteOldIcon(list);
        }
        setSmartPlaylists(std::move(*fromFile));
        saveSmartPlaylists();
    } else if (const auto legacy = UserDefaults::standard().dataValue(smartPlaylistsKey)) {
        if (auto lists = decodeSmartPlaylists(*legacy)) {
            setSmartPlaylists(std::move(*lists));
            // The legacy data goes only once it is safely in the file.
            if (saveSmartPlaylists())
                UserDefaults::standard().remove(smartPlaylistsKey);
        }
    }

    seedDefaultSmartPlaylists();
}

QList<SmartPlaylist> LibraryManager::defaultSmartPlaylists(Date now)
{
    struct Default {
        const char* name;
        RuleType type;
        const char* value;
        QLatin1String subMode;
        std::optional<qint64> limit;
        const char* symbol;
        const char* color;
    };
    const Default defaults[] = {
        {QT_TRANSLATE_NOOP("SmartPlaylist", "Mejor puntuadas"), RuleType::ratingAtLeast, "4", QLatin1String(), std::nullopt,
         "star.fill", "#F59E0B"},
        {QT_TRANSLATE_NOOP("SmartPlaylist", "Más salteadas"), RuleType::mostSkipped, "1", SmartSubMode::moreThan, 50,
         "bolt.fill", "#EF4444"},
        {QT_TRANSLATE_NOOP("SmartPlaylist", "Más reproducidas"), RuleType::mostPlayed, "2", QLatin1String(), 50,
         "flame.fill", "#10B981"},
        {QT_TRANSLATE_NOOP("SmartPlaylist", "Sin calificar"), RuleType::ratingAtLeast, "", SmartSubMode::unrated,
         std::nullopt, "sparkle", "#94A3B8"},
        {QT_TRANSLATE_NOOP("SmartPlaylist", "Nunca escuchadas"), RuleType::notPlayedInDays, "", SmartSubMode::never,
         std::nullopt, "moon.fill", "#8B5CF6"},
    };
    QList<SmartPlaylist> lists;
    for (const Default& d : defaults) {
        SmartPlaylist list;
        list.id = QUuid::createUuid();
        list.name = QCoreApplication::translate("SmartPlaylist", d.name);
        list.rules = {SmartRule{QUuid::createUuid(), d.type, QString::fromLatin1(d.value), false, QString(d.subMode)}};
        list.matchAll = true;
        list.limit = d.limit;
        list.sortOrder = SmartSortOrder::smart;
        list.symbolName = QLatin1String(d.symbol);
        list.colorHex = QLatin1String(d.color);
        list.dateCreated = now;
        list.dateModified = now;
        lists.append(std::move(list));
    }
    return lists;
}

void LibraryManager::seedDefaultSmartPlaylists()
{
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.boolValue(defaultSmartPlaylistsSeededKey).value_or(false))
        return;
    // The flag lives in the settings file, which may have been lost or damaged (even into a readable object without
    // the flag): a library stored before, or a settings file found unreadable, tells that this is no first launch,
    // and the user's lists stay as they are. The flag is set either way, so that the decision holds.
    if (m_storedBefore || defaults.loadProblem()) {
        defaults.set(defaultSmartPlaylistsSeededKey, true);
        return;
    }

    QSet<QString> names;
    for (const SmartPlaylist& list : std::as_const(m_smartPlaylists))
        names.insert(list.name);
    QList<SmartPlaylist> missing;
    for (SmartPlaylist& list : defaultSmartPlaylists(Clock::now())) {
        if (!names.contains(list.name))
            missing.append(std::move(list));
    }
    if (!missing.isEmpty()) {
        modifySmartPlaylists([&](QList<SmartPlaylist>& lists) { lists = missing + lists; });
        saveSmartPlaylists();
    }
    defaults.set(defaultSmartPlaylistsSeededKey, true);
}

}  // namespace sondrel
