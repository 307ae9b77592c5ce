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
#include <coroutine>
#include <deque>
#include <memory>

namespace sondrel {

namespace {

const QString kNoAudioFound = QStringLiteral("No se encontraron archivos de audio.\nFormatos soportados: MP3, M4A, AAC, WAV, FLAC, AIFF.");
const QString kAllKnown = QStringLiteral("Todos los archivos ya estaban en la biblioteca.");
const QString kNothingImported = QStringLiteral("No se pudo importar ningún archivo. Verificá los permisos.");
const QString kNoReferenceWarning = QStringLiteral(": no se pudo crear la referencia al archivo");
const QString kNoCopyWarning = QStringLiteral(": se importó sin copia local (podría no estar disponible offline)");
const QString kOutOfTimeWarning = QStringLiteral(": leerlo tardó demasiado; no se importó");
const QString kIncompleteFormat = QStringLiteral("%1: el archivo está incompleto; se importó lo que se puede reproducir (%2 de %3)");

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
// Runs on the preparing worker, one copy at a time for every import.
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
    bool known = false;      // a duplicate: the library holds it already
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
        file.known = true;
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

// Prepares `paths` in their order. The contents comparisons of copy mode and the copies read whole files: this
// runs on the preparing worker, which alone uses `known` meanwhile.
std::vector<PreparedFile> prepareFiles(QStringList paths, ImportStorageMode mode, std::shared_ptr<KnownFiles> known)
{
    std::vector<PreparedFile> files;
    files.reserve(size_t(paths.size()));
    for (const QString& path : std::as_const(paths))
        files.push_back(prepareFile(path, mode, *known));
    return files;
}

// What one read of a file gives: its tags when the duration came on the first load, and its gain: the replay
// gain its items carry, else (for a file with a duration) its measured loudness.
struct FirstRead {
    std::optional<ImportTags> tags;
    std::optional<float> gain;
    std::optional<QString> incompleteWarning;  // the file holds less than its header declares
    bool outOfTime = false;                     // its reading ran past its budget: not read again
    TagReader::Deadline deadline{};             // of the file's whole reading, further attempts included
};

// A decoded length this far from the one the file's structures give is the truth (they agree within the
// encoder's priming and padding).
constexpr double kDecodedLengthMargin = 0.1;

FirstRead readFirst(const PreparedFile& file)
{
    FirstRead read;
    if (!file.keep)
        return read;
    read.deadline = TagReader::readingDeadline();
    const MediaInfo info = TagReader::read(file.fileToRead, read.deadline);
    read.outOfTime = info.outOfTime;
    const std::optional<double> declared = info.declaredDuration;
    if (info.duration && *info.duration > 0) {
        ImportTags tags = importTagsFromItems(info.metadataLoaded ? info.items : std::vector<MetadataItem>{},
                                              defaultImportTitle(QUrl::fromLocalFile(file.path)));
        tags.duration = *info.duration;
        read.tags = std::move(tags);
    }
    if (info.metadataLoaded)
        read.gain = VolumeNormalizer::replayGainFromItems(info.items);
    if (read.tags && !read.gain) {
        // Decoded for its loudness: where that reached the end, its length is what plays.
        const VolumeNormalizer::Loudness loudness = VolumeNormalizer::measureLoudnessNow(file.fileToRead);
        read.gain = loudness.gain;
        const std::optional<double> decoded = loudness.decodedSeconds;
        if (decoded && *decoded > 0 && std::abs(*decoded - read.tags->duration) > kDecodedLengthMargin)
            read.tags->duration = *decoded;
    }
    if (read.tags && declared && *declared > read.tags->duration)
        read.incompleteWarning = kIncompleteFormat.arg(fileName(file.path), LibraryManager::lengthText(read.tags->duration),
                                                       LibraryManager::lengthText(*declared));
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

// The worker that prepares collected files (duplicate test, bookmark, copy): one for every import, so that the
// copies into the storage folder never race for a name.
QThreadPool& preparingPool()
{
    static QThreadPool& pool = WorkerPools::make(1);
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

// The files of one import being read, and the import waiting for them, on the window's thread. A reading that
// moves on (a file read, a file waiting for its retries, a batch prepared) wakes the import.
class ImportReading {
public:
    void moved()
    {
        if (!m_waiting)
            return;
        // Resumed from the event loop, not from inside the reading that moved.
        postToMain(QCoreApplication::instance(), [handle = std::exchange(m_waiting, {})]() { handle.resume(); });
    }
    struct NextMove {
        ImportReading* reading;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { reading->m_waiting = handle; }
        void await_resume() const noexcept {}
    };
    NextMove nextMove() { return NextMove{this}; }

    qsizetype retrying = 0;  // files waiting for their next duration load

private:
    std::coroutine_handle<> m_waiting;
};

// A prepared file and its reading.
struct FileInFlight {
    PreparedFile file;
    bool done = false;
    std::optional<ImportTags> tags;  // none when nothing could be decoded (or the file is not kept)
    std::optional<float> gain;
    std::optional<QString> incompleteWarning;
    bool outOfTime = false;
};

// Reads a kept file: a first read on a worker, then, when that gave no duration within its time, the remaining
// attempts of the full reading, within what is left of the same budget. Their pauses are timers: any number of such files wait at once while the others are read.
QCoro::Task<> readInFlight(std::shared_ptr<FileInFlight> entry, std::shared_ptr<ImportReading> reading)
{
    QFuture<FirstRead> first = QtConcurrent::run(&readingPool(), readFirst, entry->file);
    FirstRead read = co_await first;
    entry->tags = std::move(read.tags);
    entry->gain = read.gain;
    entry->incompleteWarning = std::move(read.incompleteWarning);
    entry->outOfTime = read.outOfTime;
    if (!entry->tags && !entry->outOfTime) {
        ++reading->retrying;
        reading->moved();
        auto slowTags = readImportTags(entry->file.fileToRead, QUrl::fromLocalFile(entry->file.path), 1, read.deadline);
        ImportTags tags = co_await slowTags;
        entry->outOfTime = tags.outOfTime;
        if (tags.decodable) {
            auto slowGain = VolumeNormalizer::shared().readReplayGain(entry->file.fileToRead);
            entry->gain = co_await slowGain;
            if (!entry->gain) {
                auto measuring = VolumeNormalizer::shared().analyzeLoudness(entry->file.fileToRead);
                entry->gain = co_await measuring;
            }
            entry->tags = std::move(tags);
        }
        --reading->retrying;
    }
    entry->done = true;
    reading->moved();
}

// Tells `reading` when a batch of prepared files is there.
QCoro::Task<> tellWhenPrepared(QFuture<void> batch, std::shared_ptr<ImportReading> reading)
{
    co_await batch;
    reading->moved();
}

// A new track being built, with the file it came from.
struct NewTrack {
    QString sourcePath;
    Track track;
};

// Files prepared and handed to the workers ahead of the one being added, per worker: enough that the workers
// keep reading while a busy machine keeps this thread waiting for its turn. Files waiting for their duration
// retries do not count; at most kRetryingAtOnce of them wait at once. Files are prepared in batches of at most
// kPreparedBatch; adding finished files stops for a pass of the event loop after kBatchMilliseconds.
constexpr qsizetype kFilesAheadPerWorker = 16;
constexpr qsizetype kRetryingAtOnce = 4096;
constexpr qsizetype kPreparedBatch = 64;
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
            const auto scan = [path]() {
                if (folderScanStartingForTesting)
                    folderScanStartingForTesting(path);
                return ImportScan::scanFolder(path, &readingPool());
            };
            QFuture<ImportScan::FolderScan> scanning = QtConcurrent::run(&scanningPool(), scan);
            ImportScan::FolderScan scanned = co_await scanning;
            if (!self)
                co_return {};
            found.paths.append(scanned.collected.paths);
            found.identities.append(scanned.collected.identities);
            addImportWarnings(scanned.warnings);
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
                addImportWarnings(warnings);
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
    // Used by the preparing worker while a batch is prepared, and here between batches.
    const auto known = std::make_shared<KnownFiles>(std::move(atStart.files));
    const QSet<QUuid> tracksAtStart = std::move(atStart.ids);
    const qsizetype total = collected.size();
    setImportTotal(total);

    // Files are prepared on a worker and read and measured on others, many at once, while they are taken here
    // one by one in their order.
    std::vector<NewTrack> newTracks;
    newTracks.reserve(size_t(total));
    qsizetype alreadyKnown = 0;  // files the library held already
    const auto reading = std::make_shared<ImportReading>();
    std::deque<std::shared_ptr<FileInFlight>> ahead;
    std::optional<QFuture<std::vector<PreparedFile>>> preparing;
    qsizetype prepared = 0;
    qsizetype taken = 0;
    const qsizetype aheadLimit = kFilesAheadPerWorker * readingPool().maxThreadCount();
    QElapsedTimer sincePass;
    sincePass.start();
    while (taken < total) {
        if (preparing && preparing->isFinished()) {
            for (PreparedFile& file : preparing->result()) {
                auto entry = std::make_shared<FileInFlight>();
                entry->file = std::move(file);
                if (entry->file.keep)
                    readInFlight(entry, reading);  // runs on by itself
                else
                    entry->done = true;
                ahead.push_back(std::move(entry));
            }
            preparing.reset();
        }
        const qsizetype room = aheadLimit - (qsizetype(ahead.size()) - reading->retrying);
        if (!preparing && prepared < total && room > 0 && reading->retrying < kRetryingAtOnce) {
            const qsizetype count = std::min({room, kPreparedBatch, total - prepared});
            preparing = QtConcurrent::run(&preparingPool(), prepareFiles, collected.mid(prepared, count), mode, known);
            prepared += count;
            tellWhenPrepared(QFuture<void>(*preparing), reading);
        }
        const bool headReady = !ahead.empty() && ahead.front()->done;
        if (!headReady && preparing && preparing->isFinished())
            continue;  // a batch that ended before anything could tell
        if (!headReady || sincePass.elapsed() >= kBatchMilliseconds) {
            if (!headReady) {
                co_await reading->nextMove();
            } else {
                co_await nextLoopPass();
            }
            if (!self)
                co_return {};
            sincePass.restart();
            continue;
        }

        const std::shared_ptr<FileInFlight> entry = std::move(ahead.front());
        ahead.pop_front();
        ++taken;
        const PreparedFile& file = entry->file;
        setImportProgress(double(taken) / double(total));
        setImportedCount(taken);
        for (const QString& line : file.lines)
            Log::line(line);
        if (file.known)
            ++alreadyKnown;
        if (!file.keep) {
            if (file.warning)
                addImportWarnings({*file.warning});
            continue;
        }
        if (!entry->tags) {
            // The only warning such a file gets: a missing copy does not matter for a file not imported.
            if (entry->outOfTime) {
                Log::line(QStringLiteral("⚠️ Reading took too long, not imported: ") + shown(fileName(file.path)));
                addImportWarnings({fileName(file.path) + kOutOfTimeWarning});
            } else {
                Log::line(QStringLiteral("⚠️ Unreadable, not imported: ") + shown(fileName(file.path)));
                addImportWarnings({fileName(file.path) + kUnreadableWarning});
            }
            if (file.storedName)
                QFile::remove(musicStorageFolder() + QLatin1Char('/') + *file.storedName);
            continue;
        }
        if (file.warning)
            addImportWarnings({*file.warning});
        if (entry->incompleteWarning) {
            Log::line(QStringLiteral("⚠️ Incomplete, imported as it plays: ") + shown(fileName(file.path)));
            addImportWarnings({*entry->incompleteWarning});
        }
        const ImportTags& tags = *entry->tags;
        const double duration = std::isfinite(tags.duration) ? tags.duration : 0.0;
        Log::line(QStringLiteral("✅ '") + shown(tags.title) + QStringLiteral("' — ") + shown(tags.artist) +
                  QStringLiteral(" (") + QString::asprintf("%.1f", duration) + QStringLiteral("s)"));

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
        if (entry->gain && std::isfinite(*entry->gain))
            track.replayGain = *entry->gain;
        track.dateAdded = Clock::now();
        newTracks.push_back(NewTrack{file.path, std::move(track)});
    }

    // Another import may have added some of these files meanwhile: only the tracks that came since the start
    // need looking at (on the preparing worker: in copy mode that compares contents).
    if (!newTracks.empty() && libraryChanged) {
        QList<Track> arrived;
        for (const Track& track : std::as_const(m_tracks)) {
            if (!tracksAtStart.contains(track.id))
                arrived.append(track);
        }
        QStringList sources;
        for (const NewTrack& added : newTracks)
            sources.append(added.sourcePath);
        const auto arrivedKnown = [arrived, sources, mode]() {
            KnownFiles nowKnown;
            nowKnown.add(arrived);
            QList<bool> isKnown;
            for (const QString& source : sources)
                isKnown.append(nowKnown.contains(source, mode));
            return isKnown;
        };
        QFuture<QList<bool>> comparing = QtConcurrent::run(&preparingPool(), arrivedKnown);
        const QList<bool> isKnown = co_await comparing;
        if (!self)
            co_return {};
        qsizetype index = 0;
        std::erase_if(newTracks, [&](const NewTrack& added) {
            if (!isKnown[index++])
                return false;
            Log::line(QStringLiteral("⏭️ Already imported: ") + shown(fileName(added.sourcePath)));
            if (added.track.localPath)
                QFile::remove(musicStorageFolder() + QLatin1Char('/') + *added.track.localPath);
            ++alreadyKnown;
            return true;
        });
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
        // Files passed over as already there are told as when all of them were.
        if (alreadyKnown > 0)
            setImportError(alreadyKnownText(alreadyKnown));
    } else {
        setImportError(alreadyKnown == total ? kAllKnown : kNothingImported);
    }
    if (!m_importWarnings.isEmpty())
        setImportError(importWarningsSummary(m_importWarnings));
    setImportProgress(1);
    setIsImporting(false);
    co_return ids;
}

QString LibraryManager::alreadyKnownText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 archivo ya estaba en la biblioteca.")
                      : QString::number(count) + QStringLiteral(" archivos ya estaban en la biblioteca.");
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
