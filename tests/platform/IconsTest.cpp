/*
 * Checks that symbol names lead to drawings and that those drawings come out as usable images. The
 * first tests walk the symbol table and its lookups, and the later ones render through Icons and
 * look at the resulting images, icons and button properties. Rendered images are judged by
 * counting their nearly opaque pixels and comparing colours with the requested tint, so no
 * reference pictures are needed.
 */
#include "platform/Symbols.h"
#include "platform/widgets/Icons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QSet>

using namespace sondrel;

namespace {
// Pixels with some ink, and whether every inked pixel has the tint's colour.
struct Ink {
    int pixels = 0;
    bool allTinted = true;
};
// Pixels with alpha below 200 are skipped, which leaves out faint edges. ARGB32 is not
// premultiplied, so channels compare directly with the tint, within 2 for rounding. An image
// without ink keeps `allTinted` true, so check `pixels` as well.
Ink inkOf(const QImage& image, const QColor& tint)
{
    Ink ink;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QColor c = QColor::fromRgba(argb.pixel(x, y));
            if (c.alpha() < 200)
                continue;
            ++ink.pixels;
            if (std::abs(c.red() - tint.red()) > 2 || std::abs(c.green() - tint.green()) > 2
                || std::abs(c.blue() - tint.blue()) > 2)
                ink.allTinted = false;
        }
    return ink;
}
}  // namespace

TEST(Symbols, EveryTableEntryHasEveryBundledDrawingAndNamesAreUnique)
{
    QSet<QString> names;
    for (const SymbolEntry& entry : symbols::table()) {
        EXPECT_FALSE(names.contains(entry.name)) << entry.name.toStdString();
        names.insert(entry.name);
        for (SymbolStyle style : symbols::bundledStyles(entry))
            EXPECT_TRUE(QFile::exists(symbols::resourcePath(entry, style)))
                << entry.name.toStdString() << " " << symbols::resourcePath(entry, style).toStdString();
        EXPECT_FALSE(Icons::symbol(entry.name, 20).isNull()) << entry.name.toStdString();
    }
    // The loop above would pass on an empty table; this lower bound catches that.
    EXPECT_GE(names.size(), 150);
}

TEST(Symbols, WeightsPickTheDrawing)
{
    const auto note = symbols::lookup(QStringLiteral("music.note"));
    ASSERT_TRUE(note);
    EXPECT_EQ(symbols::styleFor(*note, SymbolWeight::ultraLight), SymbolStyle::light);
    EXPECT_EQ(symbols::styleFor(*note, SymbolWeight::medium), SymbolStyle::regular);
    EXPECT_EQ(symbols::styleFor(*note, SymbolWeight::semibold), SymbolStyle::bold);
    const auto star = symbols::lookup(QStringLiteral("star.fill"));
    ASSERT_TRUE(star);
    // A filled symbol keeps its fill drawing even when a light weight is asked for.
    EXPECT_EQ(symbols::styleFor(*star, SymbolWeight::light), SymbolStyle::fill);
    EXPECT_FALSE(symbols::lookup(QStringLiteral("no.such.symbol")));
}

TEST(Icons, UnknownNameGivesNoImage)
{
    EXPECT_TRUE(Icons::symbol(QStringLiteral("no.such.symbol"), 20).isNull());
    EXPECT_TRUE(Icons::symbol(QString(), 20).isNull());
    EXPECT_TRUE(Icons::icon(QStringLiteral("no.such.symbol"), 20).isNull());
    EXPECT_TRUE(Icons::symbol(QStringLiteral("music.note"), 0).isNull());
}

TEST(Icons, ImagesAreTintedSizedAndBolderForHeavierWeights)
{
    const QColor tint(200, 30, 40);
    const QImage regular = Icons::symbol(QStringLiteral("music.note"), 40, SymbolWeight::regular, tint);
    ASSERT_FALSE(regular.isNull());
    EXPECT_EQ(regular.size(), QSize(40, 40));
    const Ink regularInk = inkOf(regular, tint);
    EXPECT_GT(regularInk.pixels, 40);
    EXPECT_TRUE(regularInk.allTinted);
    // Size and tint match the regular image, so a higher count can come only from the weight.
    const Ink boldInk = inkOf(Icons::symbol(QStringLiteral("music.note"), 40, SymbolWeight::bold, tint), tint);
    EXPECT_GT(boldInk.pixels, regularInk.pixels);
    // A ratio of 2.0 doubles the pixels, 40 to 80, and the image carries the ratio.
    const QImage sharp = Icons::symbol(QStringLiteral("music.note"), 40, SymbolWeight::regular, tint, 2.0);
    EXPECT_EQ(sharp.size(), QSize(80, 80));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

TEST(Icons, WidgetsKeepTheSymbolName)
{
    QPushButton button;
    Icons::apply(&button, QStringLiteral("shuffle"), 20);
    EXPECT_EQ(button.property("symbol").toString(), QStringLiteral("shuffle"));
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_EQ(button.iconSize(), QSize(20, 20));
    // The unknown name is still stored on the button, while the earlier icon is cleared.
    Icons::apply(&button, QStringLiteral("no.such.symbol"), 20);
    EXPECT_EQ(button.property("symbol").toString(), QStringLiteral("no.such.symbol"));
    EXPECT_TRUE(button.icon().isNull());
}
