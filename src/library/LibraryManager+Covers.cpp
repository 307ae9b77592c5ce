// Covers read again after their cache failed: the covers of a loaded library are read back from a spill file (see
// ArtworkPool); when that file no longer gives what was put in, they are found again in the last library file
// written, matched by the checksum kept for each, and held in memory from then on.

#include "library/ArtworkPool.h"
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
    size_t damageSeen = 0;                          // SpillFile::damageCount() once they were checked
};

namespace {

// The distinct covers of `tracks` that lie in a spill file (views without bytes of their own).
std::vector<QByteArray> spilledCovers(const QList<Track>& tracks)
{
    std::vector<QByteArray> covers;
    std::unordered_set<const char*> seen;
    for (const Track& track : tracks) {
        if (track.artworkData && SpillFile::isView(*track.artworkData) && seen.insert(track.artworkData->constData()).second)
            covers.push_back(*track.artworkData);
    }
    return covers;
}

}  // namespace

QString LibraryManager::coversRecoveredText(qsizetype recovered, qsizetype lost)
{
    const auto translate = [](const char* text, qsizetype n) {
        return QCoreApplication::translate("LibraryManager", text, nullptr, int(n));
    };
    QStringList told;
    if (recovered > 0)
        told << translate(recovered == 1 ? "Se volvió a leer %n portada de la biblioteca guardada."
                                         : "Se volvieron a leer %n portadas de la biblioteca guardada.",
                          recovered);
    if (lost > 0)
        told << translate(lost == 1 ? "%n portada no estaba en la biblioteca guardada y se quitó de sus canciones."
                                    : "%n portadas no estaban en la biblioteca guardada y se quitaron de sus canciones.",
                          lost);
    return told.join(QLatin1Char(' '));
}

LibraryManager::CoverRecovery LibraryManager::findLostCovers(const std::vector<QByteArray>& spilled, const QString& path)
{
    CoverRecovery out;
    std::unordered_map<size_t, qsizetype> wanted;  // checksum → size
    std::unordered_set<qsizetype> wantedSizes;
    QByteArray scratch;
    for (const QByteArray& cover : spilled) {
        scratch.resize(cover.size());
        if (SpillFile::copyOut(cover.constData(), size_t(cover.size()), scratch.data()) != SpillFile::Read::failed)
            continue;
        out.failing.push_back(cover);
        if (const std::optional<size_t> sum = SpillFile::storedChecksum(cover.constData(), size_t(cover.size()))) {
            wanted.emplace(*sum, cover.size());
            wantedSizes.insert(cover.size());
        }
    }
    out.damageSeen = SpillFile::damageCount();
    if (wanted.empty())
        return out;
    // The library file is searched for its covers' Base64 texts. A text that only looks like one (inside a title)
    // cannot match: what is kept must have a wanted cover's checksum.
    MappedFile file(path);
    if (!file.isOpen())
        return out;
    const QByteArray& bytes = file.bytes();
    const QByteArrayView key("\"artworkData\":\"");
    for (qsizetype at = bytes.indexOf(key); at >= 0 && out.found.size() < wanted.size(); at = bytes.indexOf(key, at)) {
        const qsizetype begin = at + key.size();
        const qsizetype end = bytes.indexOf('"', begin);
        if (end < 0)
            break;
        at = end + 1;
        const QByteArrayView text(bytes.constData() + begin, end - begin);
        if (!wantedSizes.contains(json::decodedBase64Size(text)))
            continue;
        std::optional<QByteArray> cover = json::decodeBase64(text);
        if (!cover)
            continue;
        const size_t sum = SpillFile::checksum(*cover);
        const auto it = wanted.find(sum);
        if (it != wanted.end() && it->second == cover->size())
            out.found.try_emplace(sum, std::move(*cover));
        file.releaseBefore(bytes.constData() + at);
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
    std::vector<QByteArray> covers = spilledCovers(m_tracks);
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
    watcher->setFuture(QtConcurrent::run(&LibraryManager::findLostCovers, std::move(covers), appSupportPath(tracksFileName)));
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
    return applyCoverRecovery(findLostCovers(spilledCovers(m_tracks), appSupportPath(tracksFileName)));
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
    qsizetype recovered = 0;
    for (const QByteArray& cover : recovery.failing) {
        std::optional<QByteArray> bytes;
        if (const std::optional<size_t> sum = SpillFile::storedChecksum(cover.constData(), size_t(cover.size()))) {
            if (const auto it = recovery.found.find(*sum); it != recovery.found.end())
                bytes = ArtworkPool::shared().intern(it->second);
        }
        recovered += bytes ? 1 : 0;
        replacement.emplace(cover.constData(), std::move(bytes));
    }
    const qsizetype lost = qsizetype(recovery.failing.size()) - recovered;
    modifyTracks([&](QList<Track>& tracks) {
        for (Track& track : tracks) {
            if (!track.artworkData || !SpillFile::isView(*track.artworkData))
                continue;
            if (const auto it = replacement.find(track.artworkData->constData()); it != replacement.end())
                track.artworkData = it->second;
        }
    });
    const QString told = coversRecoveredText(recovered, lost);
    Log::warning(told);
    Q_EMIT coversRecovered(told);
    save();
    return true;
}

}  // namespace sondrel
