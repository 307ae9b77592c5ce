/*
 * Decides when a sync pass runs, runs its cycles one at a time, and keeps the bookkeeping they
 * rely on in a state file. Local edits, database notifications and lost connections lead to sync,
 * directly or through cancellable timed tasks; sync checks the account, awaits runCycle and lets
 * afterPass plan what follows. m_state is the working copy, while m_written remembers what the
 * writer last got, so unchanged state is not written again. Coroutines that touch the manager
 * after a wait hold a QPointer and test it first, because the manager may be destroyed meanwhile.
 */
#include "sync/CloudSyncManager.h"

#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "sync/PostgresCloudDatabase.h"
#include "sync/SharedSyncLibrary.h"
#include "sync/SyncKeys.h"
#include "sync/SyncLibrary.h"
#include "sync/SyncStateWriter.h"
#include "sync/SyncWorkers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorofuture.h>

namespace sondrel {

namespace {
// The static is built on the first call and handed out by reference, so shared, resetForTesting
// and installSharedForTesting all work on the same pointer.
std::unique_ptr<CloudSyncManager>& syncManagerInstance()
{
    static std::unique_ptr<CloudSyncManager> manager;
    return manager;
}

// The state is written at most this often while a pass runs; always at its end.
constexpr double kStateWriteInterval = 3.0;
}  // namespace

// ---- creation ----

CloudSyncManager& CloudSyncManager::shared()
{
    auto& manager = syncManagerInstance();
    if (!manager) {
        Environment env;
        env.library = std::make_shared<SharedSyncLibrary>();
        env.folder = appSupportFolder();
        env.settings = SyncSettings::standard();
        // Called by database() on first need, so creating the manager creates no database object.
        env.makeDatabase = [](const QString& deviceID) -> std::shared_ptr<CloudDatabase> {
            PostgresWorker::Settings settings;
            settings.service = PostgresCloudDatabase::kDefaultService;
            settings.deviceID = deviceID;
            return std::make_shared<PostgresCloudDatabase>(settings);
        };
        manager.reset(new CloudSyncManager(std::move(env)));
    }
    return *manager;
}

void CloudSyncManager::resetForTesting() { syncManagerInstance().reset(); }

// Ownership moves into the static holder and the manager held before is destroyed, so references
// obtained earlier from shared() stop being valid. With a null `client` the next shared() builds a
// standard one.
void CloudSyncManager::installSharedForTesting(std::unique_ptr<CloudSyncManager> client)
{
    syncManagerInstance() = std::move(client);
}

CloudSyncManager::CloudSyncManager(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    computerName = [] { return SyncKeys::currentDeviceName(); };
    // loadState has to come before the lines below: m_lastSyncDate is taken from the state it
    // loads, and m_stateProblem is known only afterwards. The fields are assigned directly because
    // nothing can be connected to the signals yet.
    loadState();
    m_writer = std::make_unique<SyncStateWriter>(stateFilePath());
    m_isEnabled = m_env.settings.boolValue(SyncSettings::enabledKey);
    m_lastSyncDate = m_state.lastSync;
    if (m_stateProblem)
        m_status = CloudSyncStatus::failed(*m_stateProblem);
}

CloudSyncManager::~CloudSyncManager()
{
    for (auto* task : {&m_debounce, &m_retry, &m_duePass}) {
        if (*task)
            (*task)->cancel();
    }
    // Covers writes put off by saveStateThrottled and the bare date change that
    // writeStateAfterPass holds back. It must precede the wait below, or the process could end
    // before the file is complete.
    if (m_statePending && !m_stateProblem)
        writeState();
    m_writer->wait();  // quitting waits for the state file
}

Date CloudSyncManager::now() const { return m_env.now ? m_env.now() : Clock::now(); }

Date CloudSyncManager::latestPlausible() const { return now(); }

// The reference points into the hash, so a later call that inserts or clears can invalidate it;
// callers that keep the text must copy it, as setAsideOwnPlays does. With 1000 tracks, a miss
// clears the hash once it holds more than 3024 texts.
const QString& CloudSyncManager::identityText(const QUuid& syncID) const
{
    auto it = m_identityTexts.constFind(syncID);
    if (it == m_identityTexts.cend()) {
        // Identities replaced by others stay behind; start over when they pile up.
        if (m_identityTexts.size() > 2 * m_env.library->tracks().size() + 1024)
            m_identityTexts.clear();
        it = m_identityTexts.insert(syncID, json::uuidString(syncID));
    }
    return *it;
}

// The database is made for the device identity m_state holds at the first call, so the state must
// be loaded by then. While m_database is set, later calls return it without looking at the
// identity again.
CloudDatabase& CloudSyncManager::database()
{
    if (!m_database) {
        m_database = m_env.makeDatabase(m_state.deviceID);
        QPointer<CloudSyncManager> self(this);
        // Notifications go through syncIfDue rather than sync, so a burst of them shares one
        // deferred pass instead of starting one each.
        m_notificationLink = connect(m_database.get(), &CloudDatabase::zoneChanged, this, [self] {
            spawn([self]() -> QCoro::Task<> {
                if (self)
                    co_await self->syncIfDue();
            });
        });
        m_registrationFailureLink = connect(m_database.get(), &CloudDatabase::notificationRegistrationFailed, this,
                                            &CloudSyncManager::notificationRegistrationFailed);
    }
    return *m_database;
}

void CloudSyncManager::registerForNotifications() { database().registerForNotifications(); }

// `position` must be in range and that track must have a syncID, since both are used unchecked.
// Each slot stores the identity beside its text, so after a reorder or a new identity only the
// slots that no longer match are recomputed; an empty text marks a slot not yet filled. Texts
// already in m_identityTexts are reused, but none are added to it.
const QString& CloudSyncManager::identityAt(const QList<Track>& tracks, qsizetype position) const
{
    if (m_identityAt.size() != tracks.size())
        m_identityAt.resize(tracks.size());
    auto& entry = m_identityAt.data()[position];
    const QUuid& id = *tracks[position].syncID;
    if (entry.second.isEmpty() || !sameUuid(entry.first, id)) {
        const auto kept = m_identityTexts.constFind(id);
        entry = {id, kept != m_identityTexts.cend() ? *kept : json::uuidString(id)};
    }
    return entry.second;
}

// ---- published state ----

void CloudSyncManager::setIsEnabled(bool enabled)
{
    m_isEnabled = enabled;
    Q_EMIT isEnabledChanged();
}

void CloudSyncManager::setStatus(CloudSyncStatus status)
{
    if (m_status == status)
        return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void CloudSyncManager::setProgress(std::optional<QString> text, std::optional<double> fraction)
{
    // Text and fraction are compared separately, so a moving fraction does not announce the text
    // again. Passing nullopt for both clears the progress.
    if (m_progressText != text) {
        m_progressText = std::move(text);
        Q_EMIT progressTextChanged();
    }
    if (m_progressFraction != fraction) {
        m_progressFraction = fraction;
        Q_EMIT progressFractionChanged();
    }
}

void CloudSyncManager::setDiagnostics(SyncDiagnostics diagnostics)
{
    if (m_diagnostics == diagnostics)
        return;
    m_diagnostics = std::move(diagnostics);
    Q_EMIT diagnosticsChanged();
}

void CloudSyncManager::setDeviceStats(QList<DeviceStat> stats)
{
    m_deviceStats = std::move(stats);
    Q_EMIT deviceStatsChanged();
}

void CloudSyncManager::setLastSyncDate(std::optional<Date> date)
{
    if (m_lastSyncDate == date)
        return;
    m_lastSyncDate = date;
    Q_EMIT lastSyncDateChanged();
}

QString CloudSyncManager::deviceName() const
{
    // An empty override counts as no override, so clearing the name brings the computer's own name
    // back.
    if (m_state.nameOverride && !m_state.nameOverride->isEmpty())
        return *m_state.nameOverride;
    return computerName ? computerName() : SyncKeys::currentDeviceName();
}

QString CloudSyncManager::cloudErrorText(const CloudError& error)
{
    // The database layer's own description says what went wrong (no service, server unreachable,
    // password refused, certificate not trusted): it is shown rather than a general text.
    switch (error.code) {
    case CloudError::networkUnavailable:
    case CloudError::networkFailure: {
        const QString retry = tr("Sin conexión. Se reintentará más tarde.");
        return error.description.isEmpty() ? retry : retry + QLatin1Char('\n') + error.description;
    }
    case CloudError::notAuthenticated:
        return error.description.isEmpty() ? tr("El servidor de sincronización rechazó el inicio de sesión.")
                                           : error.description;
    case CloudError::quotaExceeded:
        return tr("Tu almacenamiento de la nube está lleno.");
    default:
        return error.description;
    }
}

// ---- the state file ----

QString CloudSyncManager::stateFilePath() const { return m_env.folder + QLatin1Char('/') + stateFileName; }

void CloudSyncManager::loadState()
{
    const QString path = stateFilePath();
    // Set before anything can fail, so every way out leaves a usable state; when no file exists,
    // this fresh one simply stays.
    m_state = SyncState::fresh();
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    std::optional<SyncState> loaded;
    if (file.open(QIODevice::ReadOnly))
        loaded = SyncState::decode(file.readAll());
    file.close();
    if (loaded) {
        m_state = std::move(*loaded);
        // What is on disk counts as already written, so the first writeState after a start does
        // nothing unless the state has changed.
        m_written = m_state;
        return;
    }
    // Never a silent new identity: that would publish every merged count again as this device's plays.
    const QString aside = moveAsideUnreadable(path);
    // While this is set, writeState writes nothing and sync stops before its first cycle, so the
    // fresh state above is neither stored nor published.
    m_stateProblem = aside.isEmpty()
                         ? tr("No se pudo leer el estado de la sincronización. Restablecé la nube para volver a "
                              "sincronizar.")
                         : tr("No se pudo leer el estado de la sincronización (se guardó aparte como %1). Restablecé "
                              "la nube para volver a sincronizar.")
                               .arg(QFileInfo(aside).fileName());
}

// Unlike writeState, this blocks until the writer is done, for callers that must know the state is
// on disk before they go on. An unchanged state counts as success unless the last write failed.
bool CloudSyncManager::saveState()
{
    if (m_stateProblem)
        return false;
    writeState();
    return m_writer->wait();
}

void CloudSyncManager::writeState()
{
    if (m_stateProblem)
        return;
    // Stamped even when the comparison below finds nothing to write, so saveStateThrottled waits a
    // full interval before it compares the whole state again.
    m_lastStateWrite = now();
    m_statePending = false;
    const SyncState& state = m_settledState ? *m_settledState : m_state;
    // Comparing shares most of the work: maps not touched since the last write are the same maps.
    if (m_written && *m_written == state && !m_writer->lastWriteFailed())
        return;
    // The old maps are moved out before m_written is overwritten; otherwise the assignment would
    // free them all in one go.
    if (m_written)
        releaseInTurns(std::move(*m_written));
    m_written = state;
    m_writer->write(state);
    ++m_stateWrites;
}

void CloudSyncManager::writeStateAfterPass()
{
    // A pass that changed nothing but its date leaves the file alone until something else is written or
    // the client closes: no whole-file encoding for a pass with nothing to do.
    if (m_written && !m_writer->lastWriteFailed()) {
        // The probe takes over the written date so that only other differences count. If the file
        // says 10:00 and a pass ends at 10:05 with the same maps, the two are equal and just
        // m_statePending is set; the destructor or the next real change then writes the new date.
        SyncState probe = m_state;  // shares every map
        probe.lastSync = m_written->lastSync;
        if (probe == *m_written) {
            m_statePending = true;
            return;
        }
    }
    writeState();
}

namespace {
// Moves the map into a shared_ptr<void>, which still remembers the map's real type and destroys it
// properly. That lets one list hold maps of different types; empty maps are skipped so they do not
// use up a turn.
template <typename Map>
void holdNonEmpty(QList<std::shared_ptr<void>>& held, Map& map)
{
    if (!map.isEmpty())
        held.append(std::make_shared<Map>(std::move(map)));
}
}  // namespace

void CloudSyncManager::releaseInTurns(SyncState&& old)
{
    // Must be read before anything is appended. A list that already holds maps has a timer running
    // that will reach the new ones too, and a second chain would free two maps per turn.
    const bool idle = m_releasing.isEmpty();
    // Those the current state still shares only lose a reference when their turn comes.
    holdNonEmpty(m_releasing, old.baseline);
    holdNonEmpty(m_releasing, old.ignored);
    holdNonEmpty(m_releasing, old.plays);
    holdNonEmpty(m_releasing, old.lastPlayed);
    holdNonEmpty(m_releasing, old.pushedOwn);
    holdNonEmpty(m_releasing, old.seenSig);
    holdNonEmpty(m_releasing, old.pushedSig);
    holdNonEmpty(m_releasing, old.pushedArt);
    holdNonEmpty(m_releasing, old.modified);
    holdNonEmpty(m_releasing, old.playlistSig);
    holdNonEmpty(m_releasing, old.smartSig);
    holdNonEmpty(m_releasing, old.unresolved);
    holdNonEmpty(m_releasing, old.remoteDevices);
    holdNonEmpty(m_releasing, old.remoteTrackInfo);
    holdNonEmpty(m_releasing, old.remotePlaylistInfo);
    if (idle && !m_releasing.isEmpty())
        QTimer::singleShot(0, this, &CloudSyncManager::releaseNextMap);
}

// Frees one map and books the next turn only while some remain, so the chain ends by itself and
// releaseInTurns starts it again.
void CloudSyncManager::releaseNextMap()
{
    if (m_releasing.isEmpty())
        return;
    m_releasing.removeFirst();
    if (!m_releasing.isEmpty())
        QTimer::singleShot(0, this, &CloudSyncManager::releaseNextMap);
}

bool CloudSyncManager::waitForStateWrites() { return m_writer->wait(); }

// A put-off state is only marked as pending, with no timer behind it: it reaches the file with the
// next writeState or when the manager is destroyed.
void CloudSyncManager::saveStateThrottled()
{
    if (now() - m_lastStateWrite >= kStateWriteInterval)
        writeState();
    else
        m_statePending = true;
}

QCoro::Task<> CloudSyncManager::preSyncBackup()
{
    const QString backup = m_env.folder + QLatin1Char('/') + backupFolderName;
    // The backup is made once and never overwritten, so it keeps the library as it was before
    // syncing. exists() follows links and reports false for a broken one, hence the separate link
    // test.
    if (QFileInfo::exists(backup) || QFileInfo(backup).isSymLink())
        co_return;
    // A large library's files take a while to copy and flush to disk: not on the window's thread, nor is the
    // folder made there.
    const QString source = m_env.library->folder();
    // The lambda captures its two paths by value and nothing of the manager, so the copy can
    // finish on its worker even if the manager is destroyed meanwhile.
    QFuture<void> copying = SyncWorkers::run([source, backup] {
        QDir().mkpath(backup);
        for (const char* name : {"tracks.json", "playlists.json", "smart_playlists.json"}) {
            const QString file = source + QLatin1Char('/') + QLatin1String(name);
            if (QFileInfo::exists(file))
                copyFileAtomically(file, backup + QLatin1Char('/') + QLatin1String(name));
        }
    });
    co_await copying;
}

// `maps` must include every map that holds `oldID`, since an entry in a map left out stays behind
// under the old identity. The remoteTrackInfoMap bit has no effect here.
void CloudSyncManager::rekeyTrack(const QString& oldID, const QString& newID, unsigned maps)
{
    SyncState& s = m_state;
    for (const auto& [map, which] : {std::pair{&s.baseline, baselineMap}, std::pair{&s.ignored, ignoredMap}}) {
        if (!(maps & which))
            continue;
        // A baseline of 5 under the old identity becomes 5 under the new one, replacing what was
        // there. When the old identity has no entry, the new one's entry is left alone.
        if (auto it = map->constFind(oldID); it != map->cend())
            map->insert(newID, *it);
        map->remove(oldID);
    }
    const auto forget = [&](auto& map, TrackMap which) {
        if (maps & which)
            map.remove(oldID);
    };
    forget(s.pushedOwn, pushedOwnMap);
    forget(s.seenSig, seenSigMap);
    forget(s.pushedSig, pushedSigMap);
    forget(s.pushedArt, pushedArtMap);
    forget(s.modified, modifiedMap);
    forget(s.plays, playsMap);
    forget(s.lastPlayed, lastPlayedMap);
}

// Lets callers of rekeyTrack and applyTrackRecord skip maps that cannot hold an identity. With
// entries only in baseline and plays the result is 1 | 128 = 129. A mask goes stale as soon as an
// empty map gains an entry.
unsigned CloudSyncManager::nonEmptyTrackMaps() const
{
    const SyncState& s = m_state;
    const std::pair<bool, TrackMap> maps[] = {
        {s.baseline.isEmpty(), baselineMap},   {s.ignored.isEmpty(), ignoredMap},
        {s.pushedOwn.isEmpty(), pushedOwnMap}, {s.seenSig.isEmpty(), seenSigMap},
        {s.pushedSig.isEmpty(), pushedSigMap}, {s.pushedArt.isEmpty(), pushedArtMap},
        {s.modified.isEmpty(), modifiedMap},   {s.plays.isEmpty(), playsMap},
        {s.lastPlayed.isEmpty(), lastPlayedMap}, {s.remoteTrackInfo.isEmpty(), remoteTrackInfoMap},
    };
    unsigned holding = 0;
    for (const auto& [empty, map] : maps) {
        if (!empty)
            holding |= map;
    }
    return holding;
}

// Records each track's current count as both ignored and baseline, so a track played 12 times gets
// 12 in each. Tracks without an identity are passed over, which is why enable sets the identities
// first.
void CloudSyncManager::setAsideOwnPlays()
{
    for (const Track& t : m_env.library->tracks()) {
        if (!t.syncID)
            continue;
        const QString id = identityText(*t.syncID);
        m_state.ignored.insert(id, t.playCount);
        m_state.baseline.insert(id, t.playCount);
    }
}

QCoro::Task<bool> CloudSyncManager::saveLibrary(bool smartPlaylistsToo)
{
    QPointer<CloudSyncManager> self(this);
    // This own reference keeps the library alive until the save ends, even if the manager goes
    // away first.
    std::shared_ptr<SyncLibrary> library = m_env.library;
    // `suppress` covers just the synchronous start of the save and is cleared before the wait, so
    // an edit the user makes while the file is being written still schedules a pass.
    suppress = true;
    QCoro::Task<bool> writing = library->save();  // the store asks for a pass synchronously: suppressed
    suppress = false;
    bool ok = co_await writing;
    if (!self)
        co_return false;
    if (smartPlaylistsToo) {
        suppress = true;
        // The call stands left of && so that the smart playlists are saved even when the library
        // save failed.
        ok = library->saveSmartPlaylists() && ok;
        suppress = false;
    }
    m_libraryUnsaved = !ok;
    co_return ok;
}

// ---- passes ----

void CloudSyncManager::scheduleSync()
{
    if (!m_isEnabled || suppress)
        return;
    // Each edit restarts the delay. With the default of 8 seconds, edits at 0 and 5 seconds lead
    // to one pass at about 13 seconds.
    if (m_debounce)
        m_debounce->cancel();
    QPointer<CloudSyncManager> self(this);
    const double delay = debounceDelay;
    m_debounce = spawn([self, delay](CancelToken token) -> QCoro::Task<> {
        // Awaited outside the condition: GCC 12 mishandles temporaries of a co_await inside an if.
        auto pause = sleepFor(delay, token);
        const bool cancelled = co_await pause;
        if (cancelled)
            co_return;
        if (token.isCancelled() || !self)
            co_return;
        // Clears the slot only if it still holds this task's token, not a successor's. It has to
        // happen before sync starts: otherwise an edit during the pass would make scheduleSync
        // cancel the task that is running it.
        if (self->m_debounce && *self->m_debounce == token)
            self->m_debounce.reset();
        co_await self->sync(false);
    });
}

QCoro::Task<> CloudSyncManager::syncIfDue()
{
    if (!m_isEnabled)
        co_return;
    // With a dueGap of 3, a request 1 second after the last pass is put off by the remaining 2
    // seconds; one after 4 seconds runs at once.
    const double since = now() - m_lastCycleEnd;
    if (since <= dueGap) {
        // Too soon after the last pass: the request waits for the window's end, it is not dropped.
        deferPass(dueGap - since);
        co_return;
    }
    co_await sync(false);
}

void CloudSyncManager::deferPass(double delay)
{
    // Requests inside one window share its pass; it serves the latest of them.
    m_duePassAsked = now();
    // The waiting task keeps its original delay; only the time of the request above has moved on.
    if (m_duePass)
        return;
    QPointer<CloudSyncManager> self(this);
    m_duePass = spawn([self, delay](CancelToken token) -> QCoro::Task<> {
        auto pause = sleepFor(delay + 0.05, token);
        const bool cancelled = co_await pause;
        if (cancelled || token.isCancelled() || !self)
            co_return;
        if (self->m_duePass && *self->m_duePass == token)
            self->m_duePass.reset();
        // m_lastPassStart is compared with the latest request, not the first: a pass that began
        // before that request may have missed the change behind it, so another one runs.
        if (!self->m_isEnabled || self->m_lastPassStart > self->m_duePassAsked)
            co_return;  // a pass that started after the request has served it
        co_await self->sync(false);
    });
}

void CloudSyncManager::afterPass(const std::optional<CloudError>& failure, bool succeeded)
{
    const bool connectionLost = failure && (failure->code == CloudError::networkUnavailable ||
                                            failure->code == CloudError::networkFailure);
    // Any finished pass makes a waiting retry pointless. A retry that started this very pass has
    // already cleared m_retry, so it does not cancel itself here.
    if (m_retry) {
        m_retry->cancel();
        m_retry.reset();
    }
    if (!connectionLost || !m_isEnabled) {
        // Reaching the server, or failing for another reason, starts the back-off afresh. A pass
        // that ended with neither success nor an error, such as one without an account, leaves the
        // delay as it is.
        if (succeeded || failure)
            m_retryDelay = 0;
    } else {
        // With the defaults the delays run 2, 4, 8 and so on up to 256, then stay at 300 seconds.
        m_retryDelay = m_retryDelay <= 0 ? retryFirstDelay : std::min(m_retryDelay * 2, retryMaxDelay);
        QPointer<CloudSyncManager> self(this);
        const double delay = m_retryDelay;
        m_retry = spawn([self, delay](CancelToken token) -> QCoro::Task<> {
            auto pause = sleepFor(delay, token);
            const bool cancelled = co_await pause;
            if (cancelled || token.isCancelled() || !self)
                co_return;
            if (self->m_retry && *self->m_retry == token)
                self->m_retry.reset();
            co_await self->sync(false);
        });
    }
    // Still set when a request came in during the last permitted cycle. After a lost connection
    // the retry above serves that request, so no second pass is planned.
    if (m_needsResync && m_isEnabled && !connectionLost)
        deferPass(std::max(0.0, dueGap - (now() - m_lastCycleEnd)));
}

QCoro::Task<> CloudSyncManager::waitWhileSyncing()
{
    QPointer<CloudSyncManager> self(this);
    // Polls, so it can return up to one waitStep after the pass has ended; it also ends when the
    // manager is destroyed.
    while (self && self->m_isSyncing) {
        auto pause = sleepFor(waitStep);
        co_await pause;
    }
}

// On false the status already tells the user why, provided the manager still exists. Only a failed
// query sets m_accountError; a restricted or missing account leaves it alone, so afterPass plans
// no retry for those.
QCoro::Task<bool> CloudSyncManager::checkAccount()
{
    QPointer<CloudSyncManager> self(this);
    auto asking = database().accountStatus();
    const CloudResult<CloudAccountStatus> answer = co_await asking;
    if (!self)
        co_return false;
    if (!answer) {
        m_accountError = answer.error();
        setStatus(CloudSyncStatus::failed(cloudErrorText(answer.error())));
        co_return false;
    }
    switch (answer.value()) {
    case CloudAccountStatus::available:
        co_return true;
    case CloudAccountStatus::restricted:
        setStatus(CloudSyncStatus::unavailable(tr("La nube está restringida en este dispositivo.")));
        break;
    case CloudAccountStatus::noAccount: {
        const QString problem = database().accountProblem();
        setStatus(CloudSyncStatus::unavailable(problem.isEmpty() ? tr("No hay un servidor de sincronización configurado.")
                                                                 : problem));
        break;
    }
    default:
        setStatus(CloudSyncStatus::unavailable(tr("La nube no está disponible ahora.")));
        break;
    }
    co_return false;
}

QCoro::Task<> CloudSyncManager::sync(bool force)
{
    // Counts and announces requests, including those that return early below; passEnded follows
    // only when the loop has been left normally.
    ++m_passCount;
    Q_EMIT passStarted(force);
    if (!m_isEnabled && !m_status.isSyncing())
        co_return;
    // Comes before the m_isSyncing test, so a forced request made during a running pass leaves its
    // mark too.
    if (force)
        m_state.pushedDeviceTotal = -1;
    // Only one pass runs at a time. A request during it sets m_needsResync, which the loop below
    // or afterPass picks up.
    if (m_isSyncing) {
        m_needsResync = true;
        co_return;
    }
    QPointer<CloudSyncManager> self(this);
    m_isSyncing = true;
    m_lastPassStart = now();
    setStatus(CloudSyncStatus::syncing());
    m_needsResync = false;
    int followUps = 0;
    Failure passFailure;
    bool succeeded = false;
    while (true) {
        if (m_stateProblem) {
            setStatus(CloudSyncStatus::failed(*m_stateProblem));
            break;
        }
        // Cleared for each round, so that an error from an earlier check is not taken for the
        // cause of this one.
        m_accountError.reset();
        auto checking = checkAccount();
        const bool available = co_await checking;
        if (!self)
            co_return;
        if (!available) {
            passFailure = m_accountError;
            succeeded = false;
            break;
        }
        auto cycle = runCycle();
        const Failure failure = co_await cycle;
        if (!self)
            co_return;
        if (failure) {
            setProgress(std::nullopt, std::nullopt);
            setStatus(CloudSyncStatus::failed(cloudErrorText(*failure)));
            passFailure = failure;
            succeeded = false;
            break;
        }
        succeeded = true;
        const Date done = now();
        m_state.lastSync = done;
        setLastSyncDate(done);
        writeStateAfterPass();
        setStatus(CloudSyncStatus::synced(done));
        setProgress(std::nullopt, std::nullopt);
        // Two follow-ups at most, three cycles in all, so steady edits cannot keep one pass going
        // forever. The flag is left set when the limit is reached, and afterPass turns it into a
        // deferred pass.
        if (m_needsResync && followUps != 2) {
            ++followUps;
            m_needsResync = false;
            continue;
        }
        break;
    }
    m_isSyncing = false;
    // Set before afterPass, which works out the rest of the dueGap window from it.
    m_lastCycleEnd = now();
    afterPass(passFailure, succeeded);
    Q_EMIT passEnded();
}

// ---- switching on and off ----

QCoro::Task<> CloudSyncManager::enable(bool ignoreExisting)
{
    QPointer<CloudSyncManager> self(this);
    setStatus(CloudSyncStatus::syncing());
    if (m_stateProblem) {
        setStatus(CloudSyncStatus::failed(*m_stateProblem));
        co_return;
    }
    auto checking = checkAccount();
    const bool available = co_await checking;
    if (!self || !available)
        co_return;
    // The database client's libraries load now, while this waits, rather than beside the work below.
    auto loading = database().prepare();
    co_await loading;
    if (!self)
        co_return;
    // The backup must be complete before the identity step, which may change the library.
    auto backup = preSyncBackup();
    co_await backup;
    if (!self)
        co_return;
    auto keys = prepareKeys();
    co_await keys;
    if (!self)
        co_return;
    auto preparing = ensureSyncIdentities();
    co_await preparing;  // a failed write is retried by the first cycle
    if (!self)
        co_return;
    // Must come after the identities are set and before the first pass, so that the earlier plays
    // are already marked when counts are published. saveState waits for the disk before sync is
    // recorded as on.
    if (ignoreExisting) {
        setAsideOwnPlays();
        saveState();
    }
    // Stored only once the preparation is done, so leaving early above keeps sync switched off.
    // The flag is set before listening starts because syncIfDue ignores notifications while sync
    // is off.
    m_env.settings.set(SyncSettings::enabledKey, true);
    setIsEnabled(true);
    registerForNotifications();
    auto pass = sync(false);
    co_await pass;
}

// Cancels the passes that are still waiting, but does not stop one already running: its task has
// given up its token. When that pass ends, afterPass finds sync off and plans nothing further. The
// database link stays connected, and syncIfDue drops its notifications.
void CloudSyncManager::disable()
{
    m_env.settings.set(SyncSettings::enabledKey, false);
    setIsEnabled(false);
    for (auto* task : {&m_debounce, &m_retry, &m_duePass}) {
        if (*task) {
            (*task)->cancel();
            task->reset();
        }
    }
    m_retryDelay = 0;
    setStatus(CloudSyncStatus::idle());
}

}  // namespace sondrel
