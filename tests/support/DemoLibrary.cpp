/*
 * Writes a made-up library to the app's own folders: tracks with their details, and if asked for,
 * covers, play dates and silent audio files, then playlists and the default smart playlists.
 * Nearly every value is worked out from the track's index, so the same options give the same
 * library except for the random ids and the dates, which count back from now. The tracks are built
 * first because the playlists refer to their ids. A failure returns false and leaves what was
 * already written in place.
 */
#include "support/DemoLibrary.h"

#include <algorithm>

#include <unistd.h>

#include "library/LibraryManager.h"
#include "library/LibrarySaver.h"
#include "library/Playlist.h"
#include "library/SmartPlaylist.h"
#include "library/Track.h"
#include "platform/AppPaths.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QtEndian>
#include <QImage>
#include <QPainter>

namespace sondrel::demo {

namespace {
// These are UTF-8 bytes and have to go through QString::fromUtf8() to keep their accents.
const char* const kArtists[] = {"Los Andes Eléctricos", "Mara Quintana", "Trío Ribera", "Niebla Sur", "Delta Norte",
                                "Aurora Vidal", "Club Pampa", "Ceibo", "Los Faroles", "Estela Marín"};
const char* const kAlbums[] = {"Luz de invierno", "Rutas", "Casa abierta", "Mareas", "Noches de ciudad",
                               "Campo y cielo", "El puerto", "Hojas"};
const char* const kWords[] = {"Canción", "Vals", "Milonga", "Zamba", "Baile", "Camino", "Río", "Mañana",
                              "Ventana", "Lluvia", "Tarde", "Viento", "Silencio", "Fuego", "Verano"};
const char* const kGenres[] = {"Rock", "Folklore", "Tango", "Pop", "Jazz", "Electrónica"};

QByteArray drawArtwork(int seed, int padTo)
{
    QImage image(300, 300, QImage::Format_RGB32);
    // 47 and 360 share no factor, so 360 seeds in a row get 360 different hues.
    const QColor base = QColor::fromHsv((seed * 47) % 360, 120, 200);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 300, 300);
    gradient.setColorAt(0, base.lighter(130));
    gradient.setColorAt(1, base.darker(160));
    // A new QImage has undefined pixels; this fill covers all of them.
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawEllipse(QPoint(150 + (seed % 7) * 10, 150), 90, 90);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    // JPEG readers ignore what follows the end marker: pad with a comment-free tail to the asked size.
    if (padTo > bytes.size())
        bytes.append(QByteArray(padTo - bytes.size(), char(seed & 0x7F)));
    return bytes;
}
// A silent 8-bit mono WAV of `seconds` at 1000 samples a second: small, and of the track's true length.
bool writeSilentWav(const QString& path, double seconds)
{
    constexpr quint32 kRate = 1000;
    const quint32 samples = quint32(seconds * kRate);
    QByteArray bytes;
    const auto u32 = [&bytes](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    };
    const auto u16 = [&bytes](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    };
    bytes.append("RIFF");
    // The RIFF size leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36. A track of 150 s has 150,000 samples and a file of 150,044 bytes.
    // Whole seconds give an even count, so the data chunk needs no padding byte.
    u32(36 + samples);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);      // PCM
    u16(1);      // mono
    u32(kRate);
    u32(kRate);  // bytes per second
    u16(1);      // block align
    u16(8);      // bits per sample
    bytes.append("data");
    u32(samples);
    bytes.append(QByteArray(qsizetype(samples), char(0x80)));  // 8-bit PCM is unsigned: 128 is silence
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
}  // namespace

bool writeDemoLibrary(const DemoLibraryOptions& options)
{
    QList<Track> tracks;
    tracks.reserve(options.trackCount);
    // Read once, so that all dates in the library are relative to the same moment.
    const Date now = Date::now();
    QByteArray albumCover;
    QHash<double, QString> firstOfLength;  // with linkedAudio: the file written for each length
    for (int i = 0; i < options.trackCount; ++i) {
        Track track;
        track.id = QUuid::createUuid();
        // Six tracks in a row share artist and album, matching the track numbers 1 to 6: index 13
        // is in group 2, "Trío Ribera" with "Casa abierta", as track 2. The pairs repeat after 40
        // groups.
        const int artist = (i / 6) % int(std::size(kArtists));
        const int album = (i / 6) % int(std::size(kAlbums));
        track.title = QStringLiteral("%1 %2").arg(QString::fromUtf8(kWords[i % int(std::size(kWords))]),
                                                  QString::fromUtf8(kWords[(i * 7 + 3) % int(std::size(kWords))]).toLower());
        track.artist = QString::fromUtf8(kArtists[artist]);
        track.album = QString::fromUtf8(kAlbums[album]);
        // Whole seconds from 150 to 329. As 37 and 180 share no factor, all 180 lengths occur
        // before one returns, so linked audio writes at most 180 real files.
        track.duration = 150 + (i * 37) % 180;
        track.genre = QString::fromUtf8(kGenres[artist % int(std::size(kGenres))]);
        // Spreads the live tracks evenly: 8 among 100 gives a step of 12, so indexes 0, 12 and on
        // to 84 are marked, and the second test keeps out 96, which would be a ninth. Asking for
        // more than there are tracks marks every one.
        if (options.liveTracks > 0 && i % std::max(1, options.trackCount / options.liveTracks) == 0 &&
            i / std::max(1, options.trackCount / options.liveTracks) < options.liveTracks)
            track.title += QStringLiteral(" (en vivo)");
        track.year = 1990 + (i % 30);
        track.trackNumber = 1 + i % 6;
        track.rating = (i % 5) + 1;
        track.playCount = (i * 13) % 40;
        track.dateAdded = Date{now.seconds - 86400.0 * (i % 200)};
        if (options.historyDays > 0) {
            // Up to one play in four dated, oldest first, more of them in recent days.
            const int dated = int(track.playCount) / 4;
            for (int k = dated; k >= 1; --k) {
                // Counted in quarter days and wrapped at historyDays: with 30 days, index 3 and k
                // = 9 give 576 % 120 = 96, so 24 days ago. Because of the wrap, the dates do not
                // come out in order and need the sort below, on which lastPlayed relies.
                const double daysAgo = double((k * k * 7 + i * 3) % (options.historyDays * 4)) / 4.0;
                track.playHistory.append(Date{now.seconds - 86400.0 * daysAgo - 3600.0 * (i % 12)});
            }
            std::sort(track.playHistory.begin(), track.playHistory.end());
            if (!track.playHistory.isEmpty())
                track.lastPlayed = track.playHistory.last();
        }
        track.bookmarkData = QByteArray();
        if (options.audioFiles) {
            const QString name = QStringLiteral("demo-%1.wav").arg(i + 1, 3, 10, QLatin1Char('0'));
            const QString path = QDir(musicStorageFolder()).filePath(name);
            if (!QDir().mkpath(musicStorageFolder()))
                return false;
            // The table is filled only with linkedAudio; without it this is always empty and each
            // track gets a file of its own.
            const QString first = firstOfLength.value(track.duration);
            if (!first.isEmpty()) {
                // A hard link gives the track its own name without using space for the audio
                // again. link() does not replace an existing name, so linked audio needs a music
                // folder without files from an earlier run.
                if (::link(QFile::encodeName(first).constData(), QFile::encodeName(path).constData()) != 0)
                    return false;
            } else {
                if (!writeSilentWav(path, track.duration))
                    return false;
                if (options.linkedAudio)
                    firstOfLength.insert(track.duration, path);
            }
            // Only the name is stored, relative to the music folder.
            track.localPath = name;
        }
        if (options.tracksPerCover > 0) {
            // The number tells the groups apart that share a cover: with 12 tracks per cover,
            // indexes 0 to 11 get 1 and 12 to 23 get 2. The cover is drawn at the first track of a
            // group and kept for the others.
            track.album = QStringLiteral("%1 %2").arg(track.album).arg(i / options.tracksPerCover + 1);
            if (i % options.tracksPerCover == 0)
                albumCover = drawArtwork(i / options.tracksPerCover, options.artworkBytes);
            track.artworkData = albumCover;
        } else if (options.artworkEvery > 0 && i % options.artworkEvery == 0) {
            // The seed is the group of six, so tracks of one album that have a cover get the same
            // picture.
            track.artworkData = drawArtwork(i / 6, options.artworkBytes);
        }
        tracks << track;
    }
    QList<Playlist> playlists;
    const char* const names[] = {"Para correr", "Domingo", "Favoritas", "Viaje", "Cena", "Concentración", "Fiesta"};
    for (int p = 0; p < options.playlistCount; ++p) {
        Playlist playlist;
        playlist.id = QUuid::createUuid();
        playlist.name = QString::fromUtf8(names[p % int(std::size(names))]);
        // Playlist 0 takes indexes 0, 3, 6 and so on, playlist 1 takes 1, 5, 9: later ones start
        // further on and are sparser. One that starts past the last track stays empty.
        for (int i = p; i < tracks.size(); i += 3 + p)
            playlist.trackIDs << tracks[i].id;
        playlist.dateCreated = now;
        playlist.dateModified = now;
        playlist.symbolName = QStringLiteral("music.note.list");
        playlist.colorHex = QStringLiteral("#6A8A4F");
        playlists << playlist;
    }
    // Streamed as the library store writes them: a library of covers is gigabytes of text.
    QDir().mkpath(appSupportFolder());
    if (!LibrarySaver::write({appSupportFolder(), tracks, playlists}, [](const QString&, const QString&) {}).ok())
        return false;
    // The smart playlists a library has kept since its first launch: the defaults it was offered then.
    const std::optional<QByteArray> smart = encodeSmartPlaylists(LibraryManager::defaultSmartPlaylists(now));
    // QSaveFile puts the file in place only at commit(), so a failed step before it leaves no
    // half-written file under this name.
    QSaveFile smartFile(QDir(appSupportFolder()).filePath(LibraryManager::smartPlaylistsFileName));
    return smart && smartFile.open(QIODevice::WriteOnly) && smartFile.write(*smart) == smart->size() &&
           smartFile.commit();
}

}  // namespace sondrel::demo
