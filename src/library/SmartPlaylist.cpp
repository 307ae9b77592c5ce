/*
 * Turns smart playlists and their rules into JSON and back, and supplies the fixed texts that go
 * with rule kinds and sort orders. Two constant tables pair each enum value with the raw text used
 * in JSON and with a key for the translated text shown to the user. Writing goes from list to
 * playlist to rule and takes raw texts from the tables. Reading takes the same path and looks the
 * raw text up again, so a kind or order that no table row names makes the decoder of that object
 * return false.
 */
#include "library/SmartPlaylist.h"

#include <QCoreApplication>

namespace sondrel {

namespace {

// One row per rule kind. `rawValue` is what gets written to JSON, so changing it makes rules saved
// with the old text unreadable. `category` is used only for display, and several kinds may share
// one: both duration kinds have "Duración".
struct RuleTypeInfo {
    RuleType type;
    const char* rawValue;  // UTF-8
    const char* category;  // UTF-8, the localisation key
};

// In declaration order, so that the index of a kind is its position.
constexpr RuleTypeInfo kRuleTypes[RuleTypes::count] = {
    {RuleType::artist, "Artista", "Artista"},
    {RuleType::genre, "Género", "Género"},
    {RuleType::durationLessThan, "Duración menor a", "Duración"},
    {RuleType::mostPlayed, "Reproducida al menos", "Reproducciones"},
    {RuleType::recentlyAdded, "Agregada en los últimos", "Agregado a la biblioteca"},
    {RuleType::notPlayedInDays, "No escuchada en los últimos", "No escuchada"},
    {RuleType::yearIs, "Año es", "Año"},
    {RuleType::ratingAtLeast, "Valoración mínima", "Calificación"},
    {RuleType::mostSkipped, "Salteada más de", "Salteadas"},
    {RuleType::inPlaylist, "Está en la lista", "Lista"},
    {RuleType::notInAnyPlaylist, "No pertenece a ninguna lista", "No pertenece a ninguna lista"},
    {RuleType::durationGreaterThan, "Duración mayor a", "Duración"},
    {RuleType::neverPlayed, "Nunca escuchada", "No escuchada"},
    {RuleType::yearBefore, "Año anterior a", "Año"},
    {RuleType::yearAfter, "Año posterior a", "Año"},
    {RuleType::ratingAtMost, "Valoración máxima", "Calificación"},
    {RuleType::unrated, "Sin valorar", "Calificación"},
    {RuleType::neverSkipped, "Nunca salteada", "Salteadas"},
    {RuleType::notInPlaylist, "No está en la lista", "Lista"},
};

// `rawValue` is the text kept in JSON and has to stay stable; `label` is the translation key for
// display.
struct SortOrderInfo {
    SmartSortOrder order;
    const char* rawValue;
    const char* label;
};

// Rows must stay in enum order, because `info` indexes by the enum's value instead of searching.
constexpr SortOrderInfo kSortOrders[SmartSortOrders::count] = {
    {SmartSortOrder::smart, "smart", "Orden de los criterios"},
    {SmartSortOrder::title, "title", "Por título"},
    {SmartSortOrder::artist, "artist", "Por artista"},
    {SmartSortOrder::album, "album", "Por álbum"},
    {SmartSortOrder::rating, "rating", "Por calificación"},
};

// Direct index with no range check: `type` must be a declared kind. A row out of place would give
// one kind the text of another without any error.
const RuleTypeInfo& info(RuleType type) { return kRuleTypes[int(type)]; }
const SortOrderInfo& info(SmartSortOrder order) { return kSortOrders[int(order)]; }

// The lookup runs on every call, so the result follows the translators installed at that moment;
// with no translation found, the Spanish key itself is returned.
QString localised(const char* key) { return QCoreApplication::translate("SmartPlaylist", key); }

}  // namespace

// ---- RuleType ----

const std::array<RuleType, RuleTypes::count>& RuleTypes::allCases()
{
    // Filled from the table on the first call and kept for the life of the program, so the
    // returned reference stays valid.
    static const auto cases = [] {
        std::array<RuleType, count> all{};
        for (int i = 0; i < count; ++i)
            all[std::size_t(i)] = kRuleTypes[i].type;
        return all;
    }();
    return cases;
}

QString RuleTypes::rawValue(RuleType type) { return QString::fromUtf8(info(type).rawValue); }

// Tries the text as given first and normalises only after a miss, so the usual case costs no extra
// work.
std::optional<RuleType> RuleTypes::fromRawValue(const QString& text)
{
    for (const auto& entry : kRuleTypes) {
        if (text == QString::fromUtf8(entry.rawValue))
            return entry.type;
    }
    // Canonically equivalent forms (a decomposed "é", say) name the same kind.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    // Recursion is at most one level deep: normalising composed text again changes nothing, so the
    // second call finds `composed == text` and ends. For example "Género" with a separate accent
    // has 7 code units, composes to 6, and then matches the genre row.
    if (composed != text)
        return fromRawValue(composed);
    return std::nullopt;
}

QString RuleTypes::categoryLabel(RuleType type) { return localised(info(type).category); }

// ---- SmartSortOrder ----

const std::array<SmartSortOrder, SmartSortOrders::count>& SmartSortOrders::allCases()
{
    // Listed by hand, unlike the rule kinds, so a new order must be added here as well as in
    // `kSortOrders`. With `count` raised and no entry here, the code still compiles and the last
    // element is zero-initialised.
    static const std::array<SmartSortOrder, count> cases{SmartSortOrder::smart, SmartSortOrder::title,
                                                         SmartSortOrder::artist, SmartSortOrder::album,
                                                         SmartSortOrder::rating};
    return cases;
}

QString SmartSortOrders::rawValue(SmartSortOrder order) { return QString::fromLatin1(info(order).rawValue); }

// The match is exact, case included: "title" is found, "Title" gives nullopt.
std::optional<SmartSortOrder> SmartSortOrders::fromRawValue(const QString& text)
{
    for (const auto& entry : kSortOrders) {
        if (text == QLatin1String(entry.rawValue))
            return entry.order;
    }
    return std::nullopt;
}

QString SmartSortOrders::label(SmartSortOrder order) { return localised(info(order).label); }

// ---- JSON ----

void writeSmartRule(json::Writer& writer, const SmartRule& rule)
{
    writer.startObject()
        .field("id", rule.id)
        .field("type", RuleTypes::rawValue(rule.type))
        .field("value", rule.value)
        .field("isNegated", rule.isNegated)
        .field("subMode", rule.subMode)
        .endObject();
}

// Fields are read straight into `rule` before the kind is checked, so after a false return its
// contents must not be used. `rule.type` is set last, once the text is known to name a kind.
bool decodeSmartRule(const json::Value& value, SmartRule& rule)
{
    json::ObjectReader reader(value);
    QString type;
    reader.required("id", rule.id)
        .required("type", type)
        .required("value", rule.value)
        .required("isNegated", rule.isNegated)
        .required("subMode", rule.subMode);
    if (!reader.ok())
        return false;
    const auto kind = RuleTypes::fromRawValue(type);
    if (!kind)
        return false;
    rule.type = *kind;
    return true;
}

void writeSmartPlaylist(json::Writer& writer, const SmartPlaylist& playlist)
{
    writer.startObject().field("id", playlist.id).field("name", playlist.name);
    // The key has to come directly before its array; the rules are written in list order, which
    // decoding keeps.
    writer.key("rules").startArray();
    for (const auto& rule : playlist.rules)
        writeSmartRule(writer, rule);
    writer.endArray();
    writer.field("matchAll", playlist.matchAll)
        .field("limit", playlist.limit)
        .field("sortOrder", SmartSortOrders::rawValue(playlist.sortOrder))
        .field("symbolName", playlist.symbolName)
        .field("colorHex", playlist.colorHex)
        .field("dateCreated", playlist.dateCreated)
        .field("dateModified", playlist.dateModified)
        .endObject();
}

// Only `limit` and `dateModified` may be absent; the other keys must be there. As with a rule, a
// false return can leave `playlist` partly filled.
bool decodeSmartPlaylist(const json::Value& value, SmartPlaylist& playlist)
{
    json::ObjectReader reader(value);
    QString sortOrder;
    // Rules are collected in a local vector and reach `playlist` only when everything else has
    // been accepted.
    std::vector<SmartRule> rules;
    reader.required("id", playlist.id)
        .required("name", playlist.name)
        .required("matchAll", playlist.matchAll)
        .optional("limit", playlist.limit)
        .required("sortOrder", sortOrder)
        .required("symbolName", playlist.symbolName)
        .required("colorHex", playlist.colorHex)
        .required("dateCreated", playlist.dateCreated)
        .optional("dateModified", playlist.dateModified);
    const json::Value* rulesValue = reader.find("rules");
    // The order of the tests matters: `rulesValue` is checked for null before it is dereferenced.
    if (!reader.ok() || !rulesValue || !json::decodeArray(*rulesValue, rules, decodeSmartRule))
        return false;
    const auto order = SmartSortOrders::fromRawValue(sortOrder);
    if (!order)
        return false;
    playlist.sortOrder = *order;
    // The move iterators hand the rules' strings over to the list instead of copying them.
    playlist.rules = QList<SmartRule>(std::make_move_iterator(rules.begin()), std::make_move_iterator(rules.end()));
    return true;
}

std::optional<QByteArray> encodeSmartRules(const QList<SmartRule>& rules) { return json::encodeList(rules, writeSmartRule); }

std::optional<QList<SmartRule>> decodeSmartRules(const QByteArray& bytes)
{
    return json::decodeList<SmartRule>(bytes, decodeSmartRule);
}

std::optional<QByteArray> encodeSmartPlaylists(const QList<SmartPlaylist>& playlists)
{
    return json::encodeList(playlists, writeSmartPlaylist);
}

std::optional<QList<SmartPlaylist>> decodeSmartPlaylists(const QByteArray& bytes)
{
    return json::decodeList<SmartPlaylist>(bytes, decodeSmartPlaylist);
}

}  // namespace sondrel
