/*
 * Runs rows of style, input and expected text through applyTitleCase and compares the results
 * exactly. The rows fix where the styles part ways: titleCase breaks words at plain spaces, trims
 * the ends and squeezes runs of spaces to one, while sentence keeps a leading space and lowers
 * what follows the first character.
 */
#include "settings/TitleCase.h"

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

struct Case {
    TitleCaseStyle style;
    QString input;
    QString expected;
};

}  // namespace

TEST(TitleCase, StylesTransformAsDescribed)
{
    // Kept as two code points so that the row can tell a change of the base letter from a composed
    // É: the result must be E followed by the same U+0301.
    const QString decomposedE = u"e\u0301lan vital"_qs;  // "e" + combining acute
    const QList<Case> cases{
        {TitleCaseStyle::asIs, "  hola MUNDO ", "  hola MUNDO "},
        {TitleCaseStyle::titleCase, "  hola   MUNDO ", "Hola Mundo"},
        {TitleCaseStyle::titleCase, "rock'n'roll vol.2", "Rock'n'roll Vol.2"},
        {TitleCaseStyle::titleCase, "uno/dos tres", "Uno/dos Tres"},
        {TitleCaseStyle::titleCase, u"señor-x"_qs, u"Señor-x"_qs},
        {TitleCaseStyle::titleCase, u"élan vital"_qs, u"Élan Vital"_qs},
        {TitleCaseStyle::titleCase, decomposedE, u"E\u0301lan Vital"_qs},
        {TitleCaseStyle::titleCase, "el camino de la vida y yo", "El Camino De La Vida Y Yo"},
        // Tabs and non-breaking spaces stay inside a word.
        {TitleCaseStyle::titleCase, u"a\tb c\u00A0d"_qs, u"A\tb C\u00A0d"_qs},
        {TitleCaseStyle::titleCase, "", ""},
        {TitleCaseStyle::titleCase, "   ", ""},
        {TitleCaseStyle::sentence, u"MI CANCIÓN FAVORITA"_qs, u"Mi canción favorita"_qs},
        {TitleCaseStyle::sentence, " hola", " hola"},
        {TitleCaseStyle::sentence, u"¡HOLA!"_qs, u"¡hola!"_qs},
        {TitleCaseStyle::allUpper, u"straße"_qs, "STRASSE"},
        {TitleCaseStyle::allUpper, u"canción"_qs, u"CANCIÓN"_qs},
        {TitleCaseStyle::allLower, u"TODO EN MAYÚSCULAS"_qs, u"todo en mayúsculas"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyTitleCase(c.style, c.input), c.expected)
            << rawValue(c.style).toStdString() << ": '" << c.input.toStdString() << "'";
}
