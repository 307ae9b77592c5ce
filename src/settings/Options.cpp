/*
 * Matches stored option texts with the raw texts of the cases, translates titles, and builds the
 * list of palette modes a menu offers.
 */
#include "settings/Options.h"

namespace sondrel {

namespace options {

bool sameRawText(const QString& stored, const char* raw)
{
    const QString expected = QString::fromUtf8(raw);
    // Identical texts are settled here; only differing ones are normalized, so that "a" plus a
    // combining acute equals "á".
    if (stored == expected)
        return true;
    return stored.normalized(QString::NormalizationForm_C) == expected.normalized(QString::NormalizationForm_C);
}

QString translated(const char* text) { return QCoreApplication::translate("sondrel", text); }

}  // namespace options

QList<PlaylistPaletteMode> availablePaletteModes(bool themeHasPlayerColors, PlaylistPaletteMode current)
{
    QList<PlaylistPaletteMode> modes{PlaylistPaletteMode::single, PlaylistPaletteMode::secondary,
                                     PlaylistPaletteMode::complementary};
    if (themeHasPlayerColors || current == PlaylistPaletteMode::secondaryPrimary)
        modes.append(PlaylistPaletteMode::secondaryPrimary);
    return modes;
}

}  // namespace sondrel
