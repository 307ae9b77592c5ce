// Covers read again after their cache failed: the covers of a loaded library are read back from a spill file (see
// ArtworkPool); when that file no longer gives what was put in, they are found again in the last library file
// written, matched by the checksum kept for each, or else in their tracks' own files (a cover added since that file
// was written), and held in memory from then on.

#include "library/ArtworkPool.h"
#include "library/ImportTags.h"
#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/MappedFile.h"
#include "platform/SpillFile.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <unordered_map>
#include <unordered_set>

namespace sondrel {

struct LibraryManager::CoverRecovery {
    std::vector<QByteArray> failing;                // the covers that could not be read back
    std::unordered_map<size_t, QByteArray> found;  // checksum → the bytes found again
    std::unordered_set<size_t> foundInFiles;       // the checksums of those read from their tracks' files
    size_t damageSeen = 0;                          // SpillFile::damageCount() once they were checked
};

namespace {

// The tracks whose cover lies in a spill file (a view without bytes of its own).
std::vector<Track> spilledCoverHolders(const QList<Track>& tracks)
{
    std::vector<Track> holders;
    for (const Track& track : tracks) {
        if (track.artworkData && SpillFile::isView(*track.artworkData))
            holders.push_back(track);
    }
    return holders;
}

struct WantedCover {
    size_t sum = 0;
    qsizetype size = 0;
};

// Finds the `wanted` covers in the library file at `path`, by the Base64 texts of its covers. A text that only looks
// like one (inside a title) cannot match: what is kept must have a wanted cover's checksum.
void findInLibraryFile(const std::unordered_map<const char*, WantedCover>& wanted, const QString& path,
                       std::unordered_map<size_t, QByteArray>& found)
{
    std::unordered_map<size_t, qsizetype> sizeOf;  // checksum → size
    std::unordered_set<qsizetype> sizes;
    for (const auto& [data, cover] : wanted) {
        sizeOf.emplace(cover.sum, cover.size);
        sizes.insert(cover.size);
    }
    MappedFile file(path);
    if (sizeOf.empty() || !file.isOpen())
        return;
    const QByteArray& bytes = file.bytes();
    const QByteArrayView key("\"artworkData\":\"");
    for (qsizetype at = bytes.indexOf(key); at >= 0 && found.size() < sizeOf.size(); at = bytes.indexOf(key, at)) {
        const qsizetype begin = at + key.size();
        const qsizetype end = bytes.indexOf('"', begin);
        if (end < 0)
            break;
        at = end + 1;
        const QByteArrayView text(bytes.constData() + begin, end - begin);
        if (!sizes.contains(json::decodedBase64Size(text)))
            continue;
        std::optional<QByteArray> cover = json::decodeBase64(text);
        if (!cover)
            continue;
        const size_t sum = SpillFile::checksum(*cover);
        const auto it = sizeOf.find(sum);
        if (it != sizeOf.end() && it->second == cover->size())
            found.try_emplace(sum, std::move(*cover));
        file.releaseBefore(bytes.constData() + at);
    }
}

// "«A»", "«A» y «B»", "«A», «B» y «C»", "«A», «B», «C» y 2 canciones más".
QString songList(const QStringList& titles)
{
    constexpr qsizetype kNamed = 3;
    QStringList named;
    for (qsizetype i = 0; i < std::min(titles.size(), kNamed); ++i)
        named << QStringLiteral("«%1»").arg(titles[i]);
    QString last;
    if (titles.size() > kNamed) {
        const qsizetype more = titles.size() - kNamed;
        last = QCoreApplication::translate("LibraryManager", more == 1 ? "%n canción más" : "%n canciones más",
                                           nullptr, int(more));
    } else {
        last = named.takeLast();
    }
    return named.isEmpty() ? last : named.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
}

}  // namespace

QString LibraryManager::coversRecoveredText(qsizetype fromLibrary, qsizetype fromFiles, qsizetype lost,
                                            const QStringList& songsWithoutCover)
{
    const auto translate = [](const char* text, qsizetype n) {
        return QCoreApplication::translate("LibraryManager", text, nullptr, int(n));
    };
    QStringList told;
    if (fromLibrary > 0 && fromFiles > 0)
        told << translate("Se volvieron a leer %n portadas:", fromLibrary + fromFiles) + QLatin1Char(' ')
                    + translate("%n de la biblioteca guardada", fromLibrary) + QStringLiteral(" y ")
                    + translate(fromFiles == 1 ? "%n del archivo de su canción." : "%n de los archivos de sus canciones.",
                                fromFiles);
    else if (fromLibrary > 0)
        told << translate(fromLibrary == 1 ? "Se volvió a leer %n portada de la biblioteca guardada."
                                           : "Se volvieron a leer %n portadas de la biblioteca guardada.",
                          fromLibrary);
    else if (fromFiles > 0)
        told << translate(fromFiles == 1 ? "Se volvió a leer %n portada del archivo de su canción."
                                         : "Se volvieron a leer %n portadas de los archivos de sus canciones.",
                          fromFiles);
    if (lost > 0 && !songsWithoutCover.isEmpty()) {
        const bool oneSong = songsWithoutCover.size() == 1;
        const char* text = lost == 1
            ? (oneSong ? "%n portada no estaba en la biblioteca guardada ni en el archivo de su canción y se quitó de"
                       : "%n portada no estaba en la biblioteca guardada ni en los archivos de sus canciones y se quitó de")
            : "%n portadas no estaban en la biblioteca guardada ni en los archivos de sus canciones y se quitaron de";
        told << translate(text, lost) + QLatin1Char(' ') + songList(songsWithoutCover) + QLatin1Char('.');
    }
    return told.join(QLatin1Char(' '));
}

LibraryManager::CoverRecovery LibraryManager::findLostCovers(const std::vector<Track>& holders, const QString& path)
{
    CoverRecovery out;
    std::unordered_map<const char*, WantedCover> wanted;  // the failing covers with a checksum, by their data
    std::unordered_set<const char*> checked;
    QByteArray scratch;
    for (const Track& track : holders) {
        const QByteArray& cover = *track.artworkData;
        if (!checked.insert(cover.constData()).second)
            continue;
        scratch.resize(cover.size());
        if (SpillFile::copyOut(cover.constData(), size_t(cover.size()), scratch.data()) != SpillFile::Read::failed)
            continue;
        out.failing.push_back(cover);
        if (const std::optional<size_t> sum = SpillFile::storedChecksum(cover.constData(), size_t(cover.size())))
            wanted.emplace(cover.constData(), WantedCover{*sum, cover.size()});
    }
    out.damageSeen = SpillFile::damageCount();
    findInLibraryFile(wanted, path, out.found);
    // A cover added since the library file was written is read again from a file of a track that holds it, as the
    // import read it; only bytes equal to those put into the cache are kept.
    for (const Track& track : holders) {
        if (out.found.size() == wanted.size())
            break;
        const auto it = wanted.find(track.artworkData->constData());
        if (it == wanted.end() || out.found.contains(it->second.sum))
            continue;
        const std::optional<QString> file = track.filePath();
        if (!file)
            continue;
        std::optional<QByteArray> cover = readImportArtwork(*file);
        if (cover && cover->size() == it->second.size && SpillFile::checksum(*cover) == it->second.sum) {
            out.found.emplace(it->second.sum, std::move(*cover));
            out.foundInFiles.insert(it->second.sum);
        }
    }
    return out;
}

void LibraryManager::recoverCovers()
{
    if (m_coverRecovery) {
        m_coverRecoveryAgain = true;
        return;
    }
    if (SpillFile::damageCount() <= m_coverDamageHandled)
        return;
    // A cache that failed once is not trusted again: covers added from now on stay in memory.
    ArtworkPool::shared().stopSpilling();
    std::vector<Track> holders = spilledCoverHolders(m_tracks);
    auto* watcher = new QFutureWatcher<CoverRecovery>(this);
    m_coverRecovery = watcher;
    connect(watcher, &QFutureWatcher<CoverRecovery>::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (m_coverRecovery != watcher)
            return;  // applied already (a quit waited for it)
        m_coverRecovery = nullptr;
        applyCoverRecovery(watcher->result());
        if (std::exchange(m_coverRecoveryAgain, false))
            recoverCovers();
    });
    watcher->setFuture(QtConcurrent::run(&LibraryManager::findLostCovers, std::move(holders), appSupportPath(tracksFileName)));
}

bool LibraryManager::recoverCoversNow()
{
    if (QFutureWatcher<CoverRecovery>* running = std::exchange(m_coverRecovery, nullptr)) {
        running->waitForFinished();
        m_coverRecoveryAgain = false;
        if (applyCoverRecovery(running->result()))
            return true;
    }
    if (SpillFile::damageCount() <= m_coverDamageHandled)
        return false;
    ArtworkPool::shared().stopSpilling();
    return applyCoverRecovery(findLostCovers(spilledCoverHolders(m_tracks), appSupportPath(tracksFileName)));
}

bool LibraryManager::applyCoverRecovery(const CoverRecovery& recovery)
{
    m_coverDamageHandled = std::max(m_coverDamageHandled, recovery.damageSeen);
    if (recovery.failing.empty())
        return false;
    std::vector<const char*> failing;
    failing.reserve(recovery.failing.size());
    for (const QByteArray& cover : recovery.failing)
        failing.push_back(cover.constData());
    // Dropped from the pool first, so that the bytes found are not matched against them.
    ArtworkPool::shared().forget(failing);
    std::unordered_map<const char*, std::optional<QByteArray>> replacement;
    qsizetype fromLibrary = 0, fromFiles = 0;
    for (const QByteArray& cover : recovery.failing) {
        std::optional<QByteArray> bytes;
        if (const std::optional<size_t> sum = SpillFile::storedChecksum(cover.constData(), size_t(cover.size()))) {
            if (const auto it = recovery.found.find(*sum); it != recovery.found.end()) {
                bytes = ArtworkPool::shared().intern(it->second);
                ++(recovery.foundInFiles.contains(*sum) ? fromFiles : fromLibrary);
            }
        }
        replacement.emplace(cover.constData(), std::move(bytes));
    }
    // Counted as taken off: the covers lost that a song still held.
    std::unordered_set<const char*> lost;
    QStringList songsWithoutCover;
    modifyTracks([&](QList<Track>& tracks) {
        for (Track& track : tracks) {
            if (!track.artworkData || !SpillFile::isView(*track.artworkData))
                continue;
            if (const auto it = replacement.find(track.artworkData->constData()); it != replacement.end()) {
                if (!it->second) {
                    lost.insert(it->first);
                    songsWithoutCover << track.title;
                }
                track.artworkData = it->second;
            }
        }
    });
    const QString told = coversRecoveredText(fromLibrary, fromFiles, qsizetype(lost.size()), songsWithoutCover);
    Log::warning(told);
    Q_EMIT coversRecovered(told);
    save();
    return true;
}

}  // namespace sondrel
