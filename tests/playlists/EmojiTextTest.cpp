/*
 * Pins down three text helpers: emoji detection with a separate threshold for each editor, taking
 * the last visible character, and splitting a comma-separated list. They are independent of each
 * other and are called here with plain strings.
 */
#include "playlists/EmojiText.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace sondrel;

// The smart picker takes © and ® (Emoji property, at or above U+0080); the playlist editor does not
// (it needs U+0100 or above). Digits, "#" and "*" carry the property but count for neither.
TEST(EmojiText, TheTwoEditorsThresholds)
{
    struct Case {
        const char* text;
        bool smart;
        bool playlist;
    };
    // é lies above U+0080 and ★ above U+0100, yet both fail: the code point must also carry the
    // Emoji property. © is U+00A9, between the two thresholds, so the editors disagree on it.
    const Case cases[] = {
        {"©", true, false}, {"®", true, false}, {"#", false, false}, {"7", false, false}, {"*", false, false},
        {"a", false, false}, {"é", false, false}, {"😀", true, true}, {"🎸", true, true}, {"🇦🇷", true, true},
        {"★", false, false}, {"❤️", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(emojiText::containsEmojiScalar(QString::fromUtf8(c.text)), c.smart) << c.text;
        EXPECT_EQ(emojiText::isPlaylistEmoji(QString::fromUtf8(c.text)), c.playlist) << c.text;
    }
}

TEST(EmojiText, LastCharacterIsAWholeGraphemeCluster)
{
    EXPECT_EQ(emojiText::lastCharacter(QString()), std::nullopt);
    // A flag is two code points, and the family is several joined by zero-width joiners; cutting
    // at a code point would return a fragment. The last row shows that a combining accent stays
    // with its letter.
    const char* cases[][2] = {
        {"ab🎸", "🎸"},
        {"x🇦🇷", "🇦🇷"},
        {"😀👨‍👩‍👧‍👦", "👨‍👩‍👧‍👦"},
        {"👍🏽", "👍🏽"},
        {"🎧a", "a"},
        {"e\u0301", "e\u0301"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(emojiText::lastCharacter(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];
}

TEST(EmojiText, SplitCommaListTrimsSpacesAndTabsOnly)
{
    EXPECT_EQ(emojiText::splitCommaList(QStringLiteral("a,,b, ,c")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(emojiText::splitCommaList(QStringLiteral("\tRock , Jazz\t")),
              (QStringList{QStringLiteral("Rock"), QStringLiteral("Jazz")}));
    // A newline is not trimmed, so it stays part of the item; items left empty after trimming are
    // dropped.
    EXPECT_EQ(emojiText::splitCommaList(QStringLiteral("a\n,b")), (QStringList{QStringLiteral("a\n"), QStringLiteral("b")}));
    EXPECT_TRUE(emojiText::splitCommaList(QStringLiteral(" , ,")).isEmpty());
}
