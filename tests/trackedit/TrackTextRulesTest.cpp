/*
 * Tests the text rules behind the editor's fields: seconds to text and back, whole numbers,
 * trimming, and the search address built from a track. The first three tests run tables of inputs
 * and results, where nullopt marks a text that must be refused. The last one compares a complete
 * encoded address.
 */
#include "trackedit/TrackTextRules.h"
#include "trackedit/TriviaSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sondrel;
using namespace sondrel::trackedit;

TEST(TrackTextRules, FormatTime)
{
    // The fraction is cut, not rounded, and minutes don't turn into hours: 3725 is 62 × 60 + 5.
    // Huge values stop at the 64-bit maximum, 9223372036854775807 = 153722867280912930 × 60 + 7,
    // and values that are not finite give 0:00.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {83.9, "1:23"},
        {83.5, "1:23"},
        {5, "0:05"},
        {0, "0:00"},
        {3725, "62:05"},
        {59.999, "0:59"},
        {-5, "-0:05"},
        {-83.9, "-1:23"},
        {1e300, "153722867280912930:07"},
        {-1e300, "-153722867280912930:07"},
        {std::nan(""), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {-std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTime(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(TrackTextRules, ParseTime)
{
    // The result is minutes × 60 plus seconds, and the seconds may pass 59: 1:75 is 60 + 75 = 135.
    // A minus sign applies to the minutes alone, so -1:30 is -60 + 30 = -30. Spaces are refused,
    // which leaves trimming to the caller.
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"1:23", 83},
        {"83", 83},
        {"0:01", 1},
        {"1:23.5", 83.5},
        {"1:75", 135},
        {"-1:30", -30},
        {"+2", 2},
        {"1e2", 100},
        {".5", 0.5},
        {"5.", 5},
        {"1:2:3", std::nullopt},
        {"1:", std::nullopt},
        {":5", std::nullopt},
        {"1,5", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"abc", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"infinity", std::nullopt},
        {"0x10", std::nullopt},
        {"1e", std::nullopt},
        {"1e999", std::nullopt},
        {"1e308:0", std::nullopt},  // minutes × 60 beyond a double
        {"-", std::nullopt},
        {".", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseTime(QString::fromUtf8(c.text)), c.seconds) << c.text;
}

TEST(TrackTextRules, WholeNumbersAndTrimming)
{
    // Unlike parseTime, this one drops spaces and tabs at the ends itself. One past either end of
    // the qint64 range must not wrap around; the table tries it at the upper end.
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        {"2024", 2024},
        {"  2024\t", 2024},
        {"+7", 7},
        {"-3", -3},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"abc", std::nullopt},
        {"2024.0", std::nullopt},
        {"20 24", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1e3", std::nullopt},
        {"\n5", std::nullopt},  // line breaks are not trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseWholeNumber(QString::fromUtf8(c.text)), c.value) << c.text;
    EXPECT_EQ(trimmedField(QStringLiteral(" \t a b \t")), QStringLiteral("a b"));
    EXPECT_EQ(trimmedField(QStringLiteral("\na\n")), QStringLiteral("\na\n"));
}

TEST(TriviaSearch, QueryIsOneEncodedValue)
{
    Track track;
    // Left bare, &, +, = or # would split the query value, end it or change its meaning. The empty
    // album still leaves its separator, hence the two %20 before the last word.
    track.title = QStringLiteral("Mañana & tarde");
    track.artist = QStringLiteral("A+B=C #1");
    track.album = QString();
    const auto url = triviaSearchURL(track, QStringLiteral("buscador.example"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              QStringLiteral("https://buscador.example/search?q=Ma%C3%B1ana%20%26%20tarde%20A%2BB%3DC%20%231%20%20curiosidades"));
    EXPECT_FALSE(triviaSearchURL(track, QStringLiteral("mal host/../")).has_value());
}
