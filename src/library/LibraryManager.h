#pragma once

#include "library/LibrarySaver.h"
#include "library/MetadataLookup.h"
#include "library/Playlist.h"
#include "library/SmartPlaylist.h"
#include "library/Track.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

template <typename T>
class QFutureWatcher;

namespace sondrel {

class MappedFile;
struct LibraryBackup;
struct BackupSelection;
struct RestoreOutcome;
struct TrackMeta;

// What the store needs of the player. The player installs it; until then the calls do nothing.
struct PlayerHooks {
    std::function<void(const Track&)> updateTrack;  // replace the player's copies of a changed track
    std::function<void()> pause;                    // immediate pause
};

// The one library store: tracks, playlists, smart playlists and the progress of long library operations.
// Main thread only. Writers that change `tracks` or `playlists` in place (modifyTracks / modifyPlaylists or the
// setters) call save() afterwards; the store's own operations do so themselves.
class LibraryManager : public QObject {
    Q_OBJECT
public:
    static LibraryManager& shared();
    // Connects each shared library to the services above it: called with the library there is now and with
    // every new one before it loads (its first saves included). The application installs it.
    static void setServicesWiring(std::function<void(LibraryManager&)> wire);
    // Drops the instance; the next shared() builds a new one that loads from the current folders.
    static void resetForTesting();

    ~LibraryManager() override;

    // Legacy user-defaults keys, read and removed by the migration.
    static inline const QString tracksKey = QStringLiteral("saved_tracks");
    static inline const QString playlistsKey = QStringLiteral("saved_playlists");
    static inline const QString smartPlaylistsKey = QStringLiteral("saved_smart_playlists");
    static inline const QString tracksFileName = QStringLiteral("tracks.json");
    static inline const QString playlistsFileName = QStringLiteral("playlists.json");
    static inline const QString smartPlaylistsFileName = QStringLiteral("smart_playlists.json");
    // Set once the default smart playlists have been offered; they are never offered again.
    static inline const QString defaultSmartPlaylistsSeededKey = QStringLiteral("defaultSmartPlaylistsSeeded_v10");

    // ---- published collections ----
    const QList<Track>& tracks() const { return m_tracks; }
    void setTracks(QList<Track> tracks);
    // Changes the list in place, then announces the change.
    template <typename F>
    void modifyTracks(F&& change)
    {
        takeUnsharedTracks();
        change(m_tracks);
        Q_EMIT tracksChanged();
    }

    // Changes only what the sync client keeps in each track (syncID, fingerprint), which no view shows, then
    // announces a change of the tracks as modifyTracks does, without counting it in shownTracksRevision().
    template <typename F>
    void modifyTrackSyncIdentities(F&& change)
    {
        change(m_tracks);
        m_identitiesOnly = true;
        Q_EMIT tracksChanged();
    }
    // Counts the announced changes of the tracks that may change what a view shows: all but those of
    // modifyTrackSyncIdentities. A view built at one count shows the tracks as they are while it holds.
    quint64 shownTracksRevision() const { return m_shownTracksRevision; }

    const QList<Playlist>& playlists() const { return m_playlists; }
    void setPlaylists(QList<Playlist> playlists);
    template <typename F>
    void modifyPlaylists(F&& change)
    {
        change(m_playlists);
        Q_EMIT playlistsChanged();
    }

    // Position of the first track / playlist with that identifier, or -1.
    qsizetype indexOfTrack(const QUuid& id) const;
    qsizetype indexOfPlaylist(const QUuid& id) const;

    // ---- import progress ----
    bool isImporting() const { return m_isImporting; }
    void setIsImporting(bool value);
    double importProgress() const { return m_importProgress; }
    void setImportProgress(double value);
    qint64 importedCount() const { return m_importedCount; }
    void setImportedCount(qint64 value);
    qint64 importTotal() const { return m_importTotal; }
    void setImportTotal(qint64 value);
    const std::optional<QString>& importError() const { return m_importError; }
    void setImportError(std::optional<QString> value);
    const QStringList& importWarnings() const { return m_importWarnings; }
    void setImportWarnings(QStringList value);
    // Appends to the warnings in place (an import adds them one by one: no copy of the list each time).
    void addImportWarnings(const QStringList& warnings);

    // ---- volume analysis progress ----
    bool isAnalyzingVolumes() const { return m_isAnalyzingVolumes; }
    void setIsAnalyzingVolumes(bool value);
    double analyzingVolumeProgress() const { return m_analyzingVolumeProgress; }
    void setAnalyzingVolumeProgress(double value);
    qint64 analyzingVolumeTotal() const { return m_analyzingVolumeTotal; }
    void setAnalyzingVolumeTotal(qint64 value);
    qint64 analyzingVolumeCurrent() const { return m_analyzingVolumeCurrent; }
    void setAnalyzingVolumeCurrent(qint64 value);

    // ---- volume analysis (LibraryManager+VolumeAnalysis.cpp) ----
    // Gives every track without a normalisation gain one (tag replay gain, else measured loudness),
    // pausing the player first; one save at the end.
    QCoro::Task<> analyzeVolumes();
    // The same over every track; a track keeps its old gain unless a new one was obtained.
    QCoro::Task<> recalculateAllVolumes();

    const QSet<QUuid>& pendingMetadataTrackIDs() const { return m_pendingMetadataTrackIDs; }
    void setPendingMetadataTrackIDs(QSet<QUuid> value);

    // ---- batch artwork and metadata completion progress ----
    double artworkFetchProgress() const { return m_artworkFetchProgress; }
    void setArtworkFetchProgress(double value);
    qint64 artworkFetchTotal() const { return m_artworkFetchTotal; }
    void setArtworkFetchTotal(qint64 value);
    qint64 artworkFetchDone() const { return m_artworkFetchDone; }
    void setArtworkFetchDone(qint64 value);
    bool isFetchingArtwork() const { return m_isFetchingArtwork; }
    void setIsFetchingArtwork(bool value);
    const QString& artworkFetchStatus() const { return m_artworkFetchStatus; }
    void setArtworkFetchStatus(QString value);
    bool isFetchingMetadata() const { return m_isFetchingMetadata; }
    void setIsFetchingMetadata(bool value);
    double metadataFetchProgress() const { return m_metadataFetchProgress; }
    void setMetadataFetchProgress(double value);
    qint64 metadataFetchTotal() const { return m_metadataFetchTotal; }
    void setMetadataFetchTotal(qint64 value);
    qint64 metadataFetchDone() const { return m_metadataFetchDone; }
    void setMetadataFetchDone(qint64 value);
    const QString& metadataFetchStatus() const { return m_metadataFetchStatus; }
    void setMetadataFetchStatus(QString value);

    // ---- completion from the web (artwork/LibraryManager+Completion.cpp) ----
    // Fill album, genre and year (metadata) or artwork of the tracks with identifiers in `ids` (every track when
    // absent) from the web lookups, one track at a time in random order, pausing completionPause seconds after
    // each. Without `force` only tracks lacking a value are looked up and only missing values are filled; with
    // it every track is looked up, found values replace present ones, and metadata answers need a close match.
    // Progress and the closing line go to the fetch properties; saves after every tenth change and at the end.
    QCoro::Task<> fetchMissingMetadata(bool force, std::optional<QSet<QUuid>> ids = std::nullopt);
    QCoro::Task<> fetchMissingArtwork(bool force, std::optional<QSet<QUuid>> ids = std::nullopt);
    static inline double completionPause = 0.3;

    // ---- persistence ----
    // A library file that could not be read whole: either some of its records could not be read (the others were
    // loaded) or the file itself could not be read or decoded (`reason` says why; its list started without it). The
    // file as it was is kept under another name.
    struct DamagedFile {
        QString fileName;         // tracksFileName, playlistsFileName or smartPlaylistsFileName
        qsizetype droppedCount = 0;
        QString movedAsidePath;   // where the original now lies; empty when it could not be set aside
        QString reason;           // why the whole file could not be read; empty when only records were left out
        // The alert for the user, e.g. "No se pudieron leer 2 canciones de la biblioteca. El archivo original se
        // guardó como tracks.json.unreadable-20250301-183000." or "No se pudo leer tracks.json: no hay permiso
        // para leerlo. El archivo original se guardó como …"
        QString message() const;
    };
    // Called, when set, right after a damaged library file was set aside and before its readable records are
    // written back (to stop the process at that moment).
    static inline std::function<void()> afterSetAsideForTesting;
    // Called, when set, on the worker that scans a folder given to an import, before it scans (to hold the scan).
    static inline std::function<void(const QString& folder)> folderScanStartingForTesting;
    // The files this launch's load found damaged, in load order. Known once shared() returns.
    const QList<DamagedFile>& damagedFiles() const { return m_damagedFiles; }
    // Whether the library file existed at load and did not load whole (unreadable, undecodable or with records
    // left out): its list may lack entries that are not really gone.
    bool loadedIncomplete(const QString& fileName) const { return m_incompleteFiles.contains(fileName); }

    struct RecordCount {
        qsizetype kept = 0;
        qsizetype dropped = 0;
    };
    // Takes the kept records into `list` unless every record was left out.
    template <typename T>
    static std::optional<RecordCount> keepValidRecords(std::optional<json::PartialList<T>> read, QList<T>& list)
    {
        if (!read)
            return std::nullopt;
        const RecordCount count{read->items.size(), read->dropped};
        if (count.kept > 0 || count.dropped == 0)
            list = std::move(read->items);
        return count;
    }

    using SaveResult = LibrarySaver::Result;
    // Writes "tracks.json" and "playlists.json" from the current lists on a worker thread, then asks the
    // sync client for a delayed pass. Returns at once: requests made while a write runs coalesce into one
    // more write of the latest state. A file that cannot be written keeps its old content and is reported
    // through saveFailed. The future ends with the outcome of the write that carried this state.
    QFuture<SaveResult> save();
    // Blocks until every requested write has ended; the result of the last one. Quitting calls it.
    SaveResult waitForSaves();
    // True while a requested write has not ended.
    bool isSaving() const { return m_saver->isBusy(); }
    // waitForSaves() on the shared store, when it exists.
    static void waitForPendingSaves();

    // ---- covers whose cache failed (LibraryManager+Covers.cpp) ----
    // Reads again, from the last "tracks.json" written, the covers that can no longer be read back as they were put
    // into their cache file (see ArtworkPool), holds them in memory, and saves. A cover that file does not hold (added
    // since) is read again from its tracks' own files, as the import read it; one found in neither is taken off its
    // tracks. Runs on a worker; asked for on its own whenever such a read fails, and waited for by waitForSaves().
    void recoverCovers();
    // What coversRecovered tells: the covers read again from the library file and from the songs' files, and the
    // `lost` ones found in neither, named by the titles of the songs they were taken off.
    static QString coversRecoveredText(qsizetype fromLibrary, qsizetype fromFiles, qsizetype lost,
                                       const QStringList& songsWithoutCover);

    // ---- backup restore ----
    // Merges the chosen parts of a backup into the library (nothing is removed, no track is created), then
    // saves the library and the smart playlists. Returns the number of playlists and smart playlists added;
    // a smart playlist that replaced one of the same name is not counted. `outcome`, when given, receives
    // everything that changed. Until every write it asks for has landed, the application-support folder holds
    // a mark naming `backupPath` (see UnfinishedRestore).
    qint64 restoreBackup(const LibraryBackup& backup, const BackupSelection& selection,
                         RestoreOutcome* outcome = nullptr, const QString& backupPath = QString());

    // ---- playlist operations ----
    QList<Track> tracksForPlaylist(const Playlist& playlist) const;
    void renamePlaylist(const QUuid& playlistID, const QString& name);
    void deletePlaylist(const QUuid& playlistID);
    void addTrackToPlaylist(const QUuid& trackID, const QUuid& playlistID);
    void removeTrackFromPlaylist(const QUuid& trackID, const QUuid& playlistID);
    // Moves the entries at `positions` before the entry at `destination` (a position before the move;
    // the list's length puts them last), keeping their order.
    void moveTracksInPlaylist(const QSet<qsizetype>& positions, qsizetype destination, const QUuid& playlistID);

    // ---- track edits and listening records ----
    void setRating(const Track& track, std::optional<qint64> rating);
    void deleteTrack(const Track& track);
    // Batch forms (LibraryManager+Batch.cpp): the same final lists as the one-by-one calls in the
    // given order, with one save. Unknown identifiers are skipped.
    void setRatings(const QList<QUuid>& trackIDs, std::optional<qint64> rating);
    void deleteTracks(const QList<QUuid>& trackIDs);
    void recordPlay(const QUuid& trackID);
    void recordSkip(const QUuid& trackID);
    void recordBack(const QUuid& trackID);
    // A track whose file plays shorter than its stored length (cut after its import) takes the length that
    // plays; saved, and handed to the player's copies.
    void setPlayedLength(const QUuid& trackID, double seconds);
    // A length as the lists show it: "3:07".
    static QString lengthText(double seconds);
    static constexpr qsizetype kPlayHistoryLimit = 500;

    // ---- the player, reached through hooks it installs ----
    void setPlayerHooks(PlayerHooks hooks) { m_playerHooks = std::move(hooks); }
    void playerUpdateTrack(const Track& track) const;
    void playerPause() const;
    // The web lookup that completes imported tracks' albums and years; the application installs it. Without
    // one the import completes nothing.
    void setMetadataLookup(MetadataLookupFunction lookup) { m_metadataLookup = std::move(lookup); }

    // ---- import ----
    // Turns audio files and folders (searched to any depth) into new tracks, skipping files the library
    // already holds; copies them into the storage folder when "importStorageMode" is "copy". Adds the new
    // tracks to `targetPlaylistID` when given, and gives each the rating when given. Progress and outcome go
    // to the import properties. Returns the new tracks' identifiers in import order.
    QCoro::Task<QList<QUuid>> importURLs(QList<QUrl> urls, std::optional<QUuid> targetPlaylistID = std::nullopt,
                                         std::optional<qint64> rating = std::nullopt);
    // Looks up album and year of each candidate on the web, one at a time, and writes them into the library;
    // saves once at the end.
    QCoro::Task<> completeAlbumsAndYears(QList<Track> candidates);
    // Lower-case file extensions the import takes.
    static const QStringList& supportedImportExtensions();
    // The outcome text for a list of import warnings.
    static QString importWarningsSummary(const QStringList& warnings);
    // The outcome told when an import passed over `count` files the library held already and imported others.
    static QString alreadyKnownText(qsizetype count);

    // ---- smart playlists ----
    const QList<SmartPlaylist>& smartPlaylists() const { return m_smartPlaylists; }
    void setSmartPlaylists(QList<SmartPlaylist> smartPlaylists);
    // Changes the list in place, then announces the change. The caller saves (saveSmartPlaylists).
    template <typename F>
    void modifySmartPlaylists(F&& change)
    {
        change(m_smartPlaylists);
        Q_EMIT smartPlaylistsChanged();
    }

    // The smart playlist's tracks over the current tracks, playlists and smart playlists (it need not be one
    // of the store's).
    QList<Track> tracksForSmartPlaylist(const SmartPlaylist& smartPlaylist) const;
    // Appends a copy modified now, then saves.
    void addSmartPlaylist(const SmartPlaylist& smartPlaylist);
    // Replaces the first one with the same id by a copy modified now, then saves; an unknown id does nothing.
    void updateSmartPlaylist(const SmartPlaylist& smartPlaylist);
    // Removes every smart playlist with that id, then saves.
    void deleteSmartPlaylist(const QUuid& smartPlaylistID);
    // Writes "smart_playlists.json", flushes the user-defaults store and asks the sync client for a delayed
    // pass. True when the file was written.
    bool saveSmartPlaylists();
    // Reads the file (else the legacy user-defaults data), rewrites old rules and icons, then seeds.
    void loadSmartPlaylists();
    // Offers the five default smart playlists once, to a library never stored before.
    void seedDefaultSmartPlaylists();
    // The five defaults, with new ids, made at `now`.
    static QList<SmartPlaylist> defaultSmartPlaylists(Date now);

Q_SIGNALS:
    void tracksChanged();
    void playlistsChanged();
    // A write of the library's tracks and playlists, or of the smart playlists, was asked for.
    void saved();
    void isImportingChanged();
    void importProgressChanged();
    void importedCountChanged();
    void importTotalChanged();
    void importErrorChanged();
    void importWarningsChanged();
    void isAnalyzingVolumesChanged();
    void analyzingVolumeProgressChanged();
    void analyzingVolumeTotalChanged();
    void analyzingVolumeCurrentChanged();
    void pendingMetadataTrackIDsChanged();
    void artworkFetchProgressChanged();
    void artworkFetchTotalChanged();
    void artworkFetchDoneChanged();
    void isFetchingArtworkChanged();
    void artworkFetchStatusChanged();
    void isFetchingMetadataChanged();
    void metadataFetchProgressChanged();
    void metadataFetchTotalChanged();
    void metadataFetchDoneChanged();
    void metadataFetchStatusChanged();
    void smartPlaylistsChanged();
    void damagedFilesChanged();
    // A library file could not be written; it keeps its old content. On the main thread.
    void saveFailed(const QString& fileName, const QString& errorText);
    // Covers were read again after their cache failed (see recoverCovers()); `text` says how many.
    void coversRecovered(const QString& text);

private:
    LibraryManager();
    void load();
    // Before a change in place: while a write holds the list, the saver's copy of it replaces it (no copy here).
    void takeUnsharedTracks();
    struct FileRead {
        bool decoded = false;  // the list came from the file (some of its records may have been left out)
        bool rewrite = false;  // records were left out and the original was set aside: write the kept ones
    };
    // Reads one library file with `decode`, which fills its list and counts the records it kept and left out, or
    // gives nothing when the bytes are not a list. A file that exists but cannot be read or decoded is moved aside;
    // one whose records were not all read stays in place, with a second name for the original, until the kept
    // records replace it (a library is on disk at every moment). Both are reported once.
    // A file none of whose records decodes counts as undecodable.
    FileRead readLibraryFile(const QString& fileName, const std::function<std::optional<RecordCount>(MappedFile&)>& decode);
    QCoro::Task<> analyzeVolumesOf(QList<Track> snapshot);

    template <typename T>
    void publish(T& field, T value, void (LibraryManager::*signal)())
    {
        field = std::move(value);
        Q_EMIT(this->*signal)();
    }

    struct CoverRecovery;
    // Checks the spilled covers of `holders` (the tracks that hold one) against their checksums and looks for the
    // failing ones in the library file at `path`, then in the holders' own files.
    static CoverRecovery findLostCovers(const std::vector<Track>& holders, const QString& path);
    // Puts the covers found in place of the failing ones and saves; false when none failed.
    bool applyCoverRecovery(const CoverRecovery& recovery);
    // The recovery that runs, or one made here; false when there was nothing to recover.
    bool recoverCoversNow();

    qint64 restoreTrackMeta(const QList<TrackMeta>& entries, bool includeArtwork);  // tracks matched
    qint64 restorePlaylists(const LibraryBackup& backup, const QSet<QUuid>& selectedIDs);
    qint64 restoreSmartPlaylists(const LibraryBackup& backup, const QSet<QUuid>& selectedIDs, qint64& replaced);
    // A restore's library write has ended with `result`: its mark goes when that and its other writes landed.
    void restoreWritesEnded(quint64 restore, const SaveResult& result);

    QList<Track> m_tracks;
    quint64 m_shownTracksRevision = 0;
    bool m_identitiesOnly = false;  // the change being announced is one of modifyTrackSyncIdentities
    QList<Playlist> m_playlists;
    QList<SmartPlaylist> m_smartPlaylists;
    bool m_isImporting = false;
    double m_importProgress = 0;
    qint64 m_importedCount = 0;
    qint64 m_importTotal = 0;
    std::optional<QString> m_importError;
    QStringList m_importWarnings;
    bool m_isAnalyzingVolumes = false;
    double m_analyzingVolumeProgress = 0;
    qint64 m_analyzingVolumeTotal = 0;
    qint64 m_analyzingVolumeCurrent = 0;
    QSet<QUuid> m_pendingMetadataTrackIDs;
    double m_artworkFetchProgress = 0;
    qint64 m_artworkFetchTotal = 0;
    qint64 m_artworkFetchDone = 0;
    bool m_isFetchingArtwork = false;
    QString m_artworkFetchStatus;
    bool m_isFetchingMetadata = false;
    double m_metadataFetchProgress = 0;
    qint64 m_metadataFetchTotal = 0;
    qint64 m_metadataFetchDone = 0;
    QString m_metadataFetchStatus;

    PlayerHooks m_playerHooks;
    MetadataLookupFunction m_metadataLookup;
    QList<DamagedFile> m_damagedFiles;
    QSet<QString> m_incompleteFiles;
    bool m_storedBefore = false;  // a library file was in the folder when this store began to load

    QFutureWatcher<CoverRecovery>* m_coverRecovery = nullptr;  // running
    bool m_coverRecoveryAgain = false;  // a read failed while it ran
    size_t m_coverDamageHandled = 0;    // SpillFile::damageCount() that a recovery has answered

    // The last restore, while its library write has not landed: the mark waits for it.
    struct RestoreWrites {
        quint64 restore = 0;
        bool othersWritten = false;  // the smart playlists and the settings it wrote
    };
    std::optional<RestoreWrites> m_restoreWrites;
    quint64 m_restores = 0;

    std::unique_ptr<LibrarySaver> m_saver;
};

}  // namespace sondrel
