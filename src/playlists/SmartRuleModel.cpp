/*
 * Keeps the state of one smart-playlist editing session and turns the controls' actions into
 * changes of its rule list. The constructor fills the public fields from the edited list or from
 * defaults, and the operations then find a rule by id and change it in place. Checking is kept
 * apart from building: validationMessage and previewText test the state, while buildPlaylist
 * converts whatever is there. Playlist rules are judged against the id set from validPlaylistIDs,
 * which callers pass to the chooser and validation methods. The name lists for the choosers are
 * computed on first use and then kept.
 */
#include "playlists/SmartRuleModel.h"

#include "library/SmartEvaluator.h"
#include "platform/Json.h"
#include "playlists/EmojiText.h"
#include "playlists/NewListLook.h"
#include "playlists/SmartRuleKinds.h"

#include <QCollator>
#include <QCoreApplication>

#include <cmath>

namespace sondrel {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("SmartPlaylistEditor", text); }

// Normalising to NFC first makes an "é" typed as one code point and one typed as "e" plus an
// accent count as the same name. The duplicate test is otherwise exact, so "Rock" and "rock" both
// stay in the result.
QStringList sortedNames(const QList<Track>& tracks, const std::function<QString(const Track&)>& nameOf)
{
    QSet<QString> seen;
    QStringList names;
    for (const Track& track : tracks) {
        QString name = nameOf(track).normalized(QString::NormalizationForm_C);
        if (name.isEmpty() || seen.contains(name))
            continue;
        // The set takes its copy before the next line moves the string away; swapping the two
        // would record an emptied name.
        seen.insert(name);
        names.append(std::move(name));
    }
    QCollator collator;
    // The C locale compares code points, ignoring both modes: the application's own language stands in.
    if (collator.locale().language() == QLocale::C)
        collator.setLocale(QLocale(QLocale::Spanish, QLocale::Argentina));
    // Digit runs compare as numbers, so "Banda 2" comes before "Banda 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names the collator holds equal, such as two differing only in case, keep the order in which
    // the tracks first gave them.
    std::stable_sort(names.begin(), names.end(), collator);
    return names;
}

}  // namespace

SmartRuleModel::SmartRuleModel(std::optional<SmartPlaylist> editing) : m_editing(std::move(editing))
{
    if (m_editing) {
        for (const SmartRule& rule : m_editing->rules)
            rules.append(smartRuleKinds::canonicalRule(rule));
        matchAll = m_editing->matchAll;
        hasLimit = m_editing->limit.has_value();
        sortOrder = m_editing->sortOrder;
        symbolName = m_editing->symbolName;
        colorHex = m_editing->colorHex;
        name = m_editing->name;
        // The text gets a usable number even when the list has no limit, so turning the limit on
        // later starts from a valid "25". While hasLimit is false the text is ignored.
        limitText = m_editing->limit ? QString::number(*m_editing->limit) : QStringLiteral("25");
    } else {
        const NewListLook look = NewListLook::random();
        symbolName = look.symbolName;
        colorHex = look.colorHex;
        limitText = QStringLiteral("25");
    }
}

// Linear search by id. The position holds only until the rule list changes, so each operation
// looks it up afresh.
std::optional<qsizetype> SmartRuleModel::ruleIndex(const QUuid& ruleID) const
{
    for (qsizetype i = 0; i < rules.size(); ++i)
        if (rules[i].id == ruleID)
            return i;
    return std::nullopt;
}

SmartRuleModel::Rebuild SmartRuleModel::addRule(int kindIndex)
{
    const QList<SmartRuleKind>& kinds = smartRuleKinds::all();
    if (kindIndex < 0 || kindIndex >= kinds.size())
        return Rebuild::none;
    rules.append(smartRuleKinds::defaultRule(kinds[kindIndex].type));
    return Rebuild::now;
}

SmartRuleModel::Rebuild SmartRuleModel::changeKind(const QUuid& ruleID, int kindIndex)
{
    const QList<SmartRuleKind>& kinds = smartRuleKinds::all();
    const auto index = ruleIndex(ruleID);
    // Choosing the kind the rule already has changes nothing, which keeps its value from being
    // reset to the default.
    if (!index || kindIndex < 0 || kindIndex >= kinds.size() || rules[*index].type == kinds[kindIndex].type)
        return Rebuild::none;
    SmartRule rule = smartRuleKinds::defaultRule(kinds[kindIndex].type);
    // The fresh default rule takes over the old id, so later operations on the same row still find
    // it. Value, sub-mode and negation of the former kind are dropped.
    rule.id = ruleID;
    rules[*index] = rule;
    return Rebuild::later;
}

SmartRuleModel::Rebuild SmartRuleModel::changeSubMode(const QUuid& ruleID, const QString& subMode)
{
    const auto index = ruleIndex(ruleID);
    if (!index)
        return Rebuild::none;
    SmartRule& rule = rules[*index];
    rule.subMode = subMode;
    // For a playlist rule the new sub-mode replaces any earlier negation instead of combining with
    // it.
    if (rule.type == RuleType::inPlaylist)
        rule.isNegated = false;
    // Only a blank value is refilled with the kind's default; anything already entered survives
    // the change of sub-mode.
    if (rule.value.trimmed().isEmpty())
        rule.value = smartRuleKinds::kind(rule.type).defaultValue;
    return Rebuild::later;
}

bool SmartRuleModel::setNegated(const QUuid& ruleID, bool negated)
{
    const auto index = ruleIndex(ruleID);
    if (!index)
        return false;
    rules[*index].isNegated = negated;
    return true;
}

bool SmartRuleModel::setStars(const QUuid& ruleID, double level)
{
    const auto index = ruleIndex(ruleID);
    if (!index)
        return false;
    // NaN and infinities count as 0. A level of 2.5 becomes "3", 0.5 becomes "1", and 0.4 rounds
    // to 0 and stores an empty value. The cap of 1e15 keeps the conversion to qint64 within range,
    // since converting an oversized double is undefined.
    const double stars = std::isfinite(level) ? std::round(level) : 0;
    rules[*index].value = stars >= 1 ? QString::number(qint64(std::min(stars, 1e15))) : QString();
    return true;
}

SmartRuleModel::Rebuild SmartRuleModel::removeRule(const QUuid& ruleID)
{
    const auto index = ruleIndex(ruleID);
    if (!index)
        return Rebuild::none;
    rules.removeAt(*index);
    return Rebuild::later;
}

SmartRuleModel::Rebuild SmartRuleModel::toggleChoice(const QUuid& ruleID, const QString& choice,
                                                     const QSet<QString>& validPlaylistIDs)
{
    const auto index = ruleIndex(ruleID);
    if (!index)
        return Rebuild::none;
    SmartRule& rule = rules[*index];
    QStringList pieces = emojiText::splitCommaList(rule.value);
    if (rule.type == RuleType::artist || rule.type == RuleType::genre) {
        // Names are handled as a set, so toggling "Blues" on the pieces Rock and Jazz stores
        // "Blues, Jazz, Rock", and toggling it again takes it out.
        QSet<QString> names(pieces.cbegin(), pieces.cend());
        if (names.contains(choice))
            names.remove(choice);
        else
            names.insert(choice);
        QStringList sorted(names.cbegin(), names.cend());
        for (QString& n : sorted)
            n = n.normalized(QString::NormalizationForm_C);
        // A QSet has no fixed order, so sorting gives the same text for the same choice. It must
        // also come before std::unique, which drops only neighbouring duplicates, here names that
        // became equal through normalisation.
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        rule.value = sorted.join(QStringLiteral(", "));
    } else if (rule.type == RuleType::inPlaylist) {
        // List ids keep the order in which they were chosen, unlike names, which are sorted.
        const qsizetype found = pieces.indexOf(choice);
        if (found >= 0)
            pieces.removeAt(found);
        else
            pieces.append(choice);
        // Filtering after the toggle also discards the choice itself when it is not among the
        // valid ids.
        pieces.removeIf([&](const QString& piece) { return !validPlaylistIDs.contains(piece); });
        rule.value = pieces.join(QStringLiteral(", "));
    } else {
        return Rebuild::none;
    }
    return Rebuild::later;
}

bool SmartRuleModel::setTypedValue(const QUuid& ruleID, const QString& typed)
{
    const auto index = ruleIndex(ruleID);
    if (!index)
        return false;
    // The rule's own kind decides the normalisation: "2,5" becomes "2.5" for a duration but keeps
    // its comma for a year.
    rules[*index].value = smartRuleKinds::normalisedValue(rules[*index].type, typed);
    return true;
}

void SmartRuleModel::randomizeLook()
{
    const NewListLook look = NewListLook::random();
    symbolName = look.symbolName;
    colorHex = look.colorHex;
}

QSet<QString> SmartRuleModel::validPlaylistIDs(const QList<Playlist>& playlists,
                                               const QList<SmartPlaylist>& smartPlaylists) const
{
    QSet<QString> ids;
    for (const Playlist& playlist : playlists)
        ids.insert(json::uuidString(playlist.id));
    // Leaving out the edited list keeps a rule from naming the very list it belongs to. A new list
    // has nothing to leave out.
    for (const SmartPlaylist& smart : smartPlaylists)
        if (!m_editing || smart.id != m_editing->id)
            ids.insert(json::uuidString(smart.id));
    return ids;
}

bool SmartRuleModel::isLimitValid() const
{
    if (!hasLimit)
        return true;
    // "2.5" and an empty text give no whole number; "0" and "-3" do, but fail the test for being
    // positive.
    const auto limit = smartRuleKinds::wholeNumber(limitText.trimmed());
    return limit && *limit > 0;
}

// The checks run in a fixed order: name, presence of rules, their completeness, limit. The user
// therefore sees one problem at a time.
std::optional<QString> SmartRuleModel::validationMessage(const QSet<QString>& validPlaylistIDs) const
{
    if (name.trimmed().isEmpty())
        return tr("Poné un nombre para la lista.");
    if (rules.isEmpty())
        return tr("Agregá al menos un criterio.");
    for (const SmartRule& rule : rules)
        if (!smartRuleKinds::isComplete(rule, validPlaylistIDs))
            return tr("Completá todos los criterios.");
    if (!isLimitValid())
        return tr("Ingresá un máximo válido.");
    return std::nullopt;
}

// Performs no validation, so callers settle that first: a limit text that is not a whole number
// would simply leave the list without a limit.
SmartPlaylist SmartRuleModel::buildPlaylist(Date now) const
{
    SmartPlaylist list;
    list.id = playlistID();
    list.name = name.trimmed();
    // Each rule is taken by value, so trimming does not alter the text still being edited.
    for (SmartRule rule : rules) {
        rule.value = rule.value.trimmed();
        list.rules.append(rule);
    }
    list.matchAll = matchAll;
    list.sortOrder = sortOrder;
    list.symbolName = symbolName;
    list.colorHex = colorHex;
    if (hasLimit)
        list.limit = smartRuleKinds::wholeNumber(limitText.trimmed());
    // Saving an edited list keeps its creation date and renews only the modification date; a new
    // list gets the same moment for both.
    list.dateCreated = m_editing ? m_editing->dateCreated : now;
    list.dateModified = now;
    return list;
}

// Only exactly 1 takes the singular; 0 uses the plural text.
QString SmartRuleModel::countText(qsizetype count)
{
    if (count == 1)
        return tr("1 canción coincide");
    return tr("%1 canciones coinciden").arg(count);
}

// The name is not checked, so the count can appear before one is typed. It evaluates the output of
// buildPlaylist, with one clock reading shared by the list and the evaluator.
QString SmartRuleModel::previewText(const QList<Track>& tracks, const QList<Playlist>& playlists,
                                    const QList<SmartPlaylist>& smartPlaylists) const
{
    if (rules.isEmpty() || !isLimitValid())
        return QString();
    const QSet<QString> valid = validPlaylistIDs(playlists, smartPlaylists);
    for (const SmartRule& rule : rules)
        if (!smartRuleKinds::isComplete(rule, valid))
            return QString();
    const Date now = Clock::now();
    SmartEvaluator evaluator(tracks, playlists, smartPlaylists, now);
    return countText(evaluator.evaluate(buildPlaylist(now), tracks).size());
}

const QStringList& SmartRuleModel::allArtists(const QList<Track>& tracks)
{
    // The first call's tracks fix the result; later calls return it whatever tracks they pass. The
    // reference points into the model and must not outlive it.
    if (!m_allArtists)
        m_allArtists = sortedNames(tracks, [](const Track& t) { return t.artist; });
    return *m_allArtists;
}

const QStringList& SmartRuleModel::allGenres(const QList<Track>& tracks)
{
    // A track without a genre yields an empty text, which sortedNames skips.
    if (!m_allGenres)
        m_allGenres = sortedNames(tracks, [](const Track& t) { return t.genre.value_or(QString()); });
    return *m_allGenres;
}

QString SmartRuleModel::playlistChoiceTitle(const SmartRule& rule, const QList<Playlist>& playlists,
                                            const QList<SmartPlaylist>& smartPlaylists)
{
    QStringList names;
    // Ids found in neither collection are passed over and not counted: three ids with one unknown
    // show two names, not "3 listas". Smart playlists are marked with a star.
    for (const QString& piece : emojiText::splitCommaList(rule.value)) {
        const auto playlist = std::find_if(playlists.cbegin(), playlists.cend(),
                                           [&](const Playlist& p) { return json::uuidString(p.id) == piece; });
        if (playlist != playlists.cend()) {
            names.append(playlist->name);
            continue;
        }
        const auto smart = std::find_if(smartPlaylists.cbegin(), smartPlaylists.cend(),
                                        [&](const SmartPlaylist& s) { return json::uuidString(s.id) == piece; });
        if (smart != smartPlaylists.cend())
            names.append(QStringLiteral("★ ") + smart->name);
    }
    if (names.isEmpty())
        return tr("Elegir lista…");
    if (names.size() <= 2)
        return names.join(QStringLiteral(", "));
    return tr("%1 listas").arg(names.size());
}

}  // namespace sondrel
