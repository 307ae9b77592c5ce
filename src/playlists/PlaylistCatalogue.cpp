/*
 * Builds the icon and colour tables on first use and hands out const references to them, so
 * callers share one copy instead of each holding their own. The random picks read those same
 * tables, so an entry added to a table can be drawn without touching the pick functions. The text
 * test and the glyph colour keep no state and depend only on their argument.
 */
#include "playlists/PlaylistCatalogue.h"

#include "library/Playlist.h"
#include "platform/Random.h"
#include "settings/ThemeColors.h"

namespace sondrel::playlistCatalogue {

const QList<QString>& symbols()
{
    // The lambda runs during the first call alone; the language guards this initialisation against
    // concurrent first calls, and later calls just return the reference.
    static const QList<QString> list = [] {
        static constexpr const char* names[] = {
            "",
            "music.note.list", "music.note", "music.mic", "music.quarternote.3", "music.note.house.fill", "radio",
            "headphones", "hifispeaker", "beats.headphones",
            "earbuds", "airpodspro", "speaker.wave.2.fill", "tv.fill", "waveform", "guitars", "pianokeys",
            "heart.fill", "star.fill", "flame.fill",
            "bolt.fill", "sparkles", "crown.fill", "trophy.fill", "rosette", "checkmark.seal.fill", "moon.fill",
            "sun.max.fill", "cloud.fill", "snowflake",
            "leaf.fill", "tree.fill", "drop.fill", "wind", "figure.dance", "figure.run", "figure.walk",
            "figure.mind.and.body", "dumbbell.fill", "bicycle",
            "sportscourt.fill", "gamecontroller.fill", "house.fill", "building.2.fill", "car.fill", "airplane",
            "train.side.front.car", "beach.umbrella.fill", "mountain.2.fill", "book.fill",
            "books.vertical.fill", "fork.knife", "cup.and.saucer.fill", "wineglass.fill", "gift.fill",
            "camera.fill", "paintbrush.fill", "film.fill", "tv.and.mediabox.fill", "movieclapper",
            "clock.fill", "alarm.fill", "calendar", "timer", "face.smiling", "hand.thumbsup.fill", "eyes", "globe",
            "sparkle", "atom",
            "infinity",
        };
        QList<QString> out;
        for (const char* name : names)
            out.append(QString::fromLatin1(name));
        return out;
    }();
    return list;
}

const QList<PaletteColor>& palette()
{
    static const QList<PaletteColor> colors{
        {QStringLiteral("Azul"), QStringLiteral("#5E81F4")},
        {QStringLiteral("Verde oscuro"), QStringLiteral("#14532D")},
        {QStringLiteral("Rosa"), QStringLiteral("#E8547A")},
        {QStringLiteral("Rojo"), QStringLiteral("#EF4444")},
        {QStringLiteral("Marrón"), QStringLiteral("#92400E")},
        {QStringLiteral("Amarillo"), QStringLiteral("#EAB308")},
        {QStringLiteral("Verde"), QStringLiteral("#22C55E")},
        {QStringLiteral("Turquesa"), QStringLiteral("#14B8A6")},
        {QStringLiteral("Celeste"), QStringLiteral("#0EA5E9")},
        {QStringLiteral("Gris"), QStringLiteral("#6B7280")},
        {QStringLiteral("Negro"), QStringLiteral("#1F2937")},
        {QStringLiteral("Blanco"), QStringLiteral("#F9FAFB")},
        {QStringLiteral("Rojo puro"), QStringLiteral("#FF0000")},
        {QStringLiteral("Naranja puro"), QStringLiteral("#FF8000")},
        {QStringLiteral("Amarillo puro"), QStringLiteral("#FFFF00")},
        {QStringLiteral("Verde puro"), QStringLiteral("#00FF00")},
        {QStringLiteral("Azul puro"), QStringLiteral("#0000FF")},
        {QStringLiteral("Violeta puro"), QStringLiteral("#8000FF")},
    };
    return colors;
}

QString randomSymbol()
{
    const QList<QString>& all = symbols();
    QList<QString> named;
    // Filters by content rather than by skipping the first position, so reordering the table
    // cannot let an icon-less entry into the draw.
    for (const QString& s : all)
        if (!s.isEmpty())
            named.append(s);
    // With nothing left to draw from there would be no valid index, so a fixed symbol stands in.
    if (named.isEmpty())
        return QStringLiteral("music.note.list");
    // The drawn number is used directly as an index, so the bound passed is the size of the
    // filtered list, not that of the full catalogue.
    return named.at(qsizetype(Random::below(std::uint64_t(named.size()))));
}

QString randomColorHex()
{
    const QList<PaletteColor>& colors = palette();
    return colors.at(qsizetype(Random::below(std::uint64_t(colors.size())))).hex;
}

bool hasNonASCIIScalar(const QString& text)
{
    // Looks at UTF-16 units, not whole scalars. That gives the same answer, since a character
    // beyond U+FFFF is stored as two surrogates, both at 0xD800 or higher. "é" (0xE9) is already
    // enough for true, while "radio" gives false.
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return true;
    return false;
}

QColor glyphColorOn(const QColor& background)
{
    // The lightness test takes hex text, so the colour is converted to that form first.
    return isLightHexColor(hexFromColor(background)) ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace sondrel::playlistCatalogue
