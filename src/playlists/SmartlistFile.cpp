/*
 * Converts a smart playlist's criteria to JSON text and reads such text back as a new list.
 * Encoding writes the members by hand in alphabetical order, through appendKey and appendString,
 * and gives up the whole result if a string has no UTF-8 form. Decoding is strict about structure
 * and lenient about values: the document must be an object with a "rules" array of objects, while
 * odd members fall back to defaults. The remaining functions supply the file name and the message
 * texts.
 */
#include "playlists/SmartlistFile.h"

#include "platform/Date.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>

namespace sondrel {

namespace {

QString smartlistFileText(const char* key) { return QCoreApplication::translate("Smartlist", key); }

// ---- the pretty-printer ----

// Appends `text` as a JSON string: quotes, backslashes and "/" escaped, control characters as escapes,
// everything else as UTF-8. False on a lone surrogate, which has no UTF-8 form.
bool appendString(QByteArray& out, const QString& text)
{
    // Output is appended as the scan goes, so after a false return the buffer holds half a string
    // and must be discarded.
    out.append('"');
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= size || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            // Both halves of a surrogate pair are converted together, because neither has a UTF-8
            // form alone; the extra increment then steps over the low half.
            out.append(QStringView(text).mid(i, 2).toUtf8());
            ++i;
            continue;
        }
        if (QChar::isLowSurrogate(c))
            return false;
        switch (c) {
        case u'"': out.append("\\\""); break;
        case u'\\': out.append("\\\\"); break;
        case u'/': out.append("\\/"); break;
        case u'\n': out.append("\\n"); break;
        case u'\r': out.append("\\r"); break;
        case u'\t': out.append("\\t"); break;
        case u'\b': out.append("\\b"); break;
        case u'\f': out.append("\\f"); break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                out.append(escape);
            } else if (c < 0x80) {
                out.append(char(c));
            } else {
                out.append(QString(QChar(c)).toUtf8());
            }
        }
    }
    out.append('"');
    return true;
}

// Writes `"key" : ` at the given depth (two spaces per level).
void appendKey(QByteArray& out, int depth, const char* key)
{
    // Depth 1 is a member of the outer object and depth 3 a member of a rule, indented by six
    // spaces.
    out.append(QByteArray(depth * 2, ' '));
    out.append('"').append(key).append("\" : ");
}

// ---- reading ----

// Refused at a nesting deeper than a criteria file ever needs, before the document grows deep.
bool parseCriteria(const QByteArray& bytes, json::Document& document)
{
    // A leading UTF-8 byte order mark is cut off so that parsing starts at the JSON itself. The
    // view does not own the bytes.
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    // A file written by encodeSmartlist nests three deep: the object, its rules array and each
    // rule.
    constexpr int kMaxDepth = 64;
    return json::parse(text, document, kMaxDepth, true);
}

// ---- lenient member readers ----

// A number as its shortest decimal text ("5", "2.5", "1e+300").
QString numberText(const json::Value& v)
{
    // Integers are tested before doubles because a double cannot hold every whole number above
    // 2^53 exactly, and the digits would change.
    if (v.IsInt64())
        return QString::number(v.GetInt64());
    if (v.IsUint64())
        return QString::number(v.GetUint64());
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v.GetDouble());
    // std::to_chars writes no terminator, so the length comes from the returned pointer. The
    // longest shortest-form double takes 24 characters, well within the buffer.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString stringOf(const json::Value& v) { return QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength())); }

// A null result means the key is absent. Otherwise the pointer leads into the parsed object and is
// valid only as long as that is.
const json::Value* member(const json::Value& object, const char* key)
{
    const auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

bool isNumberOne(const json::Value& v) { return v.IsNumber() && v.GetDouble() == 1.0; }
bool isNumberZero(const json::Value& v) { return v.IsNumber() && v.GetDouble() == 0.0; }

// A whole number of at least 1 that fits a 64-bit integer; anything else is no limit. The range is checked on
// the double before converting, so 1e300 or a huge unsigned value never reaches an integer conversion.
std::optional<qint64> limitOf(const json::Value* v)
{
    if (!v || !v->IsNumber())
        return std::nullopt;
    // Zero and negative numbers mean no limit, which matches the 0 that encodeSmartlist writes for
    // a list without one.
    if (v->IsInt64())
        return v->GetInt64() >= 1 ? std::optional<qint64>(v->GetInt64()) : std::nullopt;
    if (v->IsUint64())
        return std::nullopt;  // above the 64-bit signed range
    const double number = v->GetDouble();
    // 25.0 is accepted as 25, while 25.5 is refused. The upper bound is exclusive because 2^63 is
    // itself one above the largest qint64.
    if (!std::isfinite(number) || number < 1 || number != std::trunc(number) || number >= 0x1p63)
        return std::nullopt;
    return qint64(number);
}

}  // namespace

std::optional<QByteArray> encodeSmartlist(const SmartPlaylist& smartPlaylist)
{
    QByteArray out;
    // Failures are collected here while writing continues; the partly broken output is thrown away
    // at the end.
    bool ok = true;
    out.append("{\n");
    appendKey(out, 1, "limit");
    // A missing limit is written as 0, so the key is present in every file.
    out.append(QByteArray::number(smartPlaylist.limit.value_or(0))).append(",\n");
    appendKey(out, 1, "matchAll");
    out.append(smartPlaylist.matchAll ? "true" : "false").append(",\n");
    appendKey(out, 1, "name");
    ok &= appendString(out, smartPlaylist.name);
    out.append(",\n");
    appendKey(out, 1, "rules");
    if (smartPlaylist.rules.isEmpty()) {
        out.append("[]");
    } else {
        out.append("[\n");
        for (qsizetype i = 0; i < smartPlaylist.rules.size(); ++i) {
            const SmartRule& rule = smartPlaylist.rules[i];
            out.append("    {\n");
            appendKey(out, 3, "negated");
            // The negation is written as a quoted text, unlike matchAll, which is a real JSON
            // boolean. The reader accepts either form for the negation.
            out.append(rule.isNegated ? "\"true\"" : "\"false\"").append(",\n");
            appendKey(out, 3, "subMode");
            ok &= appendString(out, rule.subMode);
            out.append(",\n");
            appendKey(out, 3, "type");
            ok &= appendString(out, RuleTypes::rawValue(rule.type));
            out.append(",\n");
            appendKey(out, 3, "value");
            ok &= appendString(out, rule.value);
            out.append("\n    }");
            // The comma goes between rules only, since JSON allows none after the last.
            out.append(i + 1 < smartPlaylist.rules.size() ? ",\n" : "\n");
        }
        out.append("  ]");
    }
    out.append(",\n");
    appendKey(out, 1, "sortOrder");
    ok &= appendString(out, SmartSortOrders::rawValue(smartPlaylist.sortOrder));
    out.append("\n}");
    if (!ok)
        return std::nullopt;
    return out;
}

// Only the type can make a rule fail. Other members that are missing or of an unexpected kind
// leave the rule's initial values in place.
std::optional<SmartRule> decodeSmartlistRule(const json::Value& object)
{
    if (!object.IsObject())
        return std::nullopt;
    const json::Value* type = member(object, "type");
    if (!type || !type->IsString())
        return std::nullopt;
    const std::optional<RuleType> ruleType = RuleTypes::fromRawValue(stringOf(*type));
    if (!ruleType)
        return std::nullopt;

    SmartRule rule;
    rule.id = QUuid::createUuid();
    rule.type = *ruleType;
    // A bare number is accepted and turned into text, so 5 reads the same as "5".
    if (const json::Value* value = member(object, "value")) {
        if (value->IsString())
            rule.value = stringOf(*value);
        else if (value->IsNumber())
            rule.value = numberText(*value);
    }
    if (const json::Value* negated = member(object, "negated")) {
        // Negation needs the exact text "true", a JSON true or the number 1; "TRUE", "1" as text
        // and 2 all leave the rule not negated.
        rule.isNegated = (negated->IsString() && stringOf(*negated) == QLatin1String("true"))
                         || (negated->IsBool() && negated->GetBool()) || isNumberOne(*negated);
    }
    if (const json::Value* subMode = member(object, "subMode"); subMode && subMode->IsString())
        rule.subMode = stringOf(*subMode);
    return rule;
}

std::optional<SmartPlaylist> decodeSmartlist(const QByteArray& bytes, const QString& symbolName,
                                             const QString& colorHex)
{
    json::Document document;
    if (!parseCriteria(bytes, document) || !document.IsObject())
        return std::nullopt;

    const json::Value* rules = member(document, "rules");
    if (!rules || !rules->IsArray())
        return std::nullopt;
    // This pass runs before any rule is read, so an array such as [{}, 3] rejects the whole file.
    for (const auto& element : rules->GetArray()) {
        if (!element.IsObject())
            return std::nullopt;
    }

    SmartPlaylist list;
    list.id = QUuid::createUuid();
    // An object that is no readable rule, for instance one with an unknown type, is skipped
    // without failing the import. The list can therefore end up with fewer rules than the file,
    // even none.
    for (const auto& element : rules->GetArray()) {
        if (std::optional<SmartRule> rule = decodeSmartlistRule(element))
            list.rules.append(std::move(*rule));
    }

    // The fallback name stays when the member is missing, is not a text or is blank after
    // trimming.
    list.name = QStringLiteral("Importada");
    if (const json::Value* name = member(document, "name"); name && name->IsString()) {
        const QString trimmed = stringOf(*name).trimmed();
        if (!trimmed.isEmpty())
            list.name = trimmed;
    }
    // Only a JSON false or the number 0 switches to matching any rule; the text "false" leaves the
    // default of true.
    list.matchAll = true;
    if (const json::Value* matchAll = member(document, "matchAll")) {
        if (matchAll->IsBool())
            list.matchAll = matchAll->GetBool();
        else if (isNumberZero(*matchAll))
            list.matchAll = false;
    }
    list.sortOrder = SmartSortOrder::smart;
    // An unknown order text falls back to the smart order rather than refusing the file.
    if (const json::Value* order = member(document, "sortOrder"); order && order->IsString())
        list.sortOrder = SmartSortOrders::fromRawValue(stringOf(*order)).value_or(SmartSortOrder::smart);
    list.limit = limitOf(member(document, "limit"));

    list.symbolName = symbolName;
    list.colorHex = colorHex;
    list.dateCreated = Clock::now();
    // Copying the first date instead of reading the clock again makes both dates equal.
    list.dateModified = list.dateCreated;
    return list;
}

// "AC/DC: vivo" becomes "AC-DC- vivo.smartlist". A name of only spaces becomes "Lista.smartlist",
// but "/" gives "-.smartlist", because the replacement happens before the test for empty.
QString Smartlist::proposedFileName(const QString& name)
{
    QString base = name;
    base.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    base = base.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Lista");
    return base + QStringLiteral(".smartlist");
}

QString Smartlist::failureMessage() { return smartlistFileText("No se pudo completar la operación"); }

QString Smartlist::encodeFailureText() { return smartlistFileText("No se pudieron exportar los criterios."); }

// Only exactly one failure takes the singular sentence; every other number is inserted into the
// plural one.
QString Smartlist::importFailureText(qint64 failures)
{
    if (failures == 1)
        return smartlistFileText("El archivo no tiene el formato de criterios de una lista inteligente.");
    return smartlistFileText("%1 archivos no tienen el formato de criterios de una lista inteligente.")
        .arg(failures);
}

}  // namespace sondrel
