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
#include <QFile>
#include <QFileInfo>
#include <QPointer>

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

struct KeptFile {
    QString fileToRead;
    std::optional<QString> storedName;
};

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

// A new track being built, with the file it came from.
struct NewTrack {
    QString sourcePath;
    Track track;
};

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
    const qsizetype total = collected.size();
    setImportTotal(total);

    std::vector<NewTrack> newTracks;
    for (qsizetype i = 0; i < total; ++i) {
        setImportProgress(double(i + 1) / double(total));
        setImportedCount(i + 1);
        const QString& path = collected[i];
        const QString name = fileName(path);
        if (knownPaths.contains(path)) {
            Log::line(QStringLiteral("⏭️ Already imported: ") + shown(name));
            continue;
        }

        const QByteArray bookmark = Bookmark::make(path);
        if (bookmark.isEmpty()) {
            Log::line(QStringLiteral("⚠️ Bookmark failed: ") + shown(name));
            if (mode == ImportStorageMode::reference) {
                setImportWarnings(m_importWarnings + QStringList{name + kNoReferenceWarning});
                continue;
            }
        }

        KeptFile kept{path, std::nullopt};
        if (mode == ImportStorageMode::copy) {
            if (const auto stored = copyIntoStorage(path, name)) {
                Log::line(QStringLiteral("📦 Copied to sandbox: ") + shown(*stored));
                kept = KeptFile{musicStorageFolder() + QLatin1Char('/') + *stored, stored};
            } else if (bookmark.isEmpty()) {
                // Neither a copy nor a reference: such a track could never play.
                Log::line(QStringLiteral("⚠️ Copy failed: ") + shown(name));
                setImportWarnings(m_importWarnings + QStringList{name + kNoReferenceWarning});
                continue;
            } else {
                Log::line(QStringLiteral("⚠️ Copy failed, using bookmark: ") + shown(name));
                setImportWarnings(m_importWarnings + QStringList{name + kNoCopyWarning});
            }
        }

        const ImportTags tags = co_await readImportTags(kept.fileToRead, QUrl::fromLocalFile(path));
        if (!self)
            co_return {};
        const double duration = std::isfinite(tags.duration) ? tags.duration : 0.0;
        Log::line(QStringLiteral("✅ '") + shown(tags.title) + QStringLiteral("' — ") + shown(tags.artist) +
                  QStringLiteral(" (") + QString::asprintf("%.1f", duration) + QStringLiteral("s)"));

        std::optional<float> gain = co_await VolumeNormalizer::shared().readReplayGain(kept.fileToRead);
        if (!self)
            co_return {};
        if (!gain) {
            gain = co_await VolumeNormalizer::shared().analyzeLoudness(kept.fileToRead);
            if (!self)
                co_return {};
        }

        Track track;
        track.id = QUuid::createUuid();
        track.title = tags.title;
        track.artist = tags.artist;
        track.album = tags.album;
        track.duration = duration;
        track.bookmarkData = bookmark;
        track.localPath = kept.storedName;
        track.artworkData = tags.artworkData;
        track.genre = tags.genre;
        if (tags.year)
            track.year = *tags.year;
        if (tags.trackNumber)
            track.trackNumber = *tags.trackNumber;
        track.rating = rating;
        if (gain && std::isfinite(*gain))
            track.replayGain = *gain;
        track.dateAdded = Clock::now();
        newTracks.push_back(NewTrack{path, std::move(track)});
    }

    // Another import may have added some of these files meanwhile.
    if (!newTracks.empty()) {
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
