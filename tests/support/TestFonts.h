#pragma once

// The fonts a test program draws with, chosen by the program rather than found on the machine: a private fontconfig
// file that knows only the fonts of one set, each a Debian package that scripts/install-deps installs.

#include <QString>

namespace sondrel::test {

// The sets: "dejavu" (DejaVu Sans, Sans Mono and Serif alone) and "noto" (Noto Sans, Sans Mono and Serif preferred,
// DejaVu beside them, as a desktop with both resolves them). Both with Noto Color Emoji for emoji.
struct FontSet {
    QString name;
    QString sans, monospace, serif;  // the families the generic names resolve to
    QStringList files;               // the faces the set needs, each one file
};
QList<FontSet> fontSets();

// Writes the fontconfig file of the set named by SONDREL_TEST_FONTS (DejaVu when unset) into `folder`, with its cache
// there too, and points FONTCONFIG_FILE at it; before anything starts fontconfig. False, with the reason in `error`,
// when the name is unknown or a face of the set is not installed.
bool chooseTestFonts(const QString& folder, QString* error);

// The name of the set chosen for this program.
QString chosenFontSet();

}  // namespace sondrel::test
