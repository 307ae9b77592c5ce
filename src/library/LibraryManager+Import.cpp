// Importing audio files and folders, and the album and year completion that follows an import.

#include "library/LibraryManager.h"

#include "artwork/ArtworkFetcher.h"
#include "library/ImportStorageMode.h"
#include "library/ImportTags.h"
#include "platform/Bookmark.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Task.h"
#include "playback/VolumeNormalizer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace sondrel {

namespace {

const QString kNoAudioFound = QStringLiteral("No se encontraron archivos de audio.\nFormatos soportados: MP3, M4A, AAC, WAV, FLAC, AIFF.");
const QString kAllKnown = QStringLiteral("Todos los archivos ya estaban en la biblioteca.");
const QString kNothingImported = QStringLiteral("No se pudo importar ningún archivo. Verificá los permisos.");
const QString kNoReferenceWarning = QStringLiteral(": no se pudo crear la referencia al archivo");
const QString kNoCopyWarning = QStringLiteral(": se importó sin copia local (podría no estar disponible offline)");

constexpr double kCompletionPause = 0.2;

QString shown(const QString& text) { return Log::escapeControl(text); }

QString localPath(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

QString fileName(const QString& path) { return QFileInfo(QDir::cleanPath(path)).fileName(); }

bool isSupported(const QString& lowerExtension)
{
    return LibraryManager::supportedImportExtensions().contains(lowerExtension);
}

// Whether the file can be read now; files need no grant of access on this system.
bool startAccess(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isReadable();
}

// Appends the audio files under `folder` depth first, in listing order, skipping hidden entries.
// Folders already visited (by canonical path) are not entered again, so links cannot loop.
void collectAudioFiles(const QString& folder, QSet<QString>& visited, QStringList& collected)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            collectAudioFiles(entry.filePath(), visited, collected);
        else if (isSupported(entry.suffix().toLower()))
            collected.append(entry.filePath());
    }
}

// The paths of the library tracks' own playable files.
QSet<QString> knownPathsOf(const QList<Track>& tracks)
{
    QSet<QString> paths;
    paths.reserve(tracks.size());
    for (const Track& track : tracks) {
        if (const auto url = track.fileURL())
            paths.insert(url->toLocalFile());
    }
    return paths;
}

// Copies `path` into the storage folder, under its own name or, when that is taken, a fresh UUID and "-".
std::optional<QString> copyIntoStorage(const QString& path, const QString& name)
{
    const QString folder = musicStorageFolder();
    QString destination = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(destination))
        destination = folder + QLatin1Char('/') + json::uuidString(QUuid::createUuid()) + QLatin1Char('-') + name;
    if (!QFile::copy(path, destination))
        return std::nullopt;
    return QFileInfo(destination).fileName();
}

// One collected file after the steps that need no reading: the duplicate test, the bookmark and the copy.
// Its console lines and warning wait for the file's turn, so that they come in file order.
struct PreparedFile {
    QString path;
    QStringList lines;
    std::optional<QString> warning;
    bool keep = false;       // false: a duplicate, or a file that could not be kept
    QByteArray bookmark;
    QString fileToRead;
    std::optional<QString> storedName;
};

PreparedFile prepareFile(const QString& path, ImportStorageMode mode, const QSet<QString>& knownPaths)
{
    PreparedFile file;
    file.path = path;
    const QString name = fileName(path);
    if (knownPaths.contains(path)) {
        file.lines.append(QStringLiteral("⏭️ Already imported: ") + shown(name));
        return file;
    }
    file.bookmark = Bookmark::make(path);
    if (file.bookmark.isEmpty()) {
        file.lines.append(QStringLiteral("⚠️ Bookmark failed: ") + shown(name));
        if (mode == ImportStorageMode::reference) {
            file.warning = name + kNoReferenceWarning;
            return file;
        }
    }
    file.fileToRead = path;
    if (mode == ImportStorageMode::copy) {
        if (const auto stored = copyIntoStorage(path, name)) {
            file.lines.append(QStringLiteral("📦 Copied to sandbox: ") + shown(*stored));
            file.storedName = stored;
            file.fileToRead = musicStorageFolder() + QLatin1Char('/') + *stored;
        } else if (file.bookmark.isEmpty()) {
            // Neither a copy nor a reference: such a track could never play.
            file.lines.append(QStringLiteral("⚠️ Copy failed: ") + shown(name));
            file.warning = name + kNoReferenceWarning;
            return file;
        } else {
            file.lines.append(QStringLiteral("⚠️ Copy failed, using bookmark: ") + shown(name));
            file.warning = name + kNoCopyWarning;
        }
    }
    file.keep = true;
    return file;
}

// What one read of a file gives: its tags when the duration came on the first load, and the replay gain
// its items carry.
struct FirstRead {
    std::optional<ImportTags> tags;
    std::optional<float> gain;
};

FirstRead readFirst(const PreparedFile& file)
{
    FirstRead read;
    if (!file.keep)
        return read;
    const MediaInfo info = TagReader::read(file.fileToRead);
    if (info.duration && *info.duration > 0) {
        ImportTags tags = importTagsFromItems(info.metadataLoaded ? info.items : std::vector<MetadataItem>{},
                                              defaultImportTitle(QUrl::fromLocalFile(file.path)));
        tags.duration = *info.duration;
        read.tags = std::move(tags);
    }
    if (info.metadataLoaded)
        read.gain = VolumeNormalizer::replayGainFromItems(info.items);
    return read;
}

void appendRead(QList<FirstRead>& reads, const FirstRead& read) { reads.append(read); }

// A new track being built, with the file it came from.
struct NewTrack {
    QString sourcePath;
    Track track;
};

// Files prepared in one go before their reading: bounded in number and in main-thread time (copies).
constexpr qsizetype kBatchFiles = 64;
constexpr qint64 kBatchMilliseconds = 20;

}  // namespace

const QStringList& LibraryManager::supportedImportExtensions()
{
    static const QStringList extensions{QStringLiteral("mp3"),  QStringLiteral("m4a"), QStringLiteral("aac"),
                                        QStringLiteral("wav"),  QStringLiteral("flac"), QStringLiteral("aiff"),
                                        QStringLiteral("aif"),  QStringLiteral("caf"), QStringLiteral("opus")};
    return extensions;
}

QString LibraryManager::importWarningsSummary(const QStringList& warnings)
{
    const qsizetype count = warnings.size();
    QString text = QString::number(count) + QStringLiteral(" archivo") + (count == 1 ? QString() : QStringLiteral("s")) +
                   QStringLiteral(" con problemas:\n") + warnings.mid(0, 5).join(QLatin1Char('\n'));
    if (count >= 6)
        text += QStringLiteral("\n… y ") + QString::number(count - 5) + QStringLiteral(" más.");
    return text;
}

QCoro::Task<QList<QUuid>> LibraryManager::importURLs(QList<QUrl> urls, std::optional<QUuid> targetPlaylistID,
                                                     std::optional<qint64> rating)
{
    QPointer<LibraryManager> self(this);
    setIsImporting(true);
    setImportProgress(0);
    setImportWarnings({});
    setImportError(std::nullopt);
    const ImportStorageMode mode = ImportStorage::current();
    Log::line(QStringLiteral("📂 importURLs called with ") + QString::number(urls.size()) + QStringLiteral(" URL(s)"));

    // Collect.
    QStringList collected;
    for (const QUrl& url : urls) {
        const QString path = localPath(url);
        const QString name = fileName(path);
        Log::line(QStringLiteral("🔐 startAccess '") + shown(name) + QStringLiteral("': ") +
                  (startAccess(path) ? QStringLiteral("true") : QStringLiteral("false")));
        if (QFileInfo(path).isDir()) {
            Log::line(QStringLiteral("📁 Directory — scanning recursively…"));
            QSet<QString> visited;
            collectAudioFiles(path, visited, collected);
            Log::line(QStringLiteral("   → ") + QString::number(collected.size()) + QStringLiteral(" audio file(s) found"));
            continue;
        }
        const QString extension = QFileInfo(name).suffix().toLower();
        if (isSupported(extension)) {
            Log::line(QStringLiteral("🎵 Audio file: ") + shown(name));
            collected.append(path);
        } else {
            Log::line(QStringLiteral("⏭️ Not audio (") + shown(extension) + QStringLiteral("): ") + shown(name));
        }
    }
    Log::line(QStringLiteral("🎵 Total audio URLs: ") + QString::number(collected.size()));

    if (collected.isEmpty()) {
        setImportError(kNoAudioFound);
        setIsImporting(false);
        co_return {};
    }

    QSet<QString> knownPaths = knownPathsOf(m_tracks);
    // Whether the library changed while this import waited (another import, an edit, a sync).
    bool libraryChanged = false;
    QObject watcher;
    connect(this, &LibraryManager::tracksChanged, &watcher, [&libraryChanged]() { libraryChanged = true; });
    const qsizetype total = collected.size();
    setImportTotal(total);

    std::vector<NewTrack> newTracks;
    for (qsizetype start = 0; start < total;) {
        // Prepare a batch on this thread, then read it off the main thread in one go.
        QList<PreparedFile> batch;
        QElapsedTimer preparing;
        preparing.start();
        while (start + batch.size() < total && batch.size() < kBatchFiles &&
               (batch.isEmpty() || preparing.elapsed() < kBatchMilliseconds))
            batch.append(prepareFile(collected[start + batch.size()], mode, knownPaths));
        // Mapped straight from this thread: a pool thread blocking on work queued to the same pool
        // deadlocks once every pool thread does so (two imports on two cores, or one on a single core).
        QFuture<QList<FirstRead>> reading = QtConcurrent::mappedReduced<QList<FirstRead>>(
            batch, readFirst, appendRead, QtConcurrent::OrderedReduce | QtConcurrent::SequentialReduce);
        const QList<FirstRead> reads = co_await reading;
        if (!self)
            co_return {};

        for (qsizetype b = 0; b < batch.size(); ++b) {
            const qsizetype i = start + b;
            const PreparedFile& file = batch.at(b);
            setImportProgress(double(i + 1) / double(total));
            setImportedCount(i + 1);
            for (const QString& line : file.lines)
                Log::line(line);
            if (file.warning)
                setImportWarnings(m_importWarnings + QStringList{*file.warning});
            if (!file.keep)
                continue;

            ImportTags tags;
            std::optional<float> gain;
            if (reads[b].tags) {
                tags = *reads[b].tags;
                gain = reads[b].gain;
            } else {
                // No duration on the first load: the full reading with its retries.
                auto slowTags = readImportTags(file.fileToRead, QUrl::fromLocalFile(file.path));
                tags = co_await slowTags;
                if (!self)
                    co_return {};
                auto slowGain = VolumeNormalizer::shared().readReplayGain(file.fileToRead);
                gain = co_await slowGain;
                if (!self)
                    co_return {};
            }
            const double duration = std::isfinite(tags.duration) ? tags.duration : 0.0;
            Log::line(QStringLiteral("✅ '") + shown(tags.title) + QStringLiteral("' — ") + shown(tags.artist) +
                      QStringLiteral(" (") + QString::asprintf("%.1f", duration) + QStringLiteral("s)"));
            if (!gain) {
                auto measuring = VolumeNormalizer::shared().analyzeLoudness(file.fileToRead);
                gain = co_await measuring;
                if (!self)
                    co_return {};
            }

            Track track;
            track.id = QUuid::createUuid();
            track.title = tags.title;
            track.artist = tags.artist;
            track.album = tags.album;
            track.duration = duration;
            track.bookmarkData = file.bookmark;
            track.localPath = file.storedName;
            track.artworkData = tags.artworkData;
            track.genre = tags.genre;
            track.year = tags.year;
            track.trackNumber = tags.trackNumber;
            track.rating = rating;
            if (gain && std::isfinite(*gain))
                track.replayGain = *gain;
            track.dateAdded = Clock::now();
            newTracks.push_back(NewTrack{file.path, std::move(track)});
        }
        start += batch.size();
    }

    // Another import may have added some of these files meanwhile.
    if (!newTracks.empty() && libraryChanged) {
        const QSet<QString> nowKnown = knownPathsOf(m_tracks);
        std::erase_if(newTracks, [&](const NewTrack& added) {
            if (!nowKnown.contains(added.sourcePath))
                return false;
            Log::line(QStringLiteral("⏭️ Already imported: ") + shown(fileName(added.sourcePath)));
            if (added.track.localPath)
                QFile::remove(musicStorageFolder() + QLatin1Char('/') + *added.track.localPath);
            return true;
        });
        knownPaths.unite(nowKnown);
    }

    Log::line(QStringLiteral("🏁 Done: ") + QString::number(newTracks.size()) + QStringLiteral(" new track(s)"));
    QList<QUuid> ids;
    ids.reserve(qsizetype(newTracks.size()));
    if (!newTracks.empty()) {
        QList<Track> candidates;
        modifyTracks([&](QList<Track>& tracks) {
            tracks.reserve(tracks.size() + qsizetype(newTracks.size()));
            for (const NewTrack& added : newTracks) {
                ids.append(added.track.id);
                tracks.append(added.track);
                const Track& t = added.track;
                if (t.album.isEmpty() && !t.title.isEmpty() && !t.artist.isEmpty())
                    candidates.append(t);
            }
        });
        if (targetPlaylistID) {
            for (const QUuid& id : std::as_const(ids))
                addTrackToPlaylist(id, *targetPlaylistID);
        }
        save();
        if (!candidates.isEmpty()) {
            spawn([self, candidates]() -> QCoro::Task<> {
                if (self)
                    co_await self->completeAlbumsAndYears(candidates);
            });
        }
    } else {
        const bool allKnown = std::all_of(collected.cbegin(), collected.cend(),
                                          [&](const QString& path) { return knownPaths.contains(path); });
        setImportError(allKnown ? kAllKnown : kNothingImported);
    }
    if (!m_importWarnings.isEmpty())
        setImportError(importWarningsSummary(m_importWarnings));
    setImportProgress(1);
    setIsImporting(false);
    co_return ids;
}

QCoro::Task<> LibraryManager::completeAlbumsAndYears(QList<Track> candidates)
{
    QPointer<LibraryManager> self(this);
    for (const Track& candidate : std::as_const(candidates)) {
        const std::optional<MetadataLookup> answer =
            co_await ArtworkFetcher::shared().lookupMetadata(candidate.artist, candidate.title);
        if (!self)
            co_return;
        const bool hasAlbum = answer && answer->album && !answer->album->isEmpty();
        if (hasAlbum && answer->album->toLower() == candidate.artist.toLower())
            continue;
        if (hasAlbum) {
            const qsizetype index = indexOfTrack(candidate.id);
            // An album typed meanwhile is the user's and stays.
            if (index >= 0 && m_tracks[index].album.isEmpty())
                modifyTracks([&](QList<Track>& tracks) { tracks[index].album = *answer->album; });
            if (index >= 0 && answer->year && !m_tracks[index].year)
                modifyTracks([&](QList<Track>& tracks) { tracks[index].year = *answer->year; });
        }
        co_await sleepFor(kCompletionPause);
        if (!self)
            co_return;
    }
    save();
}

}  // namespace sondrel
