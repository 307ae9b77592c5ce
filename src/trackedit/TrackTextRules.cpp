/*
 * Holds the rules for reading and writing the editor's text fields: trimming, times and whole
 * numbers. Numbers are checked character by character before std::from_chars converts them, so the
 * accepted forms are fixed here and do not depend on the locale. Text that breaks a rule or
 * overflows gives nothing instead of a partial value.
 */
#include "trackedit/TrackTextRules.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace sondrel::trackedit {

namespace {

// Line breaks and other Unicode spaces are not blanks here and stay in the text.
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits with an optional fraction (at least one digit in all), optional exponent.
bool isPlainNumber(const std::string& text)
{
    // Accepts "5.", ".5" and "-1e3"; refuses "inf", "nan", hexadecimal and surrounding blanks,
    // since every character must be consumed by the end.
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return i == text.size();
}

std::optional<double> parseNumber(const QString& piece)
{
    const std::string text = piece.toStdString();
    if (!isPlainNumber(text))
        return std::nullopt;
    // The sign is taken off and put back at the end because from_chars does not accept "+".
    // Reading the first character is fine: the check above guarantees a digit.
    const bool negative = text.front() == '-';
    const size_t start = (text.front() == '+' || text.front() == '-') ? 1 : 0;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (end != text.data() + text.size())
        return std::nullopt;
    // Beyond the range of a double (either way) is no usable time.
    if (error != std::errc())
        return std::nullopt;
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

QString trimmedField(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The fraction is cut toward zero and minutes are not carried into hours: 83.5 gives "1:23" and
// 3725 gives "62:05".
QString formatTime(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    const double whole = std::trunc(seconds);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Caps huge values before the cast, because converting a double beyond the integer's range is
    // undefined.
    const std::uint64_t magnitude = std::fabs(whole) >= kLimit ? std::uint64_t(std::numeric_limits<std::int64_t>::max())
                                                               : std::uint64_t(std::fabs(whole));
    const QString text = QString::asprintf("%llu:%02llu", (unsigned long long)(magnitude / 60),
                                           (unsigned long long)(magnitude % 60));
    // -0.5 is cut to negative zero, which is not below 0, so it shows as "0:00" without a sign.
    return whole < 0 ? QLatin1Char('-') + text : text;
}

// Takes "1:23" as 83 and a bare "83.5" as seconds. Seconds may exceed 59: "1:90" is 150. Blanks
// are refused, so callers trim first.
std::optional<double> parseTime(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char(':'));
    if (pieces.size() == 2) {
        const std::optional<double> minutes = parseNumber(pieces[0]);
        const std::optional<double> seconds = parseNumber(pieces[1]);
        if (minutes && seconds) {
            const double value = *minutes * 60 + *seconds;
            // Two finite parts can still overflow together, as with 1e308 minutes.
            if (std::isfinite(value))
                return value;
            return std::nullopt;
        }
    }
    // Text with a colon that gets here, such as "1:2:3", fails as well, since a colon is no part
    // of a number.
    return parseNumber(text);
}

std::optional<qint64> parseWholeNumber(const QString& text)
{
    const std::string digits = trimmedField(text).toStdString();
    if (digits.empty())
        return std::nullopt;
    size_t start = 0;
    if (digits.front() == '+' || digits.front() == '-')
        start = 1;
    // A sign alone is no number.
    if (start == digits.size())
        return std::nullopt;
    for (size_t i = start; i < digits.size(); ++i) {
        if (!isDigit(digits[i]))
            return std::nullopt;
    }
    // from_chars takes a leading "-" but not "+".
    const size_t from = digits.front() == '+' ? 1 : 0;
    qint64 value = 0;
    const auto [end, error] = std::from_chars(digits.data() + from, digits.data() + digits.size(), value);
    // Digits beyond the 64-bit range end here: 9223372036854775808 gives nothing, while the same
    // digits with "-" still fit.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

}  // namespace sondrel::trackedit
