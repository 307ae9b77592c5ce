/*
 * Writes a fontconfig file that limits the program to one named set of fonts. chooseTestFonts
 * takes the name from chosenFontSet, looks it up in fontSets and checks that the set's faces
 * exist; only then does it write the file and, last, set FONTCONFIG_FILE. On failure the variable
 * therefore stays as it was.
 */
#include "support/TestFonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace sondrel::test {

namespace {

constexpr auto kDejaVu = "/usr/share/fonts/truetype/dejavu";
constexpr auto kNoto = "/usr/share/fonts/truetype/noto";

QString dejaVu(const QString& file) { return QString::fromLatin1(kDejaVu) + QLatin1Char('/') + file; }
QString noto(const QString& file) { return QString::fromLatin1(kNoto) + QLatin1Char('/') + file; }

// The HTML escapes for &, <, > and double quotes are valid in XML too, so a path or family name
// cannot break the markup.
QString xmlEscaped(QString text) { return text.toHtmlEscaped(); }

// Every generic name a toolkit asks fontconfig for, each bound to the set's family.
QString aliases(const QStringList& generic, const QString& family)
{
    QString text;
    // With family "DejaVu Sans Mono", the name "mono" prefers that family and then the emoji font,
    // which supplies characters the first one lacks. The "same" binding gives the replacements the
    // weight of the name that was asked for.
    for (const QString& name : generic)
        text += QStringLiteral("  <alias binding=\"same\"><family>%1</family><prefer><family>%2</family>"
                               "<family>Noto Color Emoji</family></prefer></alias>\n")
                    .arg(name, xmlEscaped(family));
    return text;
}

}  // namespace

// The file lists serve only the check for installed faces. Which fonts the program sees is decided
// by the folders and the selection that chooseTestFonts writes, so a new set needs a look at both.
QList<FontSet> fontSets()
{
    const QStringList dejaVuFiles{dejaVu(QStringLiteral("DejaVuSans.ttf")), dejaVu(QStringLiteral("DejaVuSans-Bold.ttf")),
                                  dejaVu(QStringLiteral("DejaVuSansMono.ttf")),
                                  dejaVu(QStringLiteral("DejaVuSerif.ttf"))};
    const QString emoji = noto(QStringLiteral("NotoColorEmoji.ttf"));
    return {
        {QStringLiteral("dejavu"), QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"),
         QStringLiteral("DejaVu Serif"), dejaVuFiles + QStringList{emoji}},
        {QStringLiteral("noto"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Mono"),
         QStringLiteral("Noto Serif"),
         dejaVuFiles + QStringList{emoji, noto(QStringLiteral("NotoSans-Regular.ttf")),
                                   noto(QStringLiteral("NotoSans-Bold.ttf")),
                                   noto(QStringLiteral("NotoSansMono-Regular.ttf")),
                                   noto(QStringLiteral("NotoSerif-Regular.ttf"))}},
    };
}

// Unset and empty both give "dejavu". An unknown name is returned as it is; chooseTestFonts is
// what refuses it.
QString chosenFontSet()
{
    const QString name = qEnvironmentVariable("SONDREL_TEST_FONTS");
    return name.isEmpty() ? QStringLiteral("dejavu") : name;
}

bool chooseTestFonts(const QString& folder, QString* error)
{
    const QString name = chosenFontSet();
    // Kept in a variable because the iterator found below points into this list until the end of
    // the function.
    const QList<FontSet> sets = fontSets();
    const auto set = std::find_if(sets.begin(), sets.end(), [&](const FontSet& s) { return s.name == name; });
    if (set == sets.end()) {
        *error = QStringLiteral("SONDREL_TEST_FONTS=%1 names no font set (dejavu, noto)").arg(name);
        return false;
    }
    // Without this check fontconfig would quietly substitute another font and the tests would draw
    // with the wrong one. The first missing face is reported.
    for (const QString& file : set->files)
        if (!QFileInfo::exists(file)) {
            *error = QStringLiteral("the font set %1 needs %2: run scripts/install-deps").arg(name, file);
            return false;
        }
    // The DejaVu set takes nothing else from Noto's folder than its emoji; the Noto set takes the whole folder.
    const QString selection = name == QLatin1String("noto")
                                  ? QString()
                                  : QStringLiteral("  <selectfont>\n"
                                                   "    <acceptfont><glob>%1</glob></acceptfont>\n"
                                                   "    <rejectfont><glob>%2/*</glob></rejectfont>\n"
                                                   "  </selectfont>\n")
                                        .arg(xmlEscaped(noto(QStringLiteral("NotoColorEmoji.ttf"))),
                                             QString::fromLatin1(kNoto));
    // A cache of its own keeps the program from reading or filling the user's fontconfig cache.
    const QString cache = QDir(folder).filePath(QStringLiteral("fontconfig-cache"));
    // Both font folders are listed for either set. For "dejavu" the selection then rejects
    // everything in Noto's folder, except that fontconfig lets an accepted pattern win over a
    // rejected one, which keeps the emoji font.
    const QString text =
        QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                       "<fontconfig>\n  <dir>%1</dir>\n  <dir>%2</dir>\n  <cachedir>%3</cachedir>\n")
            .arg(QString::fromLatin1(kDejaVu), QString::fromLatin1(kNoto), xmlEscaped(cache)) +
        selection +
        aliases({QStringLiteral("sans-serif"), QStringLiteral("sans serif"), QStringLiteral("sans"),
                 QStringLiteral("system-ui")},
                set->sans) +
        aliases({QStringLiteral("monospace"), QStringLiteral("mono")}, set->monospace) +
        aliases({QStringLiteral("serif")}, set->serif) + QStringLiteral("</fontconfig>\n");
    const QString path = QDir(folder).filePath(QStringLiteral("fonts-%1.conf").arg(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    // Closing flushes the buffered text, so fontconfig finds the whole file once the variable
    // names it.
    file.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(path));
    return true;
}

}  // namespace sondrel::test
