/*
 * Turns a file's path into a byte record of its path and identity, and later finds the file from
 * it, even after a move nearby. make() writes the record; resolve() tries the recorded path, then
 * a place found earlier, then a bounded search. storedPath() and knownPath() answer without
 * touching the disk. Found moves are kept in a process-wide map keyed by the record's bytes, whose
 * lock is not held during disk work.
 */
#include "platform/Bookmark.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QIODevice>

#include <fcntl.h>
#include <sys/stat.h>

namespace sondrel::Bookmark {

namespace {

constexpr quint32 kMagic = 0x534E4442;  // "SNDB"
constexpr quint16 kVersion = 2;  // 2 adds the birth time
constexpr int kSearchDepth = 4;
constexpr int kSearchEntryLimit = 20000;

struct Record {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 birthSeconds = 0;  // 0: unknown
    quint32 birthNanoseconds = 0;
};

// What stat tells about a file, with its birth time where the file system keeps one.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    bool isDirectory = false;
    qint64 birthSeconds = 0;
    quint32 birthNanoseconds = 0;
};

// Gives nothing for empty, foreign, truncated or newer-version bytes. A version 1 record ends
// after the size, so its birth time stays 0 and sameFile() compares sizes instead.
std::optional<Record> decodeRecord(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QDataStream in(bytes);
    // Must match the stream version set in make(), or the fields could be read differently from
    // how they were written.
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    Record r;
    in >> magic >> version;
    if (magic != kMagic || version < 1 || version > kVersion)
        return std::nullopt;
    in >> r.path >> r.device >> r.inode >> r.size;
    if (version >= 2)
        in >> r.birthSeconds >> r.birthNanoseconds;
    if (in.status() != QDataStream::Ok || r.path.isEmpty())
        return std::nullopt;
    return r;
}

std::optional<FileId> statFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct statx sx {};
    // Without flags statx follows links, so a link yields the identity of its target.
    if (::statx(AT_FDCWD, native.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return std::nullopt;
    FileId id;
    // Major 8, minor 1 becomes 0x800000001: the halves cannot overlap.
    id.device = (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    id.inode = sx.stx_ino;
    id.size = qint64(sx.stx_size);
    id.isDirectory = S_ISDIR(sx.stx_mode);
    // The returned mask tells whether the file system supplied a birth time; otherwise both fields
    // stay 0, meaning unknown.
    if (sx.stx_mask & STATX_BTIME) {
        id.birthSeconds = sx.stx_btime.tv_sec;
        id.birthNanoseconds = sx.stx_btime.tv_nsec;
    }
    return id;
}

// The same file, not a later one that reuses a freed inode: device and inode, then the birth time
// when both sides know it, else the size.
bool sameFile(const Record& r, const FileId& id)
{
    if (id.isDirectory || id.device != r.device || id.inode != r.inode)
        return false;
    // With both birth times known the size is ignored, so a file that has grown since still
    // matches.
    if (r.birthSeconds != 0 && id.birthSeconds != 0)
        return id.birthSeconds == r.birthSeconds && id.birthNanoseconds == r.birthNanoseconds;
    return id.size == r.size;
}

// Resolved moves, so that a moved file is searched for once per process. Resolving runs on any
// thread (availability checks run off the main thread), so the map is reached under its lock.
QHash<QByteArray, QString>& cache()
{
    static QHash<QByteArray, QString> resolved;
    return resolved;
}

QMutex& cacheLock()
{
    static QMutex lock;
    return lock;
}

// For /a/b/c/x the roots are /a/b, then /a. The nearer one goes first, and its entries are met
// again, and counted again, under the second.
std::optional<QString> search(const Record& r)
{
    QStringList roots;
    QDir parent = QFileInfo(r.path).dir();
    if (parent.cdUp())
        roots << parent.absolutePath();
    if (parent.cdUp())
        roots << parent.absolutePath();
    int visited = 0;
    for (const QString& root : roots) {
        // Breadth-limited walk: depth and entry count are bounded so that a miss stays cheap.
        QList<QPair<QString, int>> pending{{root, 0}};
        while (!pending.isEmpty()) {
            const auto [folder, depth] = pending.takeFirst();
            QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
            while (it.hasNext()) {
                // The count covers files and folders over both roots; passing the limit ends the
                // whole search, not just this root.
                if (++visited > kSearchEntryLimit)
                    return std::nullopt;
                const QString path = it.next();
                const QFileInfo info = it.fileInfo();
                if (info.isDir()) {
                    // The root has depth 0, so folders down to depth 3 are listed and deeper ones
                    // are not entered.
                    if (depth + 1 < kSearchDepth)
                        pending.append({path, depth + 1});
                    continue;
                }
                if (const auto id = statFile(path); id && sameFile(r, *id))
                    return path;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

QByteArray make(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto id = absolute.isEmpty() ? std::nullopt : statFile(absolute);
    if (!id || id->isDirectory)
        return {};
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    // decodeRecord() reads the fields in this order; the birth time comes last because version 1
    // records stop before it.
    out << kMagic << kVersion << absolute << id->device << id->inode << id->size << id->birthSeconds
        << id->birthNanoseconds;
    return bytes;
}

std::optional<QString> storedPath(const QByteArray& bytes)
{
    const auto record = decodeRecord(bytes);
    if (!record)
        return std::nullopt;
    return record->path;
}

// The answer may be out of date: neither a remembered place nor the recorded path is checked
// against the disk.
std::optional<QString> knownPath(const QByteArray& bytes)
{
    {
        const QMutexLocker locker(&cacheLock());
        if (const auto it = cache().constFind(bytes); it != cache().constEnd())
            return *it;
    }
    return storedPath(bytes);
}

std::optional<QString> resolve(const QByteArray& bytes)
{
    const auto record = decodeRecord(bytes);
    if (!record)
        return std::nullopt;
    // Any file at the recorded path is accepted without comparing identity, so one replaced there
    // by a rename, with a new inode, still resolves.
    if (const auto id = statFile(record->path); id && !id->isDirectory)
        return record->path;
    std::optional<QString> known;
    {
        const QMutexLocker locker(&cacheLock());
        if (const auto it = cache().constFind(bytes); it != cache().constEnd())
            known = *it;
    }
    if (known) {
        // A remembered place must still hold the same file; otherwise it is forgotten and the
        // search runs again.
        if (const auto id = statFile(*known); id && sameFile(*record, *id))
            return known;
        const QMutexLocker locker(&cacheLock());
        cache().remove(bytes);
    }
    const auto found = search(*record);
    // Only a find is remembered; after a miss, the next call searches again.
    if (found) {
        const QMutexLocker locker(&cacheLock());
        cache().insert(bytes, *found);
    }
    return found;
}

void clearCacheForTesting()
{
    const QMutexLocker locker(&cacheLock());
    cache().clear();
}

}  // namespace sondrel::Bookmark
