/*
 * Defines the ten rule kinds on offer, with their sub-modes and starting values, and brings rules
 * into line with them. Lookups and default rules draw on the table in all(). canonicalRule
 * rewrites types outside that table, such as yearBefore, as an offered kind plus a sub-mode.
 * isComplete rejects types outside the table, so stored rules need to pass through canonicalRule
 * first.
 */
#include "playlists/SmartRuleKinds.h"

#include "library/SmartEvaluator.h"
#include "playlists/EmojiText.h"

#include <QCoreApplication>

namespace sondrel::smartRuleKinds {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("SmartPlaylistEditor", text); }

SmartRuleChoice choice(QLatin1String value, const char* title) { return {QString(value), tr(title)}; }

}  // namespace

const QList<SmartRuleKind>& all()
{
    // Built once, so the titles stay in the language active at the first call; a translator has to
    // be installed before then.
    static const QList<SmartRuleKind> kinds = [] {
        using namespace SmartSubMode;
        // The default sub-mode should be one of the values in subModes, or plain when that list is
        // empty.
        const auto make = [](RuleType type, const char* symbol, QList<SmartRuleChoice> subModes,
                             const char* defaultValue, QLatin1String defaultSubMode) {
            return SmartRuleKind{type, RuleTypes::categoryLabel(type), QString::fromLatin1(symbol),
                                 std::move(subModes), QString::fromLatin1(defaultValue), QString(defaultSubMode)};
        };
        // Serves the kinds without sub-modes, and also yearIs for its "Igual a" choice.
        const QLatin1String plain{""};
        // The same sub-mode can read differently per kind: gt is "Mayor a" for durations but "Al
        // menos" for play counts. The order here sets the indexes that indexOf returns.
        return QList<SmartRuleKind>{
            make(RuleType::artist, "music.mic", {}, "", plain),
            make(RuleType::genre, "tag", {}, "", plain),
            make(RuleType::durationLessThan, "timer", {choice(lt, "Menor a"), choice(gt, "Mayor a")}, "5", lt),
            make(RuleType::mostPlayed, "play.circle", {choice(gt, "Al menos"), choice(lt, "Menor a")}, "5", gt),
            make(RuleType::recentlyAdded, "calendar.badge.plus", {}, "30", plain),
            make(RuleType::notPlayedInDays, "clock.arrow.circlepath",
                 {choice(never, "Nunca escuchada"), choice(days, "No escuchada en los últimos")}, "30", days),
            make(RuleType::yearIs, "calendar",
                 {choice(before, "Anterior a"), choice(plain, "Igual a"), choice(after, "Posterior a")}, "2020", before),
            make(RuleType::ratingAtLeast, "star",
                 {choice(atLeast, "Al menos"), choice(atMost, "Hasta"), choice(unrated, "Sin calificar")}, "3", atLeast),
            make(RuleType::mostSkipped, "forward.end",
                 {choice(never, "Nunca salteada"), choice(moreThan, "Salteada más de")}, "3", moreThan),
            make(RuleType::inPlaylist, "music.note.list",
                 {choice(is, "ES"), choice(isNot, "NO ES"), choice(none, "NINGUNA")}, "", is),
        };
    }();
    return kinds;
}

std::optional<int> indexOf(RuleType type)
{
    const QList<SmartRuleKind>& kinds = all();
    for (int i = 0; i < kinds.size(); ++i)
        if (kinds[i].type == type)
            return i;
    // Reached by types that have no row of their own, such as yearAfter or unrated.
    return std::nullopt;
}

// A type without a row falls back to the first one, artist, so an unconverted stored type would
// silently get the wrong description.
const SmartRuleKind& kind(RuleType type) { return all().at(indexOf(type).value_or(0)); }

const QList<SmartRuleChoice>& negationChoices()
{
    // The values are the negation flag as text, "0" for plain and "1" for negated.
    static const QList<SmartRuleChoice> choices{{QStringLiteral("0"), tr("ES")}, {QStringLiteral("1"), tr("NO ES")}};
    return choices;
}

SmartRule canonicalRule(const SmartRule& stored)
{
    using namespace SmartSubMode;
    SmartRule rule = stored;
    // Refers to the stored rule, not the copy, so it still shows the original sub-mode after the
    // copy is changed.
    const QString& sub = stored.subMode;
    // Keeps the sub-mode when it is one of the listed values, else takes the given default. For
    // durationLessThan, gt stays and everything else becomes lt.
    const auto oneOf = [&](std::initializer_list<QLatin1String> kept, QLatin1String otherwise) {
        for (const QLatin1String k : kept)
            if (sub == k)
                return QString(k);
        return QString(otherwise);
    };
    switch (stored.type) {
    // These kinds offer no sub-modes, so whatever is stored is left as it is.
    case RuleType::artist:
    case RuleType::genre:
    case RuleType::recentlyAdded: break;
    case RuleType::durationLessThan: rule.subMode = oneOf({gt}, lt); break;
    // The meaning moves from the type into the sub-mode, replacing any stored one, while id and
    // value are kept. In the same way yearBefore with "1990" becomes yearIs with sub-mode before
    // and "1990".
    case RuleType::durationGreaterThan:
        rule.type = RuleType::durationLessThan;
        rule.subMode = QString(gt);
        break;
    case RuleType::mostPlayed: rule.subMode = oneOf({lt}, gt); break;
    case RuleType::notPlayedInDays: rule.subMode = oneOf({never}, days); break;
    case RuleType::neverPlayed:
        rule.type = RuleType::notPlayedInDays;
        rule.subMode = QString(never);
        break;
    case RuleType::yearIs: rule.subMode = oneOf({before, after}, QLatin1String("")); break;
    case RuleType::yearBefore:
        rule.type = RuleType::yearIs;
        rule.subMode = QString(before);
        break;
    case RuleType::yearAfter:
        rule.type = RuleType::yearIs;
        rule.subMode = QString(after);
        break;
    case RuleType::ratingAtLeast: rule.subMode = oneOf({atMost, unrated}, atLeast); break;
    case RuleType::ratingAtMost:
        rule.type = RuleType::ratingAtLeast;
        rule.subMode = QString(atMost);
        break;
    case RuleType::unrated:
        rule.type = RuleType::ratingAtLeast;
        rule.subMode = QString(unrated);
        break;
    case RuleType::mostSkipped: rule.subMode = oneOf({never}, moreThan); break;
    case RuleType::neverSkipped:
        rule.type = RuleType::mostSkipped;
        rule.subMode = QString(never);
        break;
    case RuleType::inPlaylist:
    case RuleType::notInPlaylist:
        rule.type = RuleType::inPlaylist;
        // An inPlaylist rule without a known sub-mode takes it from the negation flag, which is
        // then cleared so the exclusion is not expressed twice. With a known sub-mode the flag is
        // left alone.
        if (sub != none && sub != is && sub != isNot) {
            rule.subMode = QString(stored.isNegated ? isNot : is);
            rule.isNegated = false;
        }
        break;
    case RuleType::notInAnyPlaylist:
        rule.type = RuleType::inPlaylist;
        rule.subMode = QString(none);
        break;
    }
    return rule;
}

SmartRule defaultRule(RuleType type)
{
    const SmartRuleKind& k = kind(type);
    SmartRule rule;
    rule.id = QUuid::createUuid();
    // Taken from the row, not the argument, so type, value and sub-mode agree even when kind()
    // fell back to the first row.
    rule.type = k.type;
    rule.value = k.defaultValue;
    rule.subMode = k.defaultSubMode;
    rule.isNegated = false;
    return rule;
}

// Both number readers defer to SmartEvaluator, so what counts as a number is defined in one place.
std::optional<qint64> wholeNumber(const QString& text) { return SmartEvaluator::parseWholeNumber(text); }

std::optional<double> decimalNumber(const QString& text) { return SmartEvaluator::parseDecimalNumber(text); }

bool isComplete(const SmartRule& rule, const QSet<QString>& validPlaylistIDs)
{
    using namespace SmartSubMode;
    const QString v = rule.value.trimmed();
    // Text that is not a whole number gives false, just like a number below the limit.
    const auto wholeAtLeast = [&](qint64 lowest) {
        const auto n = wholeNumber(v);
        return n && *n >= lowest;
    };
    switch (rule.type) {
    case RuleType::artist:
    case RuleType::genre: return !emojiText::splitCommaList(v).isEmpty();
    // Decimals are accepted, so "0.5" is complete, while "0" is not.
    case RuleType::durationLessThan: {
        const auto minutes = decimalNumber(v);
        return minutes && *minutes > 0;
    }
    // Zero is a usable threshold for play and skip counts, but the day counts below start at 1.
    case RuleType::mostPlayed: return wholeAtLeast(0);
    case RuleType::recentlyAdded: return wholeAtLeast(1);
    // The sub-mode never uses no number, so it is tested first and the value may then hold
    // anything.
    case RuleType::notPlayedInDays: return rule.subMode == never || wholeAtLeast(1);
    case RuleType::yearIs: {
        const auto year = wholeNumber(v);
        return year && *year >= 1 && *year <= 9999;
    }
    case RuleType::ratingAtLeast: {
        // A rule for unrated tracks needs no star count; the other sub-modes need 1 to 5.
        if (rule.subMode == unrated)
            return true;
        const auto stars = wholeNumber(v);
        return stars && *stars >= 1 && *stars <= 5;
    }
    case RuleType::mostSkipped: return rule.subMode == never || wholeAtLeast(0);
    case RuleType::inPlaylist: {
        if (rule.subMode == none)
            return true;
        const QStringList pieces = emojiText::splitCommaList(v);
        // One playlist that still exists is enough; ids of vanished ones do not make the rule
        // incomplete. The comparison is by text, so the set must spell its ids as the value does.
        return std::any_of(pieces.cbegin(), pieces.cend(),
                           [&](const QString& piece) { return validPlaylistIDs.contains(piece); });
    }
    default: return false;  // never offered
    }
}

QString normalisedValue(RuleType type, const QString& typed)
{
    switch (type) {
    case RuleType::artist:
    // Splitting and joining again gives the list one uniform separator, whatever spacing was
    // typed.
    case RuleType::genre: return emojiText::splitCommaList(typed).join(QStringLiteral(", "));
    // Accepts a decimal comma: " 3,5 " becomes "3.5".
    case RuleType::durationLessThan: return typed.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    default: return typed.trimmed();
    }
}

}  // namespace sondrel::smartRuleKinds
