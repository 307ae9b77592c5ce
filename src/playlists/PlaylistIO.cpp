/*
 * Turns M3U bytes into matched library tracks and misses, and a playlist back into M3U text.
 * Reading decodes the bytes, cuts them into trimmed lines, checks that they form an M3U, then
 * looks each entry up in an index of the library. An #EXTINF line is held as pending information
 * until the entry after it uses it. The parse result then feeds both the summary text and the new
 * playlist. No function keeps state from one call to the next.
 */
#include "playlists/PlaylistIO.h"

#include "platform/Date.h"
#include "platform/NaturalOrder.h"
#include "platform/TextFold.h"
#include "platform/TextTrim.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace sondrel {

// Builds one collation key per title, sorts positions by those keys, then moves the tracks into
// place. Comparing ready-made keys avoids collating the same title again at each comparison.
void sortTracksByTitle(QList<Track>& tracks)
{
    if (tracks.size() < 2)
        return;
    const QCollator collator = naturalCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(tracks.size());
    for (const Track& track : tracks)
        keys.push_back(collator.sortKey(track.title));
    // After the sort, order[k] holds the old position of the track that comes k-th: titles B, A, C
    // give 1, 0, 2.
    std::vector<qsizetype> order(tracks.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });
    QList<Track> sorted;
    sorted.reserve(tracks.size());
    // Each position occurs once, so no track is moved from twice; the emptied list is replaced
    // right after.
    for (const qsizetype position : order)
        sorted.append(std::move(tracks[position]));
    tracks = std::move(sorted);
}

namespace PlaylistIO {

namespace {

QString localised(const char* key) { return QCoreApplication::translate("PlaylistIO", key); }

bool isLineBreak(QChar c)
{
    // The range 0x0A to 0x0D takes in LF, VT, FF and CR. Reader and writer share this test, so the
    // writer removes exactly the characters at which the reader would split a line.
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool hasLineBreak(const QString& text) { return std::any_of(text.cbegin(), text.cend(), isLineBreak); }

// The text on one line: every line break becomes a space.
QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (isLineBreak(c))
            c = QLatin1Char(' ');
    }
    return text;
}

// A file name without its last extension; a name that only begins with "." keeps it.
QString withoutExtension(const QString& name)
{
    // "song.live.mp3" gives "song.live"; ".mp3" has its last dot at 0 and stays whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

const QLatin1String kExtinf{"#EXTINF:"};
const QLatin1String kPlaylist{"#PLAYLIST:"};

// What the latest #EXTINF line said about the entry still to come; the artist is empty when the
// line had no " - ".
struct Pending {
    QString artist;
    QString title;
};

// Where each library track would match, built once per parse: by its located file's bare name and by title.
class TrackIndex {
public:
    explicit TrackIndex(const QList<Track>& tracks) : m_tracks(tracks)
    {
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            if (const std::optional<QString> path = tracks[i].filePath()) {
                // Without a slash lastIndexOf gives -1, so mid(0) takes the whole path. The key is
                // folded here and again in find, and both sides must fold alike to meet.
                const QString key = foldedText(withoutExtension(path->mid(path->lastIndexOf(QLatin1Char('/')) + 1)));
                if (!m_byName.contains(key))
                    m_byName.insert(key, i);
            }
            // Positions are appended in rising order, which find relies on to stop early.
            m_byTitle[foldedText(tracks[i].title)].append(i);
        }
    }

    // The first track, in library order, that the entry's name or the pending information matches; -1 for none.
    qsizetype find(const QString& baseName, const std::optional<Pending>& pending) const
    {
        // A name match and a title match compete, and the lower position wins. If the name gives 7
        // and the title gives 3 and 9, track 3 is returned when its artist fits; otherwise the
        // loop stops at 9 and 7 stands.
        qsizetype best = m_byName.value(foldedText(baseName), -1);
        if (!pending || pending->title.isEmpty())
            return best;
        const auto candidates = m_byTitle.constFind(foldedText(pending->title));
        if (candidates == m_byTitle.cend())
            return best;
        const QString artist = pending->artist.isEmpty() ? QString() : foldedText(pending->artist);
        for (const qsizetype i : *candidates) {
            if (best >= 0 && i >= best)
                break;
            // An entry that names no artist accepts the title whoever performs it.
            if (artist.isEmpty() || foldedText(m_tracks[i].artist) == artist)
                return i;
        }
        return best;
    }

private:
    // Held by reference and addressed by the stored positions, so the list must outlive the index
    // and stay unchanged meanwhile.
    const QList<Track>& m_tracks;
    QHash<QString, qsizetype> m_byName;  // the first track with that name
    QHash<QString, QList<qsizetype>> m_byTitle;
};

}  // namespace

QString decodeText(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode returns a lazy result; storing it in a QString runs the conversion, which has to
    // happen before hasError is asked.
    QString text = decoder.decode(bytes);
    // Latin-1 gives every byte a character, so this second reading cannot fail. A lone byte 0xE9,
    // invalid as UTF-8, becomes "é".
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QStringList lines(const QString& text)
{
    QStringList result;
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        const QStringView line = trimSpacesAndTabs(QStringView(text).mid(start, end - start));
        if (!line.isEmpty())
            result.append(line.toString());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // CR LF counts as two breaks; the empty piece between them is dropped by take.
        if (isLineBreak(text[i])) {
            take(i);
            start = i + 1;
        }
    }
    // The last line may end without a break.
    take(text.size());
    return result;
}

bool isM3U(const QStringList& lines)
{
    if (lines.isEmpty())
        return false;
    if (lines.first().startsWith(QLatin1String("#EXTM3U")))
        return true;
    // A text of nothing but "# notes" is refused, while a bare "song.mp3" is accepted without any
    // header.
    return std::any_of(lines.cbegin(), lines.cend(),
                       [](const QString& line) { return !line.startsWith(QLatin1Char('#')); });
}

QString entryBaseName(const QString& line)
{
    QString path = line;
    // Percent escapes are decoded for file URLs alone; in a plain path "%20" is part of the name.
    // A URL that fails strict parsing is treated as plain text.
    if (line.toLower().startsWith(QLatin1String("file://"))) {
        const QUrl url(line, QUrl::StrictMode);
        if (url.isValid())
            path = url.path(QUrl::FullyDecoded);
    }
    // Lets Windows paths split like the others: "C:\Music\a.b.mp3" ends as "a.b".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A text made only of slashes leaves no pieces, so it is used as it stands.
    return withoutExtension(pieces.isEmpty() ? path : pieces.last());
}

std::optional<ParseResult> parseM3U(const QByteArray& bytes, const QList<Track>& libraryTracks,
                                    const QString& fallbackName)
{
    const QStringList all = lines(decodeText(bytes));
    if (!isM3U(all))
        return std::nullopt;

    ParseResult result;
    result.name = fallbackName;
    // The first #PLAYLIST line counts, wherever it is; if its name is blank the fallback name
    // stays, even when a later line has one.
    const auto playlistLine = std::find_if(all.cbegin(), all.cend(),
                                           [](const QString& line) { return line.startsWith(kPlaylist); });
    if (playlistLine != all.cend()) {
        const QStringView name = trimSpacesAndTabs(QStringView(*playlistLine).mid(kPlaylist.size()));
        if (!name.isEmpty())
            result.name = name.toString();
    }

    // Created at the first entry line, so a text without entries never pays for locating the
    // library's files.
    std::optional<TrackIndex> index;
    std::optional<Pending> pending;
    QSet<QUuid> matched;
    for (const QString& line : all) {
        if (line.startsWith(kExtinf)) {
            const qsizetype comma = line.indexOf(QLatin1Char(','));
            // Without a comma there is nothing to show, and information from an earlier #EXTINF
            // stays pending.
            if (comma < 0)
                continue;
            const QString display = line.mid(comma + 1);
            const qsizetype dash = display.indexOf(QLatin1String(" - "));
            // Splits at the first " - ": "A - B - C" gives artist "A" and title "B - C". Without
            // one, the whole text is the title.
            pending = dash < 0 ? Pending{QString(), display} : Pending{display.left(dash), display.mid(dash + 3)};
            continue;
        }
        // Other directives leave the pending information alone, so they may stand between an
        // #EXTINF line and its entry.
        if (line.startsWith(QLatin1Char('#')))
            continue;

        if (!index)
            index.emplace(libraryTracks);
        const QString baseName = entryBaseName(line);
        const qsizetype found = index->find(baseName, pending);
        if (found >= 0) {
            const Track& track = libraryTracks[found];
            // A second entry for the same track is dropped quietly; it is not a miss either.
            if (!matched.contains(track.id)) {
                matched.insert(track.id);
                result.tracks.append(track);
            }
        } else if (pending) {
            result.missing.append({baseName, pending->artist, pending->title});
        } else {
            result.missing.append({baseName, QString(), baseName});
        }
        // One #EXTINF describes one entry. Kept longer, it would lend its artist and title to the
        // next bare path.
        pending.reset();
    }
    return result;
}

QString m3uText(const Playlist& playlist, const QList<Track>& tracks)
{
    QStringList out;
    out.reserve(2 + 2 * tracks.size());
    out.append(QStringLiteral("#EXTM3U"));
    out.append(QStringLiteral("#PLAYLIST:") + oneLine(playlist.name));
    for (const Track& track : tracks) {
        const double d = track.duration;
        // The range is tested before the cast because converting a double outside qint64 is
        // undefined; 0x1p63 is the first value too large. 215.9 is written as 215.
        const qint64 seconds = std::isfinite(d) && std::abs(d) < 0x1p63 ? qint64(std::trunc(d)) : -1;
        // Artist and title go in through a single arg call, so a "%3" inside an artist's name is
        // not taken for a placeholder.
        out.append(QStringLiteral("#EXTINF:%1,%2 - %3").arg(seconds).arg(oneLine(track.artist), oneLine(track.title)));
        if (const std::optional<QString> path = track.filePath()) {
            out.append(hasLineBreak(*path) ? QUrl::fromLocalFile(*path).toString(QUrl::FullyEncoded) : *path);
        } else {
            // A track without a file still gets an entry line; otherwise the next #EXTINF would
            // replace this one on reading and the track would vanish.
            out.append(oneLine(track.artist + QStringLiteral(" - ") + track.title));
        }
    }
    return out.join(QLatin1Char('\n'));
}

QString sanitizedFileName(const QString& name)
{
    QString result = name;
    for (QChar& c : result) {
        if (QStringView(u"/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    // Runs after the replacement and before the empty check, so a name of blanks also gets the
    // default.
    result = trimSpacesAndTabs(result).toString();
    return result.isEmpty() ? QStringLiteral("Lista") : result;
}

QString resultText(const ParseResult& result)
{
    QStringList paragraphs;
    const qint64 found = result.tracks.size();
    paragraphs.append(found == 1 ? localised("1 canción encontrada")
                                 : localised("%1 canciones encontradas").arg(found));
    const qint64 missing = result.missing.size();
    if (missing > 0) {
        paragraphs.append(missing == 1 ? localised("1 canción no encontrada en tu biblioteca")
                                       : localised("%1 canciones no encontradas en tu biblioteca").arg(missing));
        QStringList bullets;
        // Eight misses are listed in full with no ellipsis; nine show eight bullets and then "…".
        for (qsizetype i = 0; i < std::min<qsizetype>(missing, 8); ++i) {
            const MissingEntry& entry = result.missing[i];
            bullets.append(QStringLiteral("• ")
                           + (entry.artist.isEmpty() ? QString() : entry.artist + QStringLiteral(" – "))
                           + entry.title);
        }
        QString list = bullets.join(QLatin1Char('\n'));
        if (missing > 8)
            list += QStringLiteral("\n…");
        paragraphs.append(list);
        paragraphs.append(localised("Podés importarlas después desde la biblioteca."));
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

Playlist importedPlaylist(const ParseResult& result)
{
    Playlist playlist;
    playlist.id = QUuid::createUuid();
    playlist.name = result.name;
    for (const Track& track : result.tracks)
        playlist.trackIDs.append(track.id);
    playlist.dateCreated = Clock::now();
    // Copied rather than read from the clock again, so both dates of a new playlist are equal.
    playlist.dateModified = playlist.dateCreated;
    playlist.symbolName = QStringLiteral("music.note.list");
    playlist.colorHex = QStringLiteral("#5E81F4");
    // Keeps the tracks in the order of the file.
    playlist.sortByTitle = false;
    return playlist;
}

}  // namespace PlaylistIO
}  // namespace sondrel
