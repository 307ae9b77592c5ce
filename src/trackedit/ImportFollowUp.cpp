/*
 * Leads an import from the rating question through the import itself to an optional run that
 * completes the new tracks. The questions are asked in place, while importing and fetching run as
 * tasks that hold only a guarded pointer to the shared object. During a run, the library's
 * progress signals are turned into status lines, and the end of the run replaces them with a
 * closing line that a timer clears. The running flag keeps runs from overlapping, and the
 * generation number ties each timer to its own run.
 */
#include "trackedit/ImportFollowUp.h"

#include "library/LibraryManager.h"
#include "platform/Dialogs.h"
#include "platform/Task.h"

#include <memory>

namespace sondrel {

namespace {
std::unique_ptr<ImportFollowUp>& followUpInstance()
{
    static std::unique_ptr<ImportFollowUp> held;
    return held;
}
}  // namespace

ImportFollowUp& ImportFollowUp::shared()
{
    auto& held = followUpInstance();
    if (!held)
        held.reset(new ImportFollowUp);
    return *held;
}

void ImportFollowUp::resetForTesting()
{
    // Destroying the object clears the guarded pointers held by tasks still under way, so they
    // stop at their next check. The next shared() call creates a fresh one without hooks.
    followUpInstance().reset();
    closingLineSeconds = 6;
}

void ImportFollowUp::setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

QWidget* ImportFollowUp::questionWindow() const { return m_hooks.window ? m_hooks.window() : nullptr; }

void ImportFollowUp::importWithFollowUp(const QList<QUrl>& urls, std::optional<QUuid> playlistID)
{
    if (urls.isEmpty())
        return;
    const RatingChoice choice = askImportRating();
    if (choice.cancelled)
        return;
    QPointer<ImportFollowUp> self(this);
    spawn([self, urls, playlistID, rating = choice.rating]() -> QCoro::Task<> {
        const QList<QUuid> ids = co_await LibraryManager::shared().importURLs(urls, playlistID, rating);
        if (self)
            self->offerFollowUp(ids);
    });
}

ImportFollowUp::RatingChoice ImportFollowUp::askImportRating()
{
    // Shared with the star picker, which writes the choice here; it is read once the alert
    // returns. Without a picker it stays 3, and that is what "Importar" gives.
    auto rating = std::make_shared<int>(3);
    AlertRequest question;
    question.message = tr("¿Qué calificación asignar?");
    question.informative = tr("Se aplicará a todas las canciones que importes ahora.");
    question.buttons = {tr("Importar"), tr("Importar sin calificar"), tr("Cancelar")};
    question.style = AlertStyle::informational;
    if (const auto& accessory = m_hooks.ratingAccessory)
        question.accessory = [accessory, rating] { return accessory(rating); };
    if (m_hooks.bringToFront)
        m_hooks.bringToFront();
    // The cases are positions in `question.buttons`, so both must change together.
    switch (Dialogs::shared().alert(question, questionWindow())) {
    case 0:
        return {false, *rating};
    case 1:
        return {false, std::nullopt};
    default:
        return {true, std::nullopt};
    }
}

void ImportFollowUp::offerFollowUp(const QList<QUuid>& ids)
{
    if (ids.isEmpty() || ids.size() > kMaxOfferedTracks)
        return;
    LibraryManager& library = LibraryManager::shared();
    library.setPendingMetadataTrackIDs(QSet<QUuid>(ids.cbegin(), ids.cend()));
    const QSet<QUuid> pending = library.pendingMetadataTrackIDs();
    // Emptied before the checks below, so no identifiers stay pending whichever way this method
    // returns. The set read back above, not `ids`, drives the scan and the run.
    library.setPendingMetadataTrackIDs({});
    if (m_running || library.isFetchingMetadata() || library.isFetchingArtwork())
        return;
    bool anyFound = false;
    bool allComplete = true;
    for (const Track& track : library.tracks()) {
        if (!pending.contains(track.id))
            continue;
        anyFound = true;
        // One track with a single gap is enough for the offer. Tracks no longer in the library are
        // not looked at, and if none is left there is no offer.
        if (track.album.isEmpty() || !track.genre || !track.year || !track.artworkData)
            allComplete = false;
    }
    if (!anyFound || allComplete)
        return;
    if (m_hooks.bringToFront)
        m_hooks.bringToFront();
    AlertRequest offer;
    offer.message = tr("¿Completar metadata y portadas?");
    offer.informative = tr("Podemos buscar álbum, género, año y portadas de tus canciones.");
    offer.buttons = {tr("Completar"), tr("Ahora no")};
    offer.style = AlertStyle::informational;
    if (Dialogs::shared().alert(offer, questionWindow()) == 0)
        runFollowUp(pending);
}

void ImportFollowUp::runFollowUp(const QSet<QUuid>& ids)
{
    if (m_running)
        return;
    // Set before the task starts, so a second call made while the batches are awaited returns at
    // once.
    m_running = true;
    ++m_generation;
    m_statusText.reset();
    delete m_subscription;
    // Serves as the context of all the connections below: deleting it cuts them together, and
    // updates still queued for it are dropped.
    auto* subscription = new QObject(this);
    m_subscription = subscription;
    LibraryManager& library = LibraryManager::shared();
    for (auto signal : {&LibraryManager::isFetchingMetadataChanged, &LibraryManager::metadataFetchDoneChanged,
                        &LibraryManager::metadataFetchTotalChanged, &LibraryManager::isFetchingArtworkChanged,
                        &LibraryManager::artworkFetchDoneChanged, &LibraryManager::artworkFetchTotalChanged})
        connect(&library, signal, subscription, [this] { refreshStatus(); }, Qt::QueuedConnection);
    refreshStatus();
    QPointer<ImportFollowUp> self(this);
    spawn([self, ids]() -> QCoro::Task<> {
        // The object may be gone after either wait, hence the check before each further step. The
        // artwork batch starts only when the metadata batch has ended.
        co_await LibraryManager::shared().fetchMissingMetadata(false, ids);
        if (!self)
            co_return;
        co_await LibraryManager::shared().fetchMissingArtwork(false, ids);
        if (self)
            self->finishFollowUp();
    });
}

void ImportFollowUp::refreshStatus()
{
    const LibraryManager& library = LibraryManager::shared();
    QString text;
    // Metadata comes first if both batches are active. With neither active, as between the two
    // batches, the last line stays.
    if (library.isFetchingMetadata())
        text = tr("Completando metadata…") + QStringLiteral(" %1/%2").arg(library.metadataFetchDone()).arg(library.metadataFetchTotal());
    else if (library.isFetchingArtwork())
        text = tr("Buscando portadas…") + QStringLiteral(" %1/%2").arg(library.artworkFetchDone()).arg(library.artworkFetchTotal());
    else
        return;
    // Several signals can lead to the same text; it is sent once.
    if (m_statusText == text)
        return;
    sendStatus(text);
}

void ImportFollowUp::finishFollowUp()
{
    // Must precede the closing line, or a progress update still queued could overwrite it.
    delete m_subscription;
    m_running = false;
    const LibraryManager& library = LibraryManager::shared();
    QStringList closing;
    for (const QString& line : {library.metadataFetchStatus(), library.artworkFetchStatus()}) {
        // Only outcomes that begin with this word are shown; if both do, they are joined into one
        // line.
        if (line.startsWith(QLatin1String("Listo")))
            closing.append(line);
    }
    if (closing.isEmpty()) {
        sendStatus(std::nullopt);
        Q_EMIT finished();
        return;
    }
    sendStatus(closing.join(QLatin1Char(' ')));
    // If this run has generation 1 and another starts before the timer fires, the counter is 2 and
    // the timer leaves the newer run's line alone.
    const qint64 generation = m_generation;
    runAfter(closingLineSeconds, this, [this, generation] {
        // A run started meanwhile keeps its own lines.
        if (m_generation == generation)
            sendStatus(std::nullopt);
    });
    // Sent while the closing line is still showing. The running flag is already down, so a
    // receiver may start another run.
    Q_EMIT finished();
}

void ImportFollowUp::sendStatus(std::optional<QString> text)
{
    // Stored before the hook is called, so a hook that reads statusText() sees the new line.
    m_statusText = std::move(text);
    if (m_hooks.status)
        m_hooks.status(m_statusText);
}

}  // namespace sondrel
