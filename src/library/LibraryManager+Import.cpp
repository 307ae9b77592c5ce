// Importing audio files and folders, and the album and year completion that follows an import.

#include "library/LibraryManager.h"
#include "library/ArtworkPool.h"
#include "library/AudioPanelFilter.h"

#include "library/ImportScan.h"
#include "library/ImportStorageMode.h"
#include "library/ImportTags.h"
#include "library/VolumeNormalizer.h"
#include "platform/Bookmark.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/MediaFileCheck.h"
#include "platform/Task.h"
#include "platform/WorkerPools.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <deque>

namespace sondrel {

namespace {

const QString kNoAudioFound = QStringLiteral("No se encontraron archivos de audio.\nFormatos soportados: MP3, M4A, AAC, WAV, FLAC, AIFF.");
const QString kAllKnown = QStringLiteral("Todos los archivos ya estaban en la biblioteca.");
const QString kNothingImported = QStringLiteral("No se pudo importar ningún archivo. Verificá los permisos.");
const QString kNoReferenceWarning = QStringLiteral(": no se pudo crear la referencia al archivo");
const QString kNoCopyWarning = QStringLiteral(": se importó sin copia local (podría no estar disponible offline)");

constexpr double kCompletionPause = 0.2;

using ImportScan::fileName;
using ImportScan::kUnreadableWarning;

QString shown(const QString& text) { return Log::escapeControl(text); }

QString localPath(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

// Whether the file can be read now; files need no grant of access on this system.
bool startAccess(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isReadable();
}

// What the import takes as already in the library: the paths of the tracks' own playable files and, for
// copy mode, their stored copies by original name (the stored name without its identifier prefix).
class KnownFiles {
public:
    void add(const Track& track)
    {
        const auto url = track.fileURL();
        if (!url)
            return;
        const QString path = url->toLocalFile();
        m_paths.insert(path);
        if (track.localPath)
            m_copiesByName[originalName(*track.localPath)].append(path);
    }
    void add(const QList<Track>& tracks)
    {
        m_paths.reserve(m_paths.size() + tracks.size());
        for (const Track& track : tracks)
            add(track);
    }
    // Another's files after these.
    void add(const KnownFiles& other)
    {
        m_paths.unite(other.m_paths);
        for (auto copies = other.m_copiesByName.cbegin(); copies != other.m_copiesByName.cend(); ++copies)
            m_copiesByName[copies.key()].append(copies.value());
    }
    bool containsPath(const QString& path) const { return m_paths.contains(path); }
    // A file kept by this import (its stored copy, else the file itself): a byte-identical file of the same
    // name later in the same import is a copy of it, as it would be in a later import.
    void addKept(const QString& name, const QString& keptPath) { m_copiesByName[name].append(keptPath); }
    // In copy mode a file is known also when a stored copy of the same original name and contents exists.
    bool contains(const QString& path, ImportStorageMode mode) const
    {
        if (containsPath(path))
            return true;
        if (mode != ImportStorageMode::copy)
            return false;
        if (m_knownCopies.contains(path))
            return true;
        const auto copies = m_copiesByName.constFind(fileName(path));
        if (copies == m_copiesByName.cend())
            return false;
        const qint64 size = QFileInfo(path).size();
        std::optional<QByteArray> digest;  // computed only once a copy of the same name and size turns up
        const bool known = std::any_of(copies->cbegin(), copies->cend(), [&](const QString& copy) {
            if (QFileInfo(copy).size() != size)
                return false;
            if (!digest)
                digest = contentDigest(path);
            // The digest of a large file covers its ends only: the whole contents decide.
            return !digest->isEmpty() && contentDigest(copy) == *digest &&
                   (size <= 2 * kDigestPart || sameContents(path, copy));
        });
        if (known)
            m_knownCopies.insert(path);
        return known;
    }

private:
    static constexpr qint64 kDigestPart = 64 * 1024;

    // What tells two files of the same size apart cheaply: a hash of the whole file when it is small, else
    // of its first and last 64 KB. Empty when the file cannot be read.
    static QByteArray contentDigest(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash hash(QCryptographicHash::Sha256);
        const qint64 size = file.size();
        if (size <= 2 * kDigestPart) {
            if (!hash.addData(&file))
                return {};
        } else {
            const QByteArray head = file.read(kDigestPart);
            if (head.size() != kDigestPart || !file.seek(size - kDigestPart))
                return {};
            const QByteArray tail = file.read(kDigestPart);
            if (tail.size() != kDigestPart)
                return {};
            hash.addData(head);
            hash.addData(tail);
        }
        hash.addData(QByteArray::number(size));
        return hash.result();
    }

    // Whether two files hold the same bytes, read side by side until they differ; false when either
    // cannot be read to its end.
    static bool sameContents(const QString& first, const QString& second)
    {
        constexpr qint64 kBlock = 1024 * 1024;
        QFile a(first), b(second);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
            return false;
        while (!a.atEnd()) {
            const QByteArray left = a.read(kBlock);
            if (left.isEmpty() || b.read(kBlock) != left)
                return false;
        }
        return b.atEnd();
    }

    // "<UUID>-song.mp3" → "song.mp3"; a name without that prefix is its own original name.
    static QString originalName(const QString& storedName)
    {
        static const QRegularExpression prefix(
            QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}-(?=.)"));
        const QRegularExpressionMatch match = prefix.match(storedName);
        return match.hasMatch() ? storedName.mid(match.capturedLength()) : storedName;
    }

    QSet<QString> m_paths;
    QHash<QString, QStringList> m_copiesByName;
    mutable QSet<QString> m_knownCopies;  // files found to be copies, not compared again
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

PreparedFile prepareFile(const QString& path, ImportStorageMode mode, KnownFiles& known)
{
    PreparedFile file;
    file.path = path;
    const QString name = fileName(path);
    if (known.contains(path, mode)) {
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
    known.addKept(name, file.fileToRead);
    return file;
}

// What one read of a file gives: its tags when the duration came on the first load, and its gain: the replay
// gain its items carry, else (for a file with a duration) its measured loudness.
struct FirstRead {
    std::optional<ImportTags> tags;
    std::optional<float> gain;
    bool gainAsked = false;  // both steps of the normaliser ran; `gain` is their answer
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
    if (read.tags && !read.gain) {
        read.gain = VolumeNormalizer::analyzeLoudnessNow(file.fileToRead);
        read.gainAsked = true;
    }
    return read;
}

// The workers that read and measure imported files: one per core, shared by imports running at once.
QThreadPool& readingPool()
{
    static QThreadPool& pool = WorkerPools::make(QThread::idealThreadCount());
    return pool;
}

// The workers that scan imported folders and look for the library's files; they wait on the reading workers,
// which do the listing and looking.
QThreadPool& scanningPool()
{
    static QThreadPool& pool = WorkerPools::make(2);
    return pool;
}

// What the library held when an import started: its files (see KnownFiles) and its tracks' ids.
struct KnownAtStart {
    KnownFiles files;
    QSet<QUuid> ids;
};

// The files of `tracks`, looked for in slices on the reading workers. Blocking.
KnownAtStart knownAtStart(const QList<Track>& tracks)
{
    constexpr qsizetype kSlice = 256;
    QList<qsizetype> slices;
    for (qsizetype first = 0; first < tracks.size(); first += kSlice)
        slices.append(first);
    const QList<KnownFiles> parts = QtConcurrent::blockingMapped(&readingPool(), slices, [&tracks](qsizetype first) {
        KnownFiles part;
        for (qsizetype i = first; i < std::min(first + kSlice, tracks.size()); ++i)
            part.add(tracks[i]);
        return part;
    });
    KnownAtStart known;
    for (const KnownFiles& part : parts)
        known.files.add(part);
    known.ids.reserve(tracks.size());
    for (const Track& track : tracks)
        known.ids.insert(track.id);
    return known;
}

// A prepared file with its reading under way.
struct PendingFile {
    PreparedFile file;
    QFuture<FirstRead> read;
};

// A new track being built, with the file it came from.
struct NewTrack {
    QString sourcePath;
    Track track;
};

// Files prepared (copied) and handed to the workers ahead of the one being added, per worker: enough that the
// workers keep reading while a busy machine keeps this thread waiting for its turn; preparing stops for a pass
// of the event loop after kBatchMilliseconds.
constexpr qsizetype kFilesAheadPerWorker = 16;
constexpr qint64 kBatchMilliseconds = 20;

}  // namespace

const QStringList& LibraryManager::supportedImportExtensions()
{
    static const QStringList extensions{QStringLiteral("mp3"),  QStringLiteral("m4a"), QStringLiteral("aac"),
                                        QStringLiteral("wav"),  QStringLiteral("flac"), QStringLiteral("aiff"),
                                        QStringLiteral("aif"),  QStringLiteral("caf"), QStringLiteral("opus")};
    return extensions;
}

QStringList audioFilePanelFilters()
{
    QStringList patterns;
    for (const QString& extension : LibraryManager::supportedImportExtensions())
        patterns << QStringLiteral("*.") + extension;
    return {QCoreApplication::translate("LibraryManager", "Audio") + QStringLiteral(" (") +
            patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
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

    // Every library track's file is looked for on disk (a file-system call or more each, a while in a large library):
    // on the workers, with a copy of the list, while the given folders are scanned and the window goes on.
    QFuture<KnownAtStart> resolving = QtConcurrent::run(&scanningPool(), knownAtStart, m_tracks);
    // Whether the library changes from this copy on (another import, an edit, a sync).
    bool libraryChanged = false;
    QObject watcher;
    connect(this, &LibraryManager::tracksChanged, &watcher, [&libraryChanged]() { libraryChanged = true; });

    // Collect.
    ImportScan::Collected found;
    for (const QUrl& url : urls) {
        const QString path = localPath(url);
        const QString name = fileName(path);
        Log::line(QStringLiteral("🔐 startAccess '") + shown(name) + QStringLiteral("': ") +
                  (startAccess(path) ? QStringLiteral("true") : QStringLiteral("false")));
        if (QFileInfo(path).isDir()) {
            Log::line(QStringLiteral("📁 Directory — scanning recursively…"));
            // Scanned on a worker (its listings on the reading workers) while the window goes on.
            QFuture<ImportScan::FolderScan> scanning =
                QtConcurrent::run(&scanningPool(), ImportScan::scanFolder, path, &readingPool());
            ImportScan::FolderScan scan = co_await scanning;
            if (!self)
                co_return {};
            found.paths.append(scan.collected.paths);
            found.identities.append(scan.collected.identities);
            if (!scan.warnings.isEmpty())
                setImportWarnings(m_importWarnings + scan.warnings);
            Log::line(QStringLiteral("   → ") + QString::number(found.paths.size()) +
                      QStringLiteral(" audio file(s) found"));
            continue;
        }
        const QString extension = QFileInfo(name).suffix().toLower();
        if (ImportScan::isSupported(extension)) {
            Log::line(QStringLiteral("🎵 Audio file: ") + shown(name));
            // A path that does not exist is taken like a file and fails later.
            const QFileInfo info(path);
            if (!info.exists() && !info.isSymLink()) {
                found.append(path);
            } else {
                QStringList warnings;
                ImportScan::admitFile(path, found, warnings);
                if (!warnings.isEmpty())
                    setImportWarnings(m_importWarnings + warnings);
            }
        } else {
            Log::line(QStringLiteral("⏭️ Not audio (") + shown(extension) + QStringLiteral("): ") + shown(name));
        }
    }
    const QStringList collected = ImportScan::withoutRepeats(found);
    Log::line(QStringLiteral("🎵 Total audio URLs: ") + QString::number(collected.size()));

    if (collected.isEmpty()) {
        setImportError(m_importWarnings.isEmpty() ? kNoAudioFound : importWarningsSummary(m_importWarnings));
        setIsImporting(false);
        co_return {};
    }

    KnownAtStart atStart = co_await resolving;
    if (!self)
        co_return {};
    KnownFiles known = std::move(atStart.files);
    const QSet<QUuid> tracksAtStart = std::move(atStart.ids);
    const qsizetype total = collected.size();
    setImportTotal(total);

    // Files are read and measured on the workers, many at once, while they are taken here one by one in their order.
    std::vector<NewTrack> newTracks;
    newTracks.reserve(size_t(total));
    std::deque<PendingFile> ahead;
    qsizetype prepared = 0;
    const qsizetype aheadLimit = kFilesAheadPerWorker * readingPool().maxThreadCount();
    for (qsizetype i = 0; i < total; ++i) {
        QElapsedTimer preparing;
        preparing.start();
        while (prepared < total && qsizetype(ahead.size()) < aheadLimit &&
               (ahead.empty() || preparing.elapsed() < kBatchMilliseconds)) {
            PreparedFile file = prepareFile(collected[prepared++], mode, known);
            QFuture<FirstRead> read = file.keep ? QtConcurrent::run(&readingPool(), readFirst, file)
                                                : QtFuture::makeReadyFuture(FirstRead{});
            ahead.push_back(PendingFile{std::move(file), std::move(read)});
        }
        const PendingFile pending = std::move(ahead.front());
        ahead.pop_front();
        QFuture<FirstRead> reading = pending.read;
        const FirstRead read = co_await reading;
        if (!self)
            co_return {};

        const PreparedFile& file = pending.file;
        setImportProgress(double(i + 1) / double(total));
        setImportedCount(i + 1);
        for (const QString& line : file.lines)
            Log::line(line);
        if (!file.keep) {
            if (file.warning)
                setImportWarnings(m_importWarnings + QStringList{*file.warning});
            continue;
        }

        ImportTags tags;
        std::optional<float> gain = read.gain;
        bool gainAsked = read.gainAsked;
        if (read.tags) {
            tags = *read.tags;
        } else {
            // No duration on the first load: the remaining attempts of the full reading.
            auto slowTags = readImportTags(file.fileToRead, QUrl::fromLocalFile(file.path), 1);
            tags = co_await slowTags;
            if (!self)
                co_return {};
            if (!tags.decodable) {
                // The only warning such a file gets: a missing copy does not matter for a file not imported.
                Log::line(QStringLiteral("⚠️ Unreadable, not imported: ") + shown(fileName(file.path)));
                setImportWarnings(m_importWarnings + QStringList{fileName(file.path) + kUnreadableWarning});
                if (file.storedName)
                    QFile::remove(musicStorageFolder() + QLatin1Char('/') + *file.storedName);
                continue;
            }
            auto slowGain = VolumeNormalizer::shared().readReplayGain(file.fileToRead);
            gain = co_await slowGain;
            if (!self)
                co_return {};
            gainAsked = false;
        }
        if (file.warning)
            setImportWarnings(m_importWarnings + QStringList{*file.warning});
        const double duration = std::isfinite(tags.duration) ? tags.duration : 0.0;
        Log::line(QStringLiteral("✅ '") + shown(tags.title) + QStringLiteral("' — ") + shown(tags.artist) +
                  QStringLiteral(" (") + QString::asprintf("%.1f", duration) + QStringLiteral("s)"));
        if (!gain && !gainAsked) {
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
        track.artworkData = ArtworkPool::shared().intern(tags.artworkData);
        track.genre = tags.genre;
        track.year = tags.year;
        track.trackNumber = tags.trackNumber;
        track.rating = rating;
        if (gain && std::isfinite(*gain))
            track.replayGain = *gain;
        track.dateAdded = Clock::now();
        newTracks.push_back(NewTrack{file.path, std::move(track)});
    }

    // Another import may have added some of these files meanwhile: only the tracks that came since the start
    // need looking at.
    if (!newTracks.empty() && libraryChanged) {
        QList<Track> arrived;
        for (const Track& track : std::as_const(m_tracks)) {
            if (!tracksAtStart.contains(track.id))
                arrived.append(track);
        }
        KnownFiles nowKnown;
        nowKnown.add(arrived);
        std::erase_if(newTracks, [&](const NewTrack& added) {
            if (!nowKnown.contains(added.sourcePath, mode))
                return false;
            Log::line(QStringLiteral("⏭️ Already imported: ") + shown(fileName(added.sourcePath)));
            if (added.track.localPath)
                QFile::remove(musicStorageFolder() + QLatin1Char('/') + *added.track.localPath);
            return true;
        });
        known.add(arrived);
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
                                          [&](const QString& path) { return known.contains(path, mode); });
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
    const MetadataLookupFunction lookup = m_metadataLookup;
    if (!lookup)
        co_return;
    for (const Track& candidate : std::as_const(candidates)) {
        const std::optional<MetadataLookup> answer = co_await lookup(candidate.artist, candidate.title);
        if (!self)
            co_return;
        const bool hasAlbum = answer && answer->album && !answer->album->isEmpty();
        if (hasAlbum && answer->album->toLower() == candidate.artist.toLower())
            continue;
        if (hasAlbum) {
            const qsizetype index = indexOfTrack(candidate.id);
            // An album typed meanwhile is the user's and stays.
            if (index >= 0 && std::as_const(m_tracks)[index].album.isEmpty())
                modifyTracks([&](QList<Track>& tracks) { tracks[index].album = *answer->album; });
            if (index >= 0 && answer->year && !std::as_const(m_tracks)[index].year)
                modifyTracks([&](QList<Track>& tracks) { tracks[index].year = *answer->year; });
        }
        co_await sleepFor(kCompletionPause);
        if (!self)
            co_return;
    }
    save();
}

}  // namespace sondrel
