/*
 * Checks the catalogue of playlist symbols and colours, and the badge and tile widgets that show
 * them. The catalogue tests cover its contents, the random picks and the rules that choose between
 * symbol and text and between a dark and a light glyph. The widget tests configure a badge or tile
 * and read back the symbol, text, tint and sizes it reports; one also grabs a badge and reads a
 * pixel.
 */
#include "playlists/PlaylistCatalogue.h"
#include "platform/Random.h"
#include "platform/Symbols.h"
#include "platform/widgets/Icons.h"
#include "settings/ThemeColors.h"
#include "views/playlists/PlaylistBadgeView.h"
#include "views/playlists/PlaylistTileView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QSet>

using namespace sondrel;
namespace cat = sondrel::playlistCatalogue;

TEST(PlaylistCatalogue, SeventyOneEntriesAndEveryNamedOneDraws)
{
    const auto& symbols = cat::symbols();
    // Stops the test if the count is wrong, since the fixed indexes up to 70 would then be out of
    // range.
    ASSERT_EQ(symbols.size(), 71);
    EXPECT_EQ(symbols[0], QString());
    EXPECT_EQ(symbols[1], QStringLiteral("music.note.list"));
    EXPECT_EQ(symbols[70], QStringLiteral("infinity"));
    // A set drops duplicates, so a size of 71 means that no symbol is listed twice.
    EXPECT_EQ(QSet<QString>(symbols.begin(), symbols.end()).size(), 71);
    // Starts at 1 because entry 0 is the empty string, which names no symbol to draw.
    for (qsizetype i = 1; i < symbols.size(); ++i) {
        EXPECT_TRUE(symbols::contains(symbols[i])) << symbols[i].toStdString();
        EXPECT_FALSE(Icons::symbol(symbols[i], 20, SymbolWeight::medium).isNull()) << symbols[i].toStdString();
    }
    // The placeholder names used around the catalogue draw too.
    for (const char* name : {"nosign", "checkmark", "music.note.list"})
        EXPECT_FALSE(Icons::symbol(QString::fromLatin1(name), 15).isNull()) << name;
    ASSERT_EQ(cat::palette().size(), 18);
    EXPECT_EQ(cat::palette()[11].name, QStringLiteral("Blanco"));
    EXPECT_EQ(cat::palette()[11].hex, QStringLiteral("#F9FAFB"));
}

TEST(PlaylistCatalogue, RandomPicksAreNeverEmptyAndCoverTheChoices)
{
    // A fixed seed makes the draws repeatable, so the count limits below cannot fail by chance
    // from one run to the next.
    Random::seedForTesting(7);
    QHash<QString, int> counts;
    for (int i = 0; i < 7000; ++i)
        ++counts[cat::randomSymbol()];
    EXPECT_FALSE(counts.contains(QString()));
    // 70 is the 71 entries less the empty one, which must never be picked.
    EXPECT_EQ(counts.size(), 70);
    for (auto it = counts.begin(); it != counts.end(); ++it)
        EXPECT_GT(it.value(), 50) << it.key().toStdString();  // about 100 each
    QSet<QString> colors;
    // 1000 draws over 18 colours is about 55 each, enough for every colour to turn up.
    for (int i = 0; i < 1000; ++i)
        colors.insert(cat::randomColorHex());
    EXPECT_EQ(colors.size(), 18);
    // Ends the fixed sequence so that later tests in the same process do not draw from it.
    Random::reseedFromSystem();
}

TEST(PlaylistCatalogue, NonAsciiTextIsShownAsText)
{
    EXPECT_FALSE(cat::hasNonASCIIScalar(QStringLiteral("music.note")));
    EXPECT_FALSE(cat::hasNonASCIIScalar(QStringLiteral("#")));
    EXPECT_TRUE(cat::hasNonASCIIScalar(QStringLiteral("★")));
    EXPECT_TRUE(cat::hasNonASCIIScalar(QStringLiteral("é")));
    EXPECT_TRUE(cat::hasNonASCIIScalar(QStringLiteral("🇦🇷")));
    EXPECT_TRUE(cat::hasNonASCIIScalar(QStringLiteral("👩‍👩‍👧")));
    // The limit lies between 0x7F, the last ASCII code, and 0x80.
    EXPECT_TRUE(cat::hasNonASCIIScalar(QString(QChar(0x80))));
    EXPECT_FALSE(cat::hasNonASCIIScalar(QString(QChar(0x7F))));
}

TEST(PlaylistBadge, GlyphIsDarkOnLightColoursOnly)
{
    // Gathers names over the whole palette and compares them as a set, so a new light colour must
    // be added here, whatever its position.
    QSet<QString> dark;
    for (const PaletteColor& color : cat::palette())
        if (cat::glyphColorOn(hexColor(color.hex)) == QColor(Qt::black))
            dark.insert(color.name);
    EXPECT_EQ(dark, (QSet<QString>{QStringLiteral("Amarillo"), QStringLiteral("Blanco"), QStringLiteral("Amarillo puro")}));
    // Luminance exactly 0.6 is not light: 0.299·r with r = 0.6/0.299 is out of range, so use grey 153.
    EXPECT_EQ(cat::glyphColorOn(QColor(153, 153, 153)), QColor(Qt::white));  // 0.6
    // One step up, 154 / 255 is about 0.604, just over the limit, so the glyph turns black.
    EXPECT_EQ(cat::glyphColorOn(QColor(154, 154, 154)), QColor(Qt::black));
}

TEST(PlaylistBadge, ShowsSymbolEmojiOrNothing)
{
    PlaylistBadgeView badge(72);
    EXPECT_EQ(badge.size(), QSize(72, 72));
    // The measures scale with the side: the corner is 0.22 of it, the emoji 0.5 and the glyph
    // 0.42. For 72 that gives 15.84, 36 and 30.24; for 48 the corner is 10.56 and the glyph 20.16.
    EXPECT_NEAR(badge.cornerRadius(), 15.84, 1e-9);
    EXPECT_NEAR(badge.emojiPixelSize(), 36, 1e-9);
    EXPECT_NEAR(badge.glyphPointSize(), 30.24, 1e-9);
    PlaylistBadgeView small(48);
    EXPECT_NEAR(small.cornerRadius(), 10.56, 1e-9);
    EXPECT_NEAR(small.glyphPointSize(), 20.16, 1e-9);

    badge.configure(QString(), hexColor(QStringLiteral("#5E81F4")));
    EXPECT_TRUE(badge.glyphSymbol().isEmpty());
    EXPECT_TRUE(badge.emojiText().isEmpty());
    const QImage plain = badge.grab().toImage();
    // With no symbol the centre of the badge shows the bare background colour; the mask drops the
    // alpha byte before comparing.
    EXPECT_EQ(plain.pixel(36, 36) & 0xFFFFFF, 0x5E81F4u);

    badge.configure(QStringLiteral("heart.fill"), hexColor(QStringLiteral("#F9FAFB")));
    EXPECT_EQ(badge.glyphSymbol(), QStringLiteral("heart.fill"));
    EXPECT_EQ(badge.property("symbol").toString(), QStringLiteral("heart.fill"));
    EXPECT_EQ(badge.glyphTint(), QColor(Qt::black));
    badge.configure(QStringLiteral("heart.fill"), hexColor(QStringLiteral("#1F2937")));
    EXPECT_EQ(badge.glyphTint(), QColor(Qt::white));

    // Both names are plain ASCII, so they count as symbol names rather than text, and an unknown
    // one falls back to the list symbol.
    for (const char* unknown : {"no.such.symbol", "#"}) {
        badge.configure(QString::fromLatin1(unknown), hexColor(QStringLiteral("#5E81F4")));
        EXPECT_EQ(badge.glyphSymbol(), QStringLiteral("music.note.list")) << unknown;
    }

    // Non-ASCII text is shown whole, both emoji here, and the symbol left from the previous
    // configure must be gone.
    badge.configure(QStringLiteral("🎸🔥"), hexColor(QStringLiteral("#5E81F4")));
    EXPECT_EQ(badge.emojiText(), QStringLiteral("🎸🔥"));
    EXPECT_TRUE(badge.glyphSymbol().isEmpty());
}

TEST(PlaylistTile, ColourAndSymbolTilesFollowTheSelection)
{
    using Tile = PlaylistTileView;
    Tile white({Tile::KindCase::color, QStringLiteral("#F9FAFB")}, QStringLiteral("Blanco"), 28);
    // Half of 28, so a colour tile is a full circle, while the symbol tiles below have a corner of
    // 8.
    EXPECT_DOUBLE_EQ(white.cornerRadius(), 14);
    EXPECT_EQ(white.toolTip(), QStringLiteral("Blanco"));
    // The first argument says whether the tile is selected and the second is the chosen colour. A
    // selected colour tile shows a checkmark, tinted to stand out on the tile's own colour.
    white.updateTile(true, QStringLiteral("#F9FAFB"));
    EXPECT_EQ(white.glyphSymbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(white.glyphTint(), QColor(Qt::black));
    white.updateTile(false, QStringLiteral("#F9FAFB"));
    EXPECT_TRUE(white.glyphSymbol().isEmpty());
    Tile black({Tile::KindCase::color, QStringLiteral("#1F2937")}, QStringLiteral("Negro"), 28);
    black.updateTile(true, QStringLiteral("#1F2937"));
    EXPECT_EQ(black.glyphTint(), QColor(Qt::white));

    Tile none({Tile::KindCase::symbol, QString()}, QString(), 34);
    Tile star({Tile::KindCase::symbol, QStringLiteral("star.fill")}, QString(), 34);
    Tile unknown({Tile::KindCase::symbol, QStringLiteral("no.such.symbol")}, QString(), 34);
    EXPECT_DOUBLE_EQ(star.cornerRadius(), 8);
    none.updateTile(false, QStringLiteral("#5E81F4"));
    star.updateTile(false, QStringLiteral("#5E81F4"));
    unknown.updateTile(false, QStringLiteral("#5E81F4"));
    // The tile without a symbol still draws a sign, at half opacity, so that it can be seen and
    // picked; an unselected symbol is drawn at 0.9.
    EXPECT_EQ(none.glyphSymbol(), QStringLiteral("nosign"));
    EXPECT_NEAR(none.glyphTint().alphaF(), 0.5, 0.01);
    EXPECT_NEAR(star.glyphTint().alphaF(), 0.9, 0.01);
    EXPECT_TRUE(unknown.glyphSymbol().isEmpty());  // no fallback in tiles
    // A selected symbol tile takes the chosen colour as its background, and on this light yellow
    // the glyph has to be black.
    star.updateTile(true, QStringLiteral("#FFFF00"));
    EXPECT_EQ(star.backgroundColor(), hexColor(QStringLiteral("#FFFF00")));
    EXPECT_EQ(star.glyphTint(), QColor(Qt::black));

    int clicks = 0;
    star.onClick = [&] { ++clicks; };
    // Only a press is sent, with no release, so a handler that waited for the release would leave
    // the count at 0.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&star, &press);
    EXPECT_EQ(clicks, 1);  // on the press
}
