#pragma once

// How the track editor's fields turn values into text and text back into values.

#include <QString>

#include <optional>

namespace sondrel::trackedit {

// The text without spaces and tabs at both ends (line breaks stay).
QString trimmedField(const QString& text);

// "m:ss" of the whole seconds (truncated toward zero), minutes not wrapped at an hour: 83.9 → "1:23",
// 3725 → "62:05". A negative value gets a leading "-" ("-0:05"); values beyond the 64-bit range are
// clamped to it; a value that is not a number or is infinite gives "0:00".
QString formatTime(double seconds);

// "m:ss" (each piece a plain decimal number, the result minutes × 60 + seconds) or a plain number;
// nothing for any other text. Numbers are in the C locale: optional sign, digits with an optional "."
// fraction and an optional exponent, no blanks. Results beyond the range of a double count as
// nothing.
std::optional<double> parseTime(const QString& text);

// The trimmed text as a whole decimal number with an optional sign, within the 64-bit range; nothing
// for anything else, the empty text included.
std::optional<qint64> parseWholeNumber(const QString& text);

}  // namespace sondrel::trackedit
