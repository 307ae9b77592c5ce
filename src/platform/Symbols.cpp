/*
 * Turns a symbol name and a weight into the resource path of a drawing. A constant array of name
 * and file pairs is turned, on first use, into a list of entries, and a hash from name to list
 * position is built on top of it. A caller looks up an entry, gets a style from it and the weight,
 * and passes both on to get the path. The list and the hash are built once and not changed
 * afterwards, so references to them and the stored positions stay valid.
 */
#include "platform/Symbols.h"

#include <QHash>

namespace sondrel::symbols {

namespace {

// One name and the base name of its drawing, without style suffix or extension. Several names may
// share a file: "moon" and "moon.fill" both use "moon" and differ only in the style drawn. A new
// row needs the drawings that bundledStyles lists for it: one if the name counts as filled,
// otherwise three.
struct Row {
    const char* name;
    const char* file;
};

// Name → drawing. ".fill" names take the filled drawing of the same file.
constexpr Row kRows[] = {
    // Shell, library views, now playing
    {"arrow.down.right.and.arrow.up.left", "arrows-in-simple"},
    {"arrow.up.arrow.down", "arrows-down-up"},
    {"arrow.up.left.and.arrow.down.right", "arrows-out-simple"},
    {"backward.fill", "skip-back"},
    {"chart.bar", "chart-bar"},
    {"chevron.left", "caret-left"},
    {"chevron.right", "caret-right"},
    {"clock", "clock"},
    {"ellipsis", "dots-three"},
    {"envelope", "envelope"},
    {"externaldrive", "hard-drive"},
    {"forward.fill", "skip-forward"},
    {"gearshape", "gear-six"},
    {"info.circle", "info"},
    {"list.bullet", "list-bullets"},
    {"moon", "moon"},
    {"moon.fill", "moon"},
    {"music.mic", "microphone-stage"},
    {"music.note", "music-note"},
    {"music.note.list", "playlist"},
    {"paintpalette", "palette"},
    {"pause.fill", "pause"},
    {"play.fill", "play"},
    {"pip", "picture-in-picture"},
    {"pip.enter", "picture-in-picture"},
    {"plus", "plus"},
    {"plus.circle", "plus-circle"},
    {"rectangle.split.3x1", "columns"},
    {"repeat", "repeat"},
    {"repeat.1", "repeat-once"},
    {"rosette", "medal"},
    {"shuffle", "shuffle"},
    {"sidebar.right", "sidebar-simple"},
    {"square.and.arrow.down", "tray-arrow-down"},
    {"square.and.arrow.up", "export"},
    {"square.grid.2x2", "squares-four"},
    {"square.stack", "stack"},
    {"star", "star"},
    {"star.fill", "star"},
    {"tag", "tag"},
    {"text.badge.plus", "list-plus"},
    {"wand.and.stars", "magic-wand"},
    {"xmark", "x"},
    // Playlist icon catalogue
    {"music.quarternote.3", "music-notes"},
    {"music.note.house.fill", "house-line"},
    {"radio", "radio"},
    {"headphones", "headphones"},
    {"hifispeaker", "speaker-hifi"},
    {"beats.headphones", "headset"},
    {"earbuds", "ear"},
    {"airpodspro", "bluetooth-connected"},
    {"speaker.wave.2.fill", "speaker-high"},
    {"tv.fill", "television"},
    {"waveform", "waveform"},
    {"guitars", "guitar"},
    {"pianokeys", "piano-keys"},
    {"heart.fill", "heart"},
    {"flame.fill", "flame"},
    {"bolt.fill", "lightning"},
    {"sparkles", "sparkle"},
    {"crown.fill", "crown"},
    {"trophy.fill", "trophy"},
    {"checkmark.seal.fill", "seal-check"},
    {"sun.max.fill", "sun"},
    {"cloud.fill", "cloud"},
    {"snowflake", "snowflake"},
    {"leaf.fill", "leaf"},
    {"tree.fill", "tree"},
    {"drop.fill", "drop"},
    {"wind", "wind"},
    {"figure.dance", "person-arms-spread"},
    {"figure.run", "person-simple-run"},
    {"figure.walk", "person-simple-walk"},
    {"figure.mind.and.body", "person-simple-tai-chi"},
    {"dumbbell.fill", "barbell"},
    {"bicycle", "bicycle"},
    {"sportscourt.fill", "court-basketball"},
    {"gamecontroller.fill", "game-controller"},
    {"house.fill", "house"},
    {"building.2.fill", "buildings"},
    {"car.fill", "car"},
    {"airplane", "airplane"},
    {"train.side.front.car", "train"},
    {"beach.umbrella.fill", "umbrella"},
    {"mountain.2.fill", "mountains"},
    {"book.fill", "book"},
    {"books.vertical.fill", "books"},
    {"fork.knife", "fork-knife"},
    {"cup.and.saucer.fill", "coffee"},
    {"wineglass.fill", "wine"},
    {"gift.fill", "gift"},
    {"camera.fill", "camera"},
    {"paintbrush.fill", "paint-brush"},
    {"film.fill", "film-strip"},
    {"tv.and.mediabox.fill", "monitor-play"},
    {"movieclapper", "film-slate"},
    {"clock.fill", "clock"},
    {"alarm.fill", "alarm"},
    {"calendar", "calendar"},
    {"timer", "timer"},
    {"face.smiling", "smiley"},
    {"hand.thumbsup.fill", "thumbs-up"},
    {"eyes", "eyes"},
    {"globe", "globe"},
    {"sparkle", "star-four"},
    {"atom", "atom"},
    {"infinity", "infinity"},
    // Playlist editors, artwork, administration
    {"checkmark", "check"},
    {"nosign", "prohibit"},
    {"play.circle", "play-circle"},
    {"calendar.badge.plus", "calendar-plus"},
    {"clock.arrow.circlepath", "clock-counter-clockwise"},
    {"forward.end", "skip-forward"},
    {"textformat", "text-aa"},
    {"minus.circle.fill", "minus-circle"},
    {"checkmark.circle.fill", "check-circle"},
    {"photo.on.rectangle.angled", "images"},
    {"photo.badge.arrow.down", "download-simple"},
    {"photo.stack", "images-square"},
    {"doc.badge.plus", "file-plus"},
    {"trash", "trash"},
    {"folder", "folder"},
    {"magnifyingglass", "magnifying-glass"},
    {"arrow.clockwise", "arrow-clockwise"},
    {"arrow.down.circle", "arrow-circle-down"},
    {"exclamationmark.triangle.fill", "warning"},
    // Older smart-playlist icons that stored libraries may still name
    {"play.circle.fill", "play-circle"},
    {"questionmark.circle", "question"},
    {"ear.trianglebadge.exclamationmark", "ear"},
    // Sync, statistics, achievements, preferences
    {"icloud", "cloud"},
    {"checkmark.icloud.fill", "cloud-check"},
    {"lock.fill", "lock"},
    {"star.circle.fill", "shooting-star"},
    {"star.leadinghalf.filled", "star-half"},
    {"calendar.badge.clock", "calendar-check"},
    {"calendar.circle.fill", "calendar-dots"},
    {"opticaldisc.fill", "disc"},
    {"square.stack.fill", "stack"},
    {"forward.end.fill", "skip-forward"},
    {"arrow.right.circle.fill", "arrow-circle-right"},
    {"arrow.up.circle.fill", "arrow-circle-up"},
    {"arrow.down.circle.fill", "arrow-circle-down"},
    {"equal.circle.fill", "equals"},
    {"person.3.fill", "users-three"},
    {"square.grid.2x2.fill", "squares-four"},
    {"moon.stars.fill", "moon-stars"},
    {"sunrise.fill", "sun-horizon"},
    {"safari.fill", "compass"},
    {"flame.circle.fill", "fire"},
    {"hourglass", "hourglass"},
    {"building.columns.fill", "bank"},
    {"headphones.slash", "speaker-slash"},
    {"pencil", "pencil-simple"},
    {"xmark.circle", "x-circle"},
    {"quote.opening", "quotes"},
};

// Decides from the name alone, and only from its end. Besides ".fill" it accepts ".filled", so
// "star.leadinghalf.filled" gets the filled drawing of "star-half", while "star" does not.
bool isFilledName(const QString& name)
{
    return name.endsWith(QLatin1String(".fill")) || name.endsWith(QLatin1String(".filled"));
}

// Maps each name to its position in table(), so a lookup need not walk the list. Positions rather
// than entries are stored, which ties the hash to the order of that list.
const QHash<QString, qsizetype>& index()
{
    // Filled in on the first call, which builds table() as well if nothing has asked for it yet.
    // The language makes this initialisation happen once even when several threads arrive
    // together.
    static const QHash<QString, qsizetype> byName = [] {
        QHash<QString, qsizetype> h;
        const auto& rows = table();
        // Inserting a name again replaces its position, so a name listed twice would resolve to
        // its later row while table() kept both.
        for (qsizetype i = 0; i < rows.size(); ++i)
            h.insert(rows[i].name, i);
        return h;
    }();
    return byName;
}

}  // namespace

const QList<SymbolEntry>& table()
{
    // The filled flag is worked out here, once for each row, and the other functions rely on it
    // instead of looking at the name again.
    static const QList<SymbolEntry> entries = [] {
        QList<SymbolEntry> list;
        for (const Row& row : kRows) {
            const QString name = QString::fromLatin1(row.name);
            list.append(SymbolEntry{name, QString::fromLatin1(row.file), isFilledName(name)});
        }
        return list;
    }();
    return entries;
}

// Matches the whole name, case included, and does not fall back from a ".fill" name to its plain
// form. The entry is returned as a copy, so the caller may change it without touching the table.
std::optional<SymbolEntry> lookup(const QString& name)
{
    // Comparing this iterator with the end from a second index() call is valid because both calls
    // return the same hash.
    const auto it = index().constFind(name);
    if (it == index().constEnd())
        return std::nullopt;
    return table().at(*it);
}

bool contains(const QString& name) { return index().contains(name); }

// Folds nine weights into three drawings, unless the entry is filled. For example, "clock" in
// semibold gives the bold drawing, while "clock.fill" gives the filled one in whatever weight is
// asked.
SymbolStyle styleFor(const SymbolEntry& entry, SymbolWeight weight)
{
    if (entry.filled)
        return SymbolStyle::fill;
    switch (weight) {
    case SymbolWeight::ultraLight:
    case SymbolWeight::thin:
    case SymbolWeight::light:
        return SymbolStyle::light;
    case SymbolWeight::regular:
    case SymbolWeight::medium:
        return SymbolStyle::regular;
    case SymbolWeight::semibold:
    case SymbolWeight::bold:
    case SymbolWeight::heavy:
    case SymbolWeight::black:
        return SymbolStyle::bold;
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler that warns about unhandled enumerators can point out a weight added later.
    return SymbolStyle::regular;
}

// Joins the folder, the base name, the style's suffix and the extension without checking that such
// a drawing is bundled. Pass a style that styleFor or bundledStyles gave for the same entry.
QString resourcePath(const SymbolEntry& entry, SymbolStyle style)
{
    // Indexed by the number of the SymbolStyle, so the order must follow that enum: light,
    // regular, bold, fill. Regular has no suffix: "gear-six" gives ":/icons/gear-six.svg" in
    // regular and ":/icons/gear-six-bold.svg" in bold.
    static constexpr const char* suffix[] = {"-light", "", "-bold", "-fill"};
    return QStringLiteral(":/icons/") + entry.file + QLatin1String(suffix[int(style)]) + QStringLiteral(".svg");
}

// Must cover whatever styleFor can return for the entry, so a change to one of the two functions
// needs the same change in the other.
QList<SymbolStyle> bundledStyles(const SymbolEntry& entry)
{
    if (entry.filled)
        return {SymbolStyle::fill};
    return {SymbolStyle::light, SymbolStyle::regular, SymbolStyle::bold};
}

}  // namespace sondrel::symbols
