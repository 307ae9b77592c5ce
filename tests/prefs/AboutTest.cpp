/*
 * Checks the about window from its shield generator up to its widgets. A seed determines a
 * ShieldDesign, which is drawn into an image and probed at single pixels. The controller keeps the
 * seed, the member date and the user name in the defaults and steps through the quotations, and
 * the view tests click and type, then read both the widgets and the defaults. The controller
 * stores its values at different moments, so the order of calls and checks matters.
 */
#include "PrefsFixtures.h"

#include "prefs/AboutViewController.h"
#include "shell/FeedbackMail.h"
#include "settings/ThemeColors.h"
#include "prefs/ShieldDesign.h"
#include "prefs/ShieldRandom.h"
#include "prefs/widgets/AboutPageDotsView.h"
#include "prefs/widgets/AboutShieldView.h"
#include "prefs/widgets/AboutView.h"
#include "shell/ShellStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <array>
#include <cmath>
#include <limits>

using namespace sondrel;
using namespace sondrel::test;

namespace {

using AboutTest = PrefsTest;

// Draws a design without a widget. The image is cleared first because a new QImage holds undefined
// pixels, and a test expects an alpha of 0 outside the shield.
QImage render(const ShieldDesign& design)
{
    QImage image(ShieldDesign::kViewSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    design.draw(painter);
    return image;
}

// The first seed from 1 on whose shield has the pattern.
std::int64_t seedWithPattern(int pattern)
{
    // Seeds are tried in rising order, so each run finds the same one.
    for (std::int64_t seed = 1; seed < 10000; ++seed)
        if (ShieldDesign::fromSeed(seed).pattern == pattern)
            return seed;
    // 0 stands for no match below 10000. As 0 also draws a shield, the band test asserts the
    // pattern it got.
    return 0;
}

// Each colour channel may differ by 2, which leaves room for rounding while painting: 200 matches
// 202 but not 203. Alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

TEST(ShieldGenerator, DrawsFromTheSeedsMagnitudePlusOne)
{
    // The exact first draws pin the sequence itself. A change to the generator would give stored
    // seeds a different shield.
    ShieldRandom zero(0);
    EXPECT_NEAR(zero.next(), 0.4232091708108783, 1e-15);
    ShieldRandom one(1);
    EXPECT_NEAR(one.next(), 0.7682096865028143, 1e-15);
    EXPECT_NE(ShieldDesign::fromSeed(0), ShieldDesign::fromSeed(1));
    // The sign is dropped before the one is added, so -42 and 42 both start from state 43.
    for (std::int64_t seed : {std::int64_t(1), std::int64_t(42), std::int64_t(999999)})
        EXPECT_EQ(ShieldDesign::fromSeed(-seed), ShieldDesign::fromSeed(seed)) << seed;

    // Every stored integer draws a shield, the extremes included, without overflow.
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // The magnitude of the lowest value, 2^63, does not fit a signed 64-bit integer, so the sum
    // has to be made unsigned and gives 2^63 + 1. The highest value is 2^63 - 1, which gives 2^63
    // with or without its sign.
    EXPECT_EQ(ShieldRandom(lowest).state(), (std::uint64_t(1) << 63) + 1);
    EXPECT_EQ(ShieldRandom(highest).state(), std::uint64_t(1) << 63);
    EXPECT_EQ(ShieldRandom(-highest).state(), std::uint64_t(1) << 63);
    for (std::int64_t seed : {lowest, highest, -highest}) {
        const ShieldDesign design = ShieldDesign::fromSeed(seed);
        EXPECT_GE(design.pattern, 0);
        EXPECT_LE(design.pattern, 9);
        EXPECT_TRUE(design.base.isValid());
        EXPECT_EQ(ShieldDesign::fromSeed(seed), design);  // the same every time
    }
    EXPECT_NE(ShieldDesign::fromSeed(lowest), ShieldDesign::fromSeed(highest));

    // The seeds the window hands out cover every pattern.
    std::array<int, 10> seen{};
    // Every seventh seed makes 142857 designs. The pattern indexes the array directly, so it has
    // to stay within 0 to 9.
    for (std::int64_t seed = 1; seed <= 999999; seed += 7)
        ++seen[ShieldDesign::fromSeed(seed).pattern];
    for (int count : seen)
        EXPECT_GT(count, 0);
}

TEST(ShieldGenerator, PatternColoursLandWhereThePatternSays)
{
    // Vertical band: the first charge down the middle, the base colour at the sides.
    const ShieldDesign band = ShieldDesign::fromSeed(seedWithPattern(1));
    ASSERT_EQ(band.pattern, 1);
    QImage image = render(band);
    // The probes add a margin of 12 to a point on the shield. The view is 144 wide, which leaves
    // 120, so x = 60 is the middle of the band and x = 20 lies to its left.
    EXPECT_TRUE(near(image.pixelColor(12 + 60, 12 + 30), band.firstCharge)) << image.pixelColor(72, 42).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(12 + 20, 12 + 30), band.base));
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);  // outside the shield and its shadow

    // Quarters: the second charge in the lower right quarter.
    const ShieldDesign quarters = ShieldDesign::fromSeed(seedWithPattern(5));
    image = render(quarters);
    EXPECT_TRUE(near(image.pixelColor(12 + 30, 12 + 30), quarters.firstCharge));
    EXPECT_TRUE(near(image.pixelColor(12 + 90, 12 + 90), quarters.secondCharge));
    EXPECT_TRUE(near(image.pixelColor(12 + 90, 12 + 30), quarters.base));

    // The widget paints the same design.
    AboutShieldView view(seedWithPattern(1));
    EXPECT_EQ(view.size(), QSize(144, 162));
    // The same pixel as in the image above, so the widget must neither shift nor scale the design.
    EXPECT_TRUE(near(view.grab().toImage().pixelColor(72, 42), band.firstCharge));
}

TEST_F(AboutTest, FirstCreationStoresASeedAndTheMemberDateWhenShown)
{
    // A fixed clock makes the month in the member line predictable. It is set before the
    // controller exists, and the last line of the test hands in an empty function to end it.
    Clock::setForTesting([] { return Date::fromQDateTime(QDateTime(QDate(2026, 12, 14), QTime(12, 0))); });
    AboutViewController about;
    // Read before any method is called, so it has to be the constructor that stored the seed.
    const auto seed = defaults().integerValue("shieldSeedInt");
    ASSERT_TRUE(seed);
    EXPECT_GE(*seed, 1);
    EXPECT_LE(*seed, 999999);
    EXPECT_EQ(about.shieldSeed(), *seed);
    // Must stand before memberLine, because the date is stored when the line is first asked for
    // and not on construction.
    EXPECT_FALSE(defaults().contains("memberSinceDate"));
    EXPECT_EQ(about.memberLine(), "Miembro desde diciembre de 2026");
    EXPECT_TRUE(defaults().dateValue("memberSinceDate").has_value());
    EXPECT_FALSE(defaults().contains("userName"));
    EXPECT_EQ(AboutViewController::memberLine(Date::fromQDateTime(QDateTime(QDate(2025, 3, 2), QTime(12, 0)))),
              "Miembro desde marzo de 2025");

    about.reloadShield();
    // The new seed has to reach the defaults as well as the controller. It is not compared with
    // the old one, since the same number could come up again.
    EXPECT_EQ(*defaults().integerValue("shieldSeedInt"), about.shieldSeed());
    about.commitName("  Ana  ");
    EXPECT_EQ(*defaults().stringValue("userName"), "  Ana  ");
    Clock::setForTesting({});
}

TEST_F(AboutTest, StoredValuesAreKeptOrReplacedByKind)
{
    // A stored integer is kept even outside the 1 to 999999 of new seeds.
    defaults().set("shieldSeedInt", qint64(std::numeric_limits<qint64>::min()));
    EXPECT_EQ(AboutViewController().shieldSeed(), std::numeric_limits<qint64>::min());
    // Text where an integer and a date belong. The seed is replaced on construction, the date once
    // memberSince is called.
    defaults().set("shieldSeedInt", QStringLiteral("doce"));
    defaults().set("memberSinceDate", QStringLiteral("ayer"));
    AboutViewController about;
    EXPECT_TRUE(defaults().integerValue("shieldSeedInt").has_value());
    about.memberSince();
    EXPECT_TRUE(defaults().dateValue("memberSinceDate").has_value());
}

TEST_F(AboutTest, CarouselStartsAtTheNewestQuotationAndWraps)
{
    AboutViewController about;
    EXPECT_EQ(about.quoteIndex(), 4);
    EXPECT_TRUE(about.releaseLine().endsWith("1.4"));
    about.previousQuote();
    EXPECT_EQ(about.quoteIndex(), 3);
    EXPECT_EQ(about.releaseLine(), "Incluida en Sondrel 1.3");
    // Five steps through five quotations, 3, 4, 0, 1, 2, 3, pass the end once and finish where
    // they began.
    for (int i = 0; i < 5; ++i)
        about.nextQuote();
    EXPECT_EQ(about.quoteIndex(), 3);
    const auto& quote = AboutViewController::quotes()[3];
    EXPECT_EQ(about.authorLine(), QString::fromUtf8(quote.artist) + " · \"" + QString::fromUtf8(quote.song) + "\"");
    EXPECT_EQ(AboutViewController::versionLine(),
              "Versión " + FeedbackMail::buildVersion());
}

TEST_F(AboutTest, WindowShowsTheCardAndTheCarousel)
{
    AboutView view;
    view.resize(520, 560);
    EXPECT_EQ(view.dots()->index(), 4);
    EXPECT_EQ(view.dots()->count(), 5);
    EXPECT_EQ(view.dots()->sizeHint(), QSize(54, 6));
    EXPECT_EQ(view.previousButton()->property("symbol").toString(), "chevron.left");
    EXPECT_EQ(view.previousButton()->toolTip(), "Cita anterior");
    view.previousButton()->click();
    EXPECT_TRUE(view.releaseLabel()->text().endsWith("1.3"));
    EXPECT_EQ(view.dots()->index(), 3);
    EXPECT_EQ(view.quoteLabel()->text(), QString::fromUtf8(AboutViewController::quotes()[3].quotation));
    EXPECT_TRUE(view.memberLabel()->text().startsWith("Miembro desde "));
    EXPECT_EQ(view.nameField()->placeholderText(), "Tu nombre");
    EXPECT_EQ(view.linkButton()->text(), "Más apps de Quorvane");

    // A new seed may equal the old one by chance, so up to three clicks are allowed before a
    // change is required.
    const std::int64_t before = view.shieldView()->seed();
    for (int i = 0; i < 3 && view.shieldView()->seed() == before; ++i)
        view.diceButton()->click();
    EXPECT_NE(view.shieldView()->seed(), before);
    EXPECT_EQ(*defaults().integerValue("shieldSeedInt"), view.shieldView()->seed());

    // The view is shown first so that hide is a real change from visible to hidden, by which time
    // the typed name must be stored.
    view.show();
    EXPECT_FALSE(defaults().contains("userName"));
    view.nameField()->setText(" Ana ");
    view.hide();
    EXPECT_EQ(*defaults().stringValue("userName"), " Ana ");
}

TEST_F(AboutTest, TheLinkTakesTheThemesLinkColour)
{
    AboutView view;
    // One view lives through both themes, so its link must take the new colour on the notification
    // and not just when it is built.
    for (const bool dark : {false, true}) {
        store().setSelectedThemeID(dark ? QStringLiteral("carbon") : QStringLiteral("solarized_light"));
        ASSERT_EQ(store().currentTheme().isDark(), dark);
        NotificationCenter::shared().post(Notifications::themeDidChange);
        const QColor link = ShellStyle::linkColor(dark);
        EXPECT_EQ(ShellStyle::windowPalette(dark, Qt::gray).color(QPalette::Link), link);
        EXPECT_TRUE(view.linkButton()->styleSheet().contains(link.name(QColor::HexArgb), Qt::CaseInsensitive))
            << view.linkButton()->styleSheet().toStdString();
        // Readable on the theme's background (contrast ratio of at least 4.5): pure blue on a dark window is not.
        const auto luminance = [](const QColor& c) {
            // Turns a colour channel from 0 to 1 into linear light: a plain division near black, a
            // power curve above it. The weights below add up to 1, so white has luminance 1 and
            // black 0.
            const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
        };
        const double a = luminance(link), b = luminance(hexColor(store().currentTheme().backgroundHex));
        // The lighter colour goes on top, so the ratio is at least 1, and the 0.05 keeps black
        // from dividing by zero. White on black gives 1.05 / 0.05 = 21, while pure blue on black
        // gives 0.1222 / 0.05, about 2.4.
        EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5) << dark;
    }
}

}  // namespace
