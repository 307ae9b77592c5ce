#include "library/ImportScan.h"

#include "library/LibraryManager.h"
#include "platform/Log.h"
#include "platform/MediaFileCheck.h"
#include "platform/NaturalOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <vector>

#include <dirent.h>

namespace sondrel::ImportScan {

namespace {

const QString kUnreadableFolderWarning = QStringLiteral(": no se pudo leer la carpeta");
const QString kInvalidNameWarning = QStringLiteral(": el nombre no es UTF-8 válido y no se pudo importar");

// The lower-case extension of a file name: what follows its last dot.
QString lowerSuffix(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// One folder's entries in natural order of their names, hidden ones left out. An entry whose name is not valid UTF-8 keeps its raw
// name's lower-case extension (Latin-1) to tell whether it would have been imported.
struct FolderEntry {
    QString name;
    unsigned char type = DT_UNKNOWN;
    bool validName = true;
    QString invalidNameExtension{};
};
struct FolderListing {
    bool listed = false;  // false: the folder could not be opened
    std::vector<FolderEntry> entries;
};

FolderListing listFolder(const QString& folder)
{
    FolderListing listing;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return listing;
    listing.listed = true;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw.startsWith('.'))
            continue;  // hidden, and the "." and ".." entries
        FolderEntry listed{QString::fromUtf8(raw), entry->d_type};
        if (listed.name.toUtf8() != raw) {
            listed.validName = false;
            const qsizetype dot = raw.lastIndexOf('.');
            listed.invalidNameExtension = dot > 0 ? QString::fromLatin1(raw.mid(dot + 1)).toLower() : QString();
        }
        listing.entries.push_back(std::move(listed));
    }
    ::closedir(dir);
    // By name, as a file manager shows the folder ("2" before "10", case aside), not in the file system's order:
    // the files of an album's folder are imported in their order.
    QStringList names;
    names.reserve(qsizetype(listing.entries.size()));
    for (const FolderEntry& entry : listing.entries)
        names.append(entry.name);
    std::vector<FolderEntry> sorted;
    sorted.reserve(listing.entries.size());
    for (const qsizetype i : naturalOrder(names))
        sorted.push_back(std::move(listing.entries[size_t(i)]));
    listing.entries = std::move(sorted);
    return listing;
}

// The listings of `root` and of every folder under it that the listings give as a folder (links are not
// followed), keyed by path as root + "/" + names. Each depth's folders are listed on `pool`'s workers at once:
// listing a folder is a few system calls, and a library has thousands of folders. Once the listings hold
// kListedEntries entries no deeper folder is listed here (a scan of a whole disk would hold them all at once):
// the scan lists those as it reaches them.
constexpr qsizetype kListedEntries = 200'000;
QHash<QString, FolderListing> listFolderTree(const QString& root, QThreadPool* pool)
{
    QHash<QString, FolderListing> listings;
    QStringList depth{root};
    qsizetype entries = 0;
    while (!depth.isEmpty() && entries < kListedEntries) {
        QList<FolderListing> listed;
        if (depth.size() < 4) {
            for (const QString& folder : std::as_const(depth))
                listed.append(listFolder(folder));
        } else {
            listed = QtConcurrent::blockingMapped(pool, depth, listFolder);
        }
        QStringList next;
        for (qsizetype i = 0; i < depth.size(); ++i) {
            for (const FolderEntry& entry : listed[i].entries)
                if (entry.type == DT_DIR && entry.validName)
                    next.append(depth[i] + QLatin1Char('/') + entry.name);
            entries += qsizetype(listed[i].entries.size());
            listings.insert(depth[i], std::move(listed[i]));
        }
        depth = std::move(next);
    }
    return listings;
}

// Appends the audio files under `folder` depth first, in each folder's order of names, skipping hidden entries.
// Folders already visited (by canonical path) are not entered again, so links cannot loop. A folder that
// cannot be listed, and an audio file or folder whose name is not valid UTF-8 (no path can name it here),
// add a warning and a console line. Entries whose type the listing gives (a folder, a regular file) need
// no look at the file itself; links and entries of unknown type are looked at. Folders found in `listed` are
// not listed again.
void collectAudioFiles(const QString& folder, const QString& canonicalFolder, QSet<QString>& visited,
                       Collected& collected, QStringList& warnings, const QHash<QString, FolderListing>& listed)
{
    const QString canonical = canonicalFolder.isEmpty() ? QFileInfo(folder).canonicalFilePath() : canonicalFolder;
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QString canonicalPrefix = canonical.endsWith(QLatin1Char('/')) ? canonical : canonical + QLatin1Char('/');
    FolderListing listedNow;
    const auto found = listed.constFind(folder);
    const FolderListing& listing = found != listed.cend() ? *found : (listedNow = listFolder(folder));
    if (!listing.listed) {
        Log::line(QStringLiteral("⚠️ Folder cannot be read: ") + Log::escapeControl(fileName(folder)));
        warnings.append(fileName(folder) + kUnreadableFolderWarning);
        return;
    }
    for (const FolderEntry& entry : listing.entries) {
        const QString& name = entry.name;
        const QString path = folder + QLatin1Char('/') + name;
        if (!entry.validName) {
            if (entry.type == DT_DIR || isSupported(entry.invalidNameExtension)) {
                Log::line(QStringLiteral("⚠️ Name is not valid UTF-8: ") + Log::escapeControl(name));
                warnings.append(name + kInvalidNameWarning);
            }
            continue;
        }
        if (entry.type == DT_DIR) {
            collectAudioFiles(path, canonicalPrefix + name, visited, collected, warnings, listed);
            continue;
        }
        if (entry.type == DT_REG) {
            if (isSupported(lowerSuffix(name)))
                collected.append(path, canonicalPrefix + name);
            continue;
        }
        const QFileInfo info(path);
        if (info.isDir())
            collectAudioFiles(path, {}, visited, collected, warnings, listed);
        else if (isSupported(info.suffix().toLower()))
            admitFile(path, collected, warnings);
    }
}

}  // namespace

QString fileName(const QString& path) { return QFileInfo(QDir::cleanPath(path)).fileName(); }

bool isSupported(const QString& lowerExtension)
{
    return LibraryManager::supportedImportExtensions().contains(lowerExtension);
}

void admitFile(const QString& path, Collected& collected, QStringList& warnings)
{
    if (MediaFileCheck::isRegularFile(path)) {
        collected.append(path);
        return;
    }
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    Log::line(QStringLiteral("⚠️ Not a regular file, not imported: ") + Log::escapeControl(fileName(path)));
    warnings.append(fileName(path) + kUnreadableWarning);
}

QStringList withoutRepeats(const Collected& collected)
{
    QStringList unique;
    unique.reserve(collected.paths.size());
    QSet<QString> seen;
    seen.reserve(collected.paths.size());
    for (qsizetype i = 0; i < collected.paths.size(); ++i) {
        const QString& path = collected.paths[i];
        QString identity = collected.identities[i];
        if (identity.isEmpty()) {
            const QFileInfo info(path);
            identity = info.canonicalFilePath();
            if (identity.isEmpty())
                identity = QDir::cleanPath(info.absoluteFilePath());
        }
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        unique.append(path);
    }
    return unique;
}

FolderScan scanFolder(const QString& folder, QThreadPool* listing)
{
    FolderScan scan;
    QSet<QString> visited;
    collectAudioFiles(folder, {}, visited, scan.collected, scan.warnings, listFolderTree(folder, listing));
    return scan;
}

}  // namespace sondrel::ImportScan
