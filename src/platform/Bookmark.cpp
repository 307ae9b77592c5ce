#include "platform/Bookmark.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>

#include <sys/stat.h>

namespace sondrel::Bookmark {

namespace {

constexpr quint32 kMagic = 0x534E4442;  // "SNDB"
constexpr quint16 kVersion = 1;
constexpr int kSearchDepth = 4;
constexpr int kSearchEntryLimit = 20000;

struct Record {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
};

std::optional<Record> decodeRecord(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    Record r;
    in >> magic >> version;
    if (magic != kMagic || version != kVersion)
        return std::nullopt;
    in >> r.path >> r.device >> r.inode >> r.size;
    if (in.status() != QDataStream::Ok || r.path.isEmpty())
        return std::nullopt;
    return r;
}

bool statFile(const QString& path, struct stat& st)
{
    const QByteArray native = QFile::encodeName(path);
    return ::stat(native.constData(), &st) == 0;
}

// Resolved moves, so that a moved file is searched for once per process.
QHash<QByteArray, QString>& cache()
{
    static QHash<QByteArray, QString> resolved;
    return resolved;
}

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
                if (++visited > kSearchEntryLimit)
                    return std::nullopt;
                const QString path = it.next();
                const QFileInfo info = it.fileInfo();
                if (info.isDir()) {
                    if (depth + 1 < kSearchDepth)
                        pending.append({path, depth + 1});
                    continue;
                }
                struct stat st {};
                if (statFile(path, st) && quint64(st.st_dev) == r.device && quint64(st.st_ino) == r.inode)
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
    struct stat st {};
    if (absolute.isEmpty() || !statFile(absolute, st) || S_ISDIR(st.st_mode))
        return {};
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kVersion << absolute << quint64(st.st_dev) << quint64(st.st_ino) << qint64(st.st_size);
    return bytes;
}

std::optional<QString> storedPath(const QByteArray& bytes)
{
    const auto record = decodeRecord(bytes);
    if (!record)
        return std::nullopt;
    return record->path;
}

std::optional<QString> resolve(const QByteArray& bytes)
{
    const auto record = decodeRecord(bytes);
    if (!record)
        return std::nullopt;
    struct stat st {};
    if (statFile(record->path, st) && !S_ISDIR(st.st_mode))
        return record->path;
    auto& known = cache();
    if (const auto it = known.constFind(bytes); it != known.constEnd()) {
        struct stat moved {};
        if (statFile(*it, moved) && quint64(moved.st_ino) == record->inode && quint64(moved.st_dev) == record->device)
            return *it;
        known.erase(it);
    }
    const auto found = search(*record);
    if (found)
        known.insert(bytes, *found);
    return found;
}

void clearCacheForTesting() { cache().clear(); }

}  // namespace sondrel::Bookmark
