/*
 * Measures and deletes the files that tracks name in localPath, joining a name to the folder only
 * after isPlainFileName accepts it. names and refusedNames split the tracks' names by that test;
 * deleteAll works through the first list and reports the second. It handles the files first, then
 * the tracks' links, then the save, so the links it clears follow from what happened on disk.
 */
#include "admin/StoredCopies.h"

#include "library/LibraryManager.h"
#include "library/Track.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace sondrel {

QStringList StoredCopies::names(const QList<Track>& tracks)
{
    QStringList result;
    // The set answers the duplicate check quickly, while the list keeps track order.
    QSet<QString> seen;
    for (const Track& track : tracks) {
        if (track.localPath && isPlainFileName(*track.localPath) && !seen.contains(*track.localPath)) {
            seen.insert(*track.localPath);
            result.append(*track.localPath);
        }
    }
    return result;
}

QStringList StoredCopies::refusedNames(const QList<Track>& tracks)
{
    QStringList result;
    for (const Track& track : tracks)
        if (track.localPath && !isPlainFileName(*track.localPath) && !result.contains(*track.localPath))
            result.append(*track.localPath);
    return result;
}

QString StoredCopies::formatSize(qint64 bytes)
{
    const double mb = double(bytes) / 1048576.0;
    // Integer division drops the remainder here: 1535 bytes show as "1 KB" and 1023 as "0 KB".
    if (mb < 1)
        return QString::number(bytes / 1024) + QStringLiteral(" KB");
    if (mb < 1024)
        return QString::asprintf("%.1f MB", mb);
    return QString::asprintf("%.2f GB", mb / 1024);
}

QString StoredCopies::spaceUsedText(const QString& folder, const QStringList& names)
{
    qint64 total = 0;
    for (const QString& name : names) {
        if (!isPlainFileName(name))
            continue;
        const QFileInfo info(folder + QLatin1Char('/') + name);
        if (info.isFile())
            total += info.size();
    }
    return formatSize(total);
}

qint64 StoredCopies::tracksLeftWithoutFile(const QList<Track>& tracks)
{
    const QString folder = musicStorageFolder();
    qint64 count = 0;
    for (const Track& track : tracks) {
        if (!track.localPath || !isPlainFileName(*track.localPath)
            || !QFileInfo(folder + QLatin1Char('/') + *track.localPath).isFile())
            continue;
        // Clearing the link on a copy makes isAvailable answer as it would after the deletion,
        // without changing the caller's list.
        Track withoutCopy = track;
        withoutCopy.localPath.reset();
        if (!withoutCopy.isAvailable())
            ++count;
    }
    return count;
}

StoredCopies::Deletion StoredCopies::deleteAll(LibraryManager& library)
{
    Deletion result;
    const QString folder = musicStorageFolder();
    QSet<QString> gone;  // names whose file no longer exists
    for (const QString& name : names(library.tracks())) {
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo info(path);
        // exists() follows symbolic links and is false for a dangling one, so isSymLink is needed
        // to send such a link to remove instead of counting it as gone.
        if (!info.exists() && !info.isSymLink()) {
            gone.insert(name);
            continue;
        }
        if (QFile::remove(path)) {
            ++result.removed;
            gone.insert(name);
        } else {
            ++result.failed;
            Log::warning(QStringLiteral("No se pudo eliminar la copia guardada %1").arg(Log::escapeControl(name)));
        }
    }
    // Collected before modifyTracks, which clears these names from the tracks.
    result.refused = refusedNames(library.tracks());
    for (const QString& name : std::as_const(result.refused))
        Log::warning(QStringLiteral("Nombre de copia guardada rechazado: %1").arg(Log::escapeControl(name)));

    // Matching is by name, so two tracks sharing one removed file both lose their link.
    library.modifyTracks([&](QList<Track>& tracks) {
        for (Track& track : tracks) {
            // A refused name points at no usable file: it goes too.
            if (track.localPath && (gone.contains(*track.localPath) || !isPlainFileName(*track.localPath)))
                track.localPath.reset();
        }
    });
    library.save();
    return result;
}

}  // namespace sondrel
