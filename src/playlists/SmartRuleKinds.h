#pragma once

// The ten kinds of criterion the smart-playlist editor offers, how a stored rule of any of the 19
// stored kinds is shown among them, the defaults of a newly chosen kind, when a rule is complete and
// how a typed value is stored.

#include "library/SmartPlaylist.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace sondrel {

struct SmartRuleChoice {
    QString value;  // the sub-mode text (or "0"/"1" for the negation of names)
    QString title;  // localised
};

struct SmartRuleKind {
    RuleType type;
    QString title;                   // RuleTypes::categoryLabel
    QString symbol;                  // the menu icon
    QList<SmartRuleChoice> subModes;  // in the order offered; empty: none
    QString defaultValue;
    QString defaultSubMode;
};

namespace smartRuleKinds {

// The offered kinds, in menu order (artist, genre, duration, plays, added, not played, year, rating,
// skips, playlist).
const QList<SmartRuleKind>& all();
// Position of a kind among the offered ones; nothing for the kinds never offered.
std::optional<int> indexOf(RuleType type);
const SmartRuleKind& kind(RuleType type);  // an offered kind (artist for the others)
// "ES" (value "0") and "NO ES" (value "1") of artist and genre rows.
const QList<SmartRuleChoice>& negationChoices();

// The rule as the editor shows it: one of the offered kinds with its sub-mode; id and value kept.
SmartRule canonicalRule(const SmartRule& stored);
// A new rule of an offered kind with its default value and sub-mode, not negated.
SmartRule defaultRule(RuleType type);

// Whether the rule's value is complete for its kind. `validPlaylistIDs`: UUID texts a playlist rule
// may name.
bool isComplete(const SmartRule& rule, const QSet<QString>& validPlaylistIDs);
// What a typed text is stored as: names joined by ", " for artist and genre, the trimmed text with a
// decimal comma turned into a point for durations, the trimmed text otherwise.
QString normalisedValue(RuleType type, const QString& typed);

// Whole numbers: an optional sign and digits only, within the 64-bit range.
std::optional<qint64> wholeNumber(const QString& text);
// Decimal numbers with a point.
std::optional<double> decimalNumber(const QString& text);

}  // namespace smartRuleKinds
}  // namespace sondrel
