/*
 * Checks the enums behind the settings through the functions they share: allCases, rawValue,
 * optionFromRaw and title. Raw texts identify a stored value and titles are what is shown, so the
 * two are pinned separately. Small templates gather one enum's texts into a list, which lets a
 * single comparison cover the texts, their number and their order. The last test covers which
 * palette modes are offered for a theme.
 */
#include "settings/Options.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace sondrel;

namespace {

// The enum appears in no parameter, so callers have to name it, as in raws<TransitionMode>().
template <typename E>
QStringList raws()
{
    QStringList out;
    for (E e : allCases<E>())
        out << rawValue(e);
    return out;
}

template <typename E>
QStringList titles()
{
    QStringList out;
    for (E e : allCases<E>())
        out << title(e);
    return out;
}

// Every case reads back from its own raw text.
template <typename E>
void expectRoundTrip()
{
    // optionFromRaw gives an optional, so a text that is not recognised makes the comparison fail
    // without anything being dereferenced.
    for (E e : allCases<E>())
        EXPECT_EQ(optionFromRaw<E>(rawValue(e)), e) << rawValue(e).toStdString();
}

}  // namespace

TEST(Options, StoredTextsInDeclarationOrder)
{
    // Changing one of these texts would leave values already stored under the old one unreadable,
    // since unknown texts are refused.
    EXPECT_EQ(raws<NowPlayingStyle>(), QStringList({"standard", "xl"}));
    EXPECT_EQ(raws<MiniPlayerStyle>(), QStringList({"expanded", "compact", "nano"}));
    EXPECT_EQ(raws<TransitionMode>(), QStringList({"normal", "gapless", "crossfade"}));
    EXPECT_EQ(raws<MiniPlayerDividerStyle>(), QStringList({"plain", "chevron", "chevronsAll", "diagonalStripes",
                                                            "dashes", "handle", "roundedBorder"}));
    EXPECT_EQ(raws<MiniPlayerDividerColorMode>(), QStringList({"accent", "inverse", "white", "black"}));
    EXPECT_EQ(raws<MilestoneDotShape>(), QStringList({"dot", "diamond", "square", "dash"}));
    // Raw texts are unique just inside their enum: "square" and "diamond" also belong to
    // MilestoneDotShape, so the type has to be known when reading.
    EXPECT_EQ(raws<ProgressIndicatorShape>(), QStringList({"circle", "square", "diamond", "braces"}));
    EXPECT_EQ(raws<ProgressLineStyle>(), QStringList({"gradient", "solid"}));
    EXPECT_EQ(raws<TitleCaseStyle>(),
              QStringList({u"Como está"_qs, "Primera Letra De Cada Palabra", "Primera letra de la primera palabra",
                           u"TODO EN MAYÚSCULAS"_qs, u"todo en minúsculas"_qs}));
    EXPECT_EQ(raws<PlaylistPaletteMode>(), QStringList({"single", "secondary", "complementary", "secondaryPrimary"}));
    EXPECT_EQ(raws<MiniPlayerThemeColor>(), QStringList({"secondary", "main", "accent", "complementary"}));

    // An enum added to the lists above needs its own call here too; nothing links the two.
    expectRoundTrip<NowPlayingStyle>();
    expectRoundTrip<MiniPlayerStyle>();
    expectRoundTrip<TransitionMode>();
    expectRoundTrip<MiniPlayerDividerStyle>();
    expectRoundTrip<MiniPlayerDividerColorMode>();
    expectRoundTrip<MilestoneDotShape>();
    expectRoundTrip<ProgressIndicatorShape>();
    expectRoundTrip<ProgressLineStyle>();
    expectRoundTrip<TitleCaseStyle>();
    expectRoundTrip<PlaylistPaletteMode>();
    expectRoundTrip<MiniPlayerThemeColor>();
}

TEST(Options, SpanishTitlesAndDescriptions)
{
    EXPECT_EQ(titles<NowPlayingStyle>(), QStringList({u"Estándar"_qs, "XL"}));
    EXPECT_EQ(detailText(NowPlayingStyle::standard), "Portada y controles separados");
    EXPECT_EQ(detailText(NowPlayingStyle::xl), "Tapa gigante con los controles encima");
    EXPECT_EQ(titles<MiniPlayerStyle>(), QStringList({"Expandido", "Compacto", "Nano"}));
    EXPECT_EQ(titles<TransitionMode>(), QStringList({"Sin cambios", "Gapless", "Crossfade"}));
    EXPECT_EQ(detailText(TransitionMode::normal), u"Pausa breve entre canciones. Comportamiento estándar."_qs);
    EXPECT_EQ(detailText(TransitionMode::gapless), u"Las canciones se suceden sin ningún silencio entre ellas."_qs);
    EXPECT_EQ(detailText(TransitionMode::crossfade),
              u"El final de una canción se mezcla con el inicio de la siguiente bajando y subiendo el volumen."_qs);
    EXPECT_EQ(titles<MiniPlayerDividerColorMode>(),
              QStringList({"Color de acento", "Color inverso", "Blanco", "Negro"}));
    EXPECT_EQ(titles<MilestoneDotShape>(), QStringList({"Punto", "Rombo", "Cuadrado", "Raya"}));
    EXPECT_EQ(titles<ProgressIndicatorShape>(), QStringList({u"Círculo"_qs, "Cuadrado", "Rombo", "Llaves"}));
    EXPECT_EQ(titles<ProgressLineStyle>(), QStringList({"Degradada", "Continua"}));
    // Title and stored text are the same for this enum, so neither can be reworded alone.
    EXPECT_EQ(titles<TitleCaseStyle>(), raws<TitleCaseStyle>());
    EXPECT_EQ(titles<PlaylistPaletteMode>(),
              QStringList({"Un solo color", "Tonos de un color secundario", "Colores complementarios",
                           "Segundo color primario del tema"}));
    // Cases offered nowhere have no titles.
    EXPECT_TRUE(title(MiniPlayerDividerStyle::chevron).isEmpty());
    EXPECT_TRUE(title(MiniPlayerThemeColor::main).isEmpty());
}

TEST(Options, OnlyExactRawTextsConstruct)
{
    // "XL" is the title of this style and "xl" its raw text, so a title cannot be read back.
    for (const char* text : {"XL", " xl", "Standard"})
        EXPECT_FALSE(optionFromRaw<NowPlayingStyle>(QString::fromUtf8(text))) << text;
    for (const char* text : {"Gapless", " normal", "Normal", "normal ", "fade", ""})
        EXPECT_FALSE(optionFromRaw<TransitionMode>(QString::fromUtf8(text))) << text;
}

TEST(Options, CanonicallyEquivalentSpellingsMatch)
{
    const QString precomposed = u"Como est\u00E1"_qs;
    const QString decomposed = u"Como esta\u0301"_qs;
    // QString compares code units: the first spelling has 9 and the second 10, with the accent as
    // a separate mark. If the two were equal, the checks below would show nothing about equivalent
    // spellings.
    ASSERT_NE(precomposed, decomposed);
    EXPECT_EQ(optionFromRaw<TitleCaseStyle>(precomposed), TitleCaseStyle::asIs);
    EXPECT_EQ(optionFromRaw<TitleCaseStyle>(decomposed), TitleCaseStyle::asIs);
    // Accepting equivalent spellings does not loosen case: a small c is still refused.
    EXPECT_FALSE(optionFromRaw<TitleCaseStyle>(u"como está"_qs));
    EXPECT_EQ(optionFromRaw<TitleCaseStyle>(u"TODO EN MAYU\u0301SCULAS"_qs), TitleCaseStyle::allUpper);
}

TEST(Options, PaletteModesOfferedForTheTheme)
{
    using M = PlaylistPaletteMode;
    const QList<M> three{M::single, M::secondary, M::complementary};
    const QList<M> four{M::single, M::secondary, M::complementary, M::secondaryPrimary};
    // The first argument says whether the theme has player colours, the second is the current
    // choice. Without those colours the fourth mode is left out unless it is the current one.
    EXPECT_EQ(availablePaletteModes(false, M::single), three);
    EXPECT_EQ(availablePaletteModes(false, M::complementary), three);
    EXPECT_EQ(availablePaletteModes(true, M::single), four);
    // A stored choice stays visible after switching to a theme without player colours.
    EXPECT_EQ(availablePaletteModes(false, M::secondaryPrimary), four);
}
