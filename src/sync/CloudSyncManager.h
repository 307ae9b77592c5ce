#pragma once

#include "platform/Date.h"
#include "library/SmartPlaylist.h"
#include "platform/Task.h"
#include "sync/CloudDatabase.h"
#include "sync/CloudRecordTypes.h"
#include "sync/CloudSyncStatus.h"
#include "sync/DeviceStat.h"
#include "sync/SyncDiagnostics.h"
#include "sync/SyncSettings.h"
#include "sync/SyncState.h"
#include "sync/TrackKeyCache.h"
#include "sync/UnchangedInputs.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace sondrel {

class SyncLibrary;
class SyncStateWriter;
class TimeSlice;

// The one sync client: keeps the library's tracks, artwork, play counts, playlists and smart playlists in
// step with the other devices through the cloud database. Main thread only; every operation that waits for
// the cloud is a coroutine that suspends without blocking the window.
class CloudSyncManager : public QObject {
    Q_OBJECT
public:
    // What a client works on. The shared client uses the process's library store, the application-support
    // folder, the user-defaults store, the system clock and the PostgreSQL service "sondrel".
    struct Environment {
        std::shared_ptr<SyncLibrary> library;
        QString folder;  // holds "cloud_sync_state.json" and "PreSyncBackup"
        SyncSettings settings = SyncSettings::standard();
        std::function<Date()> now;  // empty: Clock::now
        // Makes the database connection on first use, for this device identity.
        std::function<std::shared_ptr<CloudDatabase>(const QString& deviceID)> makeDatabase;
    };

    explicit CloudSyncManager(Environment environment, QObject* parent = nullptr);
    ~CloudSyncManager() override;

    static CloudSyncManager& shared();
    // Drops the shared client; the next shared() makes a new one from the current folders and settings.
    static void resetForTesting();
    // Makes `client` the shared one (tests of the windows that show it).
    static void installSharedForTesting(std::unique_ptr<CloudSyncManager> client);

    static inline const QString enabledKey = SyncSettings::enabledKey;
    static inline const QString stateFileName = QStringLiteral("cloud_sync_state.json");
    static inline const QString backupFolderName = QStringLiteral("PreSyncBackup");
    static inline const QString zoneName = QStringLiteral("SondrelZone");
    static inline const QString subscriptionID = QStringLiteral("sondrel-zone-changes");

    // ---- published state (each with its …Changed signal) ----
    const SyncDiagnostics& diagnostics() const { return m_diagnostics; }
    bool isEnabled() const { return m_isEnabled; }
    const CloudSyncStatus& status() const { return m_status; }
    const QList<DeviceStat>& deviceStats() const { return m_deviceStats; }
    const std::optional<Date>& lastSyncDate() const { return m_lastSyncDate; }
    const std::optional<QString>& progressText() const { return m_progressText; }
    const std::optional<double>& progressFraction() const { return m_progressFraction; }

    // Stores the flag and announces it (the setting is written by enable / disable).
    void setIsEnabled(bool enabled);

    // ---- passes ----
    // Set while the client saves the library itself, so that its own saves schedule nothing.
    bool suppress = false;
    bool isSyncing() const { return m_isSyncing; }
    // The library's local-change hook: unless sync is off or suppressed, replaces any pending delayed pass
    // with one that runs `debounceDelay` seconds later.
    void scheduleSync();
    bool hasPendingPass() const { return m_debounce.has_value(); }
    // A pass when sync is on and the last pass ended more than `dueGap` seconds ago.
    QCoro::Task<> syncIfDue();
    // One pass: up to three cycles when more passes are asked for meanwhile. `force` (the user's "sync now")
    // also saves this device's Device record again.
    QCoro::Task<> sync(bool force = false);
    // Whether the account is usable; sets the status when it is not.
    QCoro::Task<bool> checkAccount();
    // Waits in `waitStep` steps until no pass runs.
    QCoro::Task<> waitWhileSyncing();
    // Starts listening for the other devices' changes (each one asks for a pass through syncIfDue).
    void registerForNotifications();
    int passCount() const { return m_passCount; }

    double debounceDelay = 8.0;
    double dueGap = 3.0;
    double waitStep = 0.3;
    // Walks over the whole library on the main thread give the event loop a turn after this long.
    qint64 sliceMilliseconds = 8;
    // A pass that failed for lack of connection is tried again after this delay, doubled after every
    // further such failure up to the maximum, until one gets through.
    double retryFirstDelay = 2.0;
    double retryMaxDelay = 300.0;
    bool hasRetryPending() const { return m_retry.has_value(); }
    bool hasDeferredPass() const { return m_duePass.has_value(); }

    // ---- switching on and off ----
    // `ignoreExisting`: the plays counted so far are set aside ("Ignorar las existentes") instead of being
    // published as this device's own ("Sumar mis reproducciones").
    QCoro::Task<> enable(bool ignoreExisting);
    void disable();

    // ---- repairs ----
    QCoro::Task<> resetCloud();
    QCoro::Task<> republishPlaylists();
    QCoro::Task<> discardDevicePlays();
    QCoro::Task<> recoverCounters();

    // ---- devices and diagnostics ----
    // Recomputes the device list and the diagnostics.
    void refreshStats();
    QCoro::Task<> renameDevice(QString deviceID, QString name);
    QCoro::Task<> removeDevice(QString deviceID);
    QString thisDeviceID() const { return m_state.deviceID; }

    // ---- bookkeeping ----
    const SyncState& state() const { return m_state; }
    QString stateFilePath() const;
    // Writes the state file when it changed and waits for it; false when it was not written.
    bool saveState();
    // Hands the state to the background writer when it changed; returns at once.
    void writeState();
    // Waits until the state handed to the writer is on disk; false when the last write failed.
    bool waitForStateWrites();
    // How often the state was handed to the writer by this client.
    int stateWrites() const { return m_stateWrites; }
    // The user text of a failed cloud operation.
    static QString cloudErrorText(const CloudError& error);
    // The file key a Track record carries for `track`, from what the library knows of its file (no look on
    // disk). Safe on any thread when the library's knownFileName is.
    static std::optional<QString> fileKeyOf(const SyncLibrary& library, const Track& track);

    // The device name shown and sent: the chosen one, else this computer's.
    QString deviceName() const;
    // This computer's name; tests set it.
    std::function<QString()> computerName;
    // Where the upload's artwork files go; empty: a private temporary folder per upload.
    QString artworkFolder;

Q_SIGNALS:
    void diagnosticsChanged();
    void isEnabledChanged();
    void statusChanged();
    void deviceStatsChanged();
    void lastSyncDateChanged();
    void progressTextChanged();
    void progressFractionChanged();
    void passStarted(bool force);
    void passEnded();
    // Listening for the other devices' changes could not start (the database's description).
    void notificationRegistrationFailed(const QString& description);

private:
    // What one change fetch brought.
    struct Fetched {
        QList<CloudRecord> records;
        QList<CloudDeletion> deletions;
        QList<CloudRecordFailure> failures;
        std::optional<QByteArray> token;
    };
    using Failure = std::optional<CloudError>;
    // How the cloud's tracks pair with the library's, for the diagnostics.
    struct CloudMatch {
        qint64 matched = 0;
        qint64 unmatched = 0;
        QStringList samples;
    };
    // A fetched Track record's fields as the pairing and applying read them, read once off the main thread.
    // Texts are the record's own (null when absent): they hold while the fetched records do.
    struct FetchedTrack {
        const CloudRecord* record = nullptr;
        QUuid identity;  // the record's name as an identity; null when it is not one
        Date dateAdded;  // the distant past when absent, like `modified`
        Date modified;
        const QString* fileKey = nullptr;
        const QString* fingerprint = nullptr;
        size_t nameHash = 0;  // of the name and of the keys present, as the pairing files them
        size_t fileKeyHash = 0;
        size_t fingerprintHash = 0;
        bool hasArtwork = false;
        // The cover's bytes as its asset file holds them and their fingerprint, read with the fields; no bytes
        // when the record has no cover or its file cannot be read.
        std::optional<QByteArray> artwork;
        QString artworkFingerprint;
        CloudRecordTypes::TrackMetadata metadata;
        QString remoteInfo;  // the diagnostics line
    };
    // The keys the pairing files a library track under, read off the main thread.
    struct LocalTrackKeys {
        std::optional<QString> fileKey;  // left out for a track without a local path
        size_t fileKeyHash = 0;
        size_t fingerprintHash = 0;
        bool hasLocalPath = false;
        bool hasFingerprint = false;
        bool withoutAlbum = false;  // a track with an identity and no album
    };
    struct FetchedTracks {
        QList<QList<FetchedTrack>> parts;      // as read, part by part; never changed afterwards
        QList<const FetchedTrack*> ordered;    // into `parts`, oldest first
        // The keys of the library's tracks by position, in parts of `localPart` tracks, read at the same
        // time; empty when not read or when the library changed meanwhile.
        QList<QList<LocalTrackKeys>> local;
        qsizetype localPart = 0;
    };
    // Which per-track maps of the state may hold an identity, as bits.
    enum TrackMap : unsigned {
        baselineMap = 1u << 0,
        ignoredMap = 1u << 1,
        pushedOwnMap = 1u << 2,
        seenSigMap = 1u << 3,
        pushedSigMap = 1u << 4,
        pushedArtMap = 1u << 5,
        modifiedMap = 1u << 6,
        playsMap = 1u << 7,
        lastPlayedMap = 1u << 8,
        remoteTrackInfoMap = 1u << 9,
        everyTrackMap = (1u << 10) - 1,
    };

    Date now() const;
    // The hash a key is filed under for the pairing; a fetched record's keys are hashed when it is read, off
    // the main thread.
    static size_t keyHash(const QString& key) { return qHash(key, size_t(0)); }
    // The latest date a fetched or stored record date is taken at: now, so that a record received from the
    // future never wins over an edit made after it arrived.
    Date latestPlausible() const;
    // A stored edit date as comparisons take it.
    Date plausible(Date date) const { return std::min(date, latestPlausible()); }
    // The text form of a track's sync identity (kept, as every pass needs it for every track).
    const QString& identityText(const QUuid& syncID) const;
    // The same for the track at `position` of `tracks` (the library's list), kept by position.
    const QString& identityAt(const QList<Track>& tracks, qsizetype position) const;
    CloudDatabase& database();
    void loadState();
    void setStatus(CloudSyncStatus status);
    void setProgress(std::optional<QString> text, std::optional<double> fraction);
    void setDiagnostics(SyncDiagnostics diagnostics);
    void setDeviceStats(QList<DeviceStat> stats);
    void setLastSyncDate(std::optional<Date> date);
    void saveStateThrottled();
    void writeStateAfterPass();
    // Lets go of a state no longer needed a map per turn of the event loop: freeing a large library's maps
    // at once would hold up the window.
    void releaseInTurns(SyncState&& old);
    void releaseNextMap();
    QCoro::Task<> preSyncBackup();
    // Moves the play-count bookkeeping of a track from its old identity to its new one and forgets the rest
    // of the old one's, in the maps of `maps` (the others hold nothing of it).
    void rekeyTrack(const QString& oldID, const QString& newID, unsigned maps = everyTrackMap);
    // The maps of TrackMap that hold something.
    unsigned nonEmptyTrackMaps() const;
    void setAsideOwnPlays();
    QCoro::Task<bool> saveLibrary(bool smartPlaylistsToo);
    // One pass once the due window after the last pass has ended, unless a pass starts before then.
    void deferPass(double delay);
    // After a pass: a retry when it failed for lack of connection; a pass asked for during its last
    // cycle runs later instead of waiting for the next request.
    void afterPass(const std::optional<CloudError>& failure, bool succeeded);

    // ---- the cycle ----
    QCoro::Task<Failure> runCycle();
    QCoro::Task<Failure> ensureZone();
    QCoro::Task<> prepareKeys();
    QCoro::Task<bool> ensureSyncIdentities();
    // Whether some tracks were seen for the first time; they are noted by noteFirstSightings.
    void refetchNeverPushed();
    QCoro::Task<bool> noteLocalEdits();
    QCoro::Task<> noteFirstSightings();
    QCoro::Task<std::optional<CloudError>> fetchChanges(Fetched& fetched);
    void clearPushedBookkeeping();
    // Sorts the records the fetch could not deliver: those that may arrive on another try hold the change
    // position back; unreadable ones are passed over, named in the diagnostics and on the console.
    void noteFetchFailures(const Fetched& fetched);

    // ---- applying fetched records ----
    // The Track records among `records`, read (on worker threads when there are many), oldest first.
    static QCoro::Task<FetchedTracks> readTrackRecords(const QList<CloudRecord>& records,
                                                       std::shared_ptr<SyncLibrary> library);
    // The records' fields, and their order by date added (stable) with the date.
    struct ReadPart {
        QList<FetchedTrack> tracks;
        QList<std::pair<Date, const FetchedTrack*>> oldestFirst;  // into `tracks`
    };
    // The covers of the records read in one pass: each asset file read once (an album's tracks share their
    // cover's file), with its fingerprint. Safe on any thread.
    class CoverReads;
    static ReadPart readTracks(const QList<const CloudRecord*>& records, CoverReads& covers);
    // The keys of `count` tracks from `tracks`.
    static QList<LocalTrackKeys> readLocalKeys(const Track* tracks, qsizetype count);
    QCoro::Task<QStringList> applyRecords(const QList<CloudRecord>& records, FetchedTracks& trackRecords,
                                          const QList<CloudDeletion>& deletions,
                                          const QSet<QString>& deletedPlaylistIDs, const QSet<QString>& deletedSmartIDs);
    QCoro::Task<> applyTrackRecords(FetchedTracks& trackRecords, QStringList& retired);
    // Drops the kept inputs of the whole-library steps before the library and state change wholesale, so
    // that the change does not first copy the list and maps those still share.
    void forgetKeptInputs();
    // Pairs the records with the tracks of `tracks`, a copy of the library's list `watched`, and applies them,
    // giving the event loop a turn whenever `slice` runs out; whether a track changed, or nothing when the
    // library changed during a turn or the client closed. The library tracks' keys in `fetched` are completed
    // for the tracks the workers left out.
    QCoro::Task<std::optional<bool>> pairAndApplyTracks(FetchedTracks& fetched, QList<Track>& tracks,
                                                        QStringList& retired, TimeSlice& slice,
                                                        const QList<Track>& watched);
    // Takes the record's metadata and artwork into the track at `position` when the record wins; whether it
    // did. `maps`: those of TrackMap that may hold `identity`.
    bool applyTrackRecord(const FetchedTrack& fetched, QList<Track>& tracks, qsizetype position,
                          const QString& identity, unsigned maps = everyTrackMap);
    QCoro::Task<> applyPlaysAndDevices(const QList<CloudRecord>& records);
    void applyPlaylistRecord(const CloudRecord& record, const QSet<QString>& deletedPlaylistIDs,
                             const QHash<QString, QUuid>& memberIndex);
    void applySmartPlaylistRecord(const CloudRecord& record, const QSet<QString>& deletedSmartIDs);
    void applyDeletion(const CloudDeletion& deletion);
    bool isSmartDuplicate(const SmartPlaylist& local, const SmartPlaylist& fetched) const;
    bool takesUnchangedPlaylist(const Playlist& local, const CloudRecord& record, const QStringList& members);
    bool takesUnchangedSmartPlaylist(const SmartPlaylist& local, const SmartPlaylist& fetched) const;
    QHash<QString, QUuid> buildMemberIndex() const;
    void resolvePendingItems();
    // Merges the other devices' play counts into the library's.
    QCoro::Task<> applyRemoteCounts();

    // ---- pushing ----
    QCoro::Task<Failure> pushChanges(QStringList retired, QSet<QString> deletedPlaylistIDs,
                                     QSet<QString> deletedSmartIDs);
    QHash<QUuid, QString> identityOfTracks() const;
    qint64 deviceTotal() const;
    const CloudMatch& cloudMatch();
    // How the tracks pair with the cloud's; `identityOf(i)`: the identity text of the i-th track.
    template <typename IdentityOf>
    static CloudMatch countMatches(const QList<Track>& tracks, const QHash<QString, QString>& remoteTrackInfo,
                                   const IdentityOf& identityOf);
    // Counts the pairing on the workers for refreshStats when the tracks or the cloud's changed.
    QCoro::Task<> matchWithCloud();
    std::optional<QString> fileKeyOf(const Track& track) const;

    // Deletes the records in batches of 200; the number of records that could not be deleted.
    QCoro::Task<qsizetype> deleteInBatches(QStringList names);
    QString deletionFailureText(qsizetype failed) const;

    Environment m_env;
    std::shared_ptr<CloudDatabase> m_database;
    QMetaObject::Connection m_notificationLink;
    QMetaObject::Connection m_registrationFailureLink;

    SyncDiagnostics m_diagnostics;
    bool m_isEnabled = false;
    CloudSyncStatus m_status;
    QList<DeviceStat> m_deviceStats;
    std::optional<Date> m_lastSyncDate;
    std::optional<QString> m_progressText;
    std::optional<double> m_progressFraction;

    SyncState m_state;
    std::optional<SyncState> m_written;  // the state last handed to the writer
    // While a pairing walks the library in slices: the state as it was before, which is what the state file
    // gets meanwhile (the library's file holds the tracks as they were too).
    std::optional<SyncState> m_settledState;
    std::unique_ptr<SyncStateWriter> m_writer;
    QList<std::shared_ptr<void>> m_releasing;  // maps of former states, freed one per turn
    std::optional<QString> m_stateProblem;  // the state file could not be read: no pass until a reset
    bool m_isSyncing = false;
    bool m_needsResync = false;
    std::optional<CancelToken> m_debounce;
    std::optional<CancelToken> m_retry;
    double m_retryDelay = 0;
    std::optional<CancelToken> m_duePass;
    Date m_duePassAsked = Date::distantPast();
    Date m_lastPassStart = Date::distantPast();
    std::optional<CloudError> m_accountError;  // why the last account check failed
    bool m_zoneReady = false;
    bool m_mutated = false;
    bool m_libraryUnsaved = false;  // a save of the client's changes to the library failed
    Date m_lastCycleEnd = Date::distantPast();
    QSet<QString> m_freshRefetchKey;
    QSet<QString> m_holdBack;  // record names not to push in this cycle (their fetch did not complete)
    QSet<QString> m_unreadable;  // cloud records passed over because they could not be read
    Date m_lastStateWrite = Date::distantPast();
    bool m_statePending = false;
    int m_passCount = 0;
    int m_stateWrites = 0;
    TrackKeyCache m_keys;
    // The inputs of the last run of each step over the whole library that changed nothing: a pass in which
    // nothing changed leaves those steps out.
    UnchangedInputs<QList<Track>> m_keysCurrent;
    UnchangedInputs<QList<Track>> m_identitiesSet;
    UnchangedInputs<QList<Track>, QHash<QString, QString>, QSet<QString>> m_refetchChecked;
    UnchangedInputs<QList<Track>, QHash<QString, QString>, QHash<QString, QString>> m_noLocalEdits;
    UnchangedInputs<QList<Track>, QHash<QString, QHash<QString, qint64>>, QHash<QString, qint64>,
                    QHash<QString, qint64>, QHash<QString, Date>, QString>
        m_countsMerged;
    UnchangedInputs<QList<Track>, QHash<QString, QString>, QHash<QString, QString>, QHash<QString, QString>,
                    QSet<QString>>
        m_tracksPushed;
    UnchangedInputs<QList<Track>, QHash<QString, qint64>, QHash<QString, qint64>, QSet<QString>, QString>
        m_playsPushed;
    // Kept results of whole-library computations, with the inputs they were computed from.
    mutable UnchangedInputs<QList<Track>, QHash<QString, qint64>> m_totalInputs;
    mutable qint64 m_total = 0;
    mutable UnchangedInputs<QList<Track>> m_identityOfInputs;
    mutable QHash<QUuid, QString> m_identityOf;
    UnchangedInputs<QList<Track>, QHash<QString, QString>> m_matchInputs;
    CloudMatch m_match;
    mutable QHash<QUuid, QString> m_identityTexts;
    mutable QList<std::pair<QUuid, QString>> m_identityAt;
};

}  // namespace sondrel
