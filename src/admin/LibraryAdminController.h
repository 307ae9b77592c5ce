#pragma once

// The logic of the library administration window: its figures, its copies of the library's long jobs,
// the enabled state of its buttons, its status line and what each button does. Main thread only; file
// work (space used, backup writing and reading) runs on worker threads and reports back here.
//
// Files: LibraryAdminController.cpp (figures, jobs, buttons, status), +Actions.cpp (volume, clean-up,
// completion, duplicates, deletions), +Backup.cpp (export and import).

#include "admin/LibraryAdminStats.h"
#include "admin/StoredCopies.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace sondrel {

class Debouncer;
class LibraryManager;
struct BackupSelection;
struct LibraryBackup;
struct Track;

// The window's copy of one long job of the library store.
struct LibraryAdminFetchState {
    bool active = false;
    double progress = 0;
    qint64 done = 0;
    qint64 total = 0;
    QString status;
    bool operator==(const LibraryAdminFetchState&) const = default;
};

// Which controls are enabled (and whether the backup spinner turns).
struct LibraryAdminButtons {
    bool analyze = false;
    bool completeMetadata = false;
    bool fetchArtwork = false;
    bool reviewDuplicates = false;
    bool exportBackup = false;
    bool importBackup = false;
    bool deleteMusic = false;
    bool deleteAll = false;
    bool spinning = false;
    bool operator==(const LibraryAdminButtons&) const = default;
};

class LibraryAdminController : public QObject {
    Q_OBJECT
public:
    explicit LibraryAdminController(QObject* parent = nullptr);
    ~LibraryAdminController() override;

    // Takes the first snapshot and follows the library from then on. Once; later calls do nothing.
    void start();

    const LibraryAdminStats& stats() const { return m_stats; }
    qint64 playlistCount() const { return m_playlistCount; }
    qint64 smartCount() const { return m_smartCount; }
    const LibraryAdminFetchState& artwork() const { return m_artwork; }
    const LibraryAdminFetchState& metadata() const { return m_metadata; }
    const LibraryAdminFetchState& volume() const { return m_volume; }
    bool isImporting() const { return m_isImporting; }
    bool isWorking() const { return m_isWorking; }  // a backup export or import is running
    const QString& spaceText() const { return m_spaceText; }
    const QString& statusText() const { return m_statusText; }  // empty: the status bar is hidden
    LibraryAdminButtons buttons() const;
    // Limpiar "Unknown Album" (n)
    QString cleanUnknownTitle() const;

    // ---- actions ----
    void analyzeGains();
    void recalculateAllGains();
    void cleanUnknownAlbum();
    void completeMetadata();
    void refreshMetadata(QWidget* parent = nullptr);  // after a confirmation
    void fetchMissingArtwork();
    void refreshAllArtwork();
    // Asks for a destination and writes the backup there.
    void exportBackup(QWidget* parent = nullptr);
    // Asks for a file, reads it and hands the backup to presentImportSheet.
    void importBackup(QWidget* parent = nullptr);
    // Restores the chosen parts and reports the outcome.
    void applyBackupSelection(const LibraryBackup& backup, const BackupSelection& selection);
    // The duplicate review merged and removed that many copies.
    void duplicatesMerged(qint64 removed);
    void deleteMusic(QWidget* parent = nullptr);
    void deleteAll(QWidget* parent = nullptr);

    void setStatus(const std::optional<QString>& text);
    // Recomputes the space figure from the tracks' stored copies on a worker thread.
    void refreshSpaceUsed(const QList<Track>& tracks);

    // The import sheet's turn: shows the decoded backup for choosing what to restore.
    std::function<void(const LibraryBackup& backup)> presentImportSheet;
    // Shows the written backup in the file manager.
    std::function<void(const QString& path)> revealFile;

    static QString volumeStatusText() { return tr("Analizando volumen…"); }
    // The confirmation text of "Eliminar archivos de música" when `orphaned` tracks keep no file.
    static QString deleteMusicMessage(qint64 orphaned);
    // `text`, and how many files could not be removed when some could not.
    static QString deletionStatus(const StoredCopies::Deletion& deletion, const QString& text);

Q_SIGNALS:
    void changed();        // figures, job states or button states
    void statusChanged();
    void spaceChanged();
    void backupWritten();  // an export ended (written or not)
    void backupRead();     // an import's file was read and decoded (or refused)

private:
    void recompute();
    void readJobs();
    void setWorking(bool working);
    bool idle() const;
    // A confirmation of a destructive action, with the library left alone while a job or import runs.
    bool confirmDeletion(const QString& title, const QString& message, const QString& confirmTitle, QWidget* parent);

    LibraryManager& m_library;
    bool m_started = false;
    LibraryAdminStats m_stats;
    qint64 m_playlistCount = 0;
    qint64 m_smartCount = 0;
    LibraryAdminFetchState m_artwork;
    LibraryAdminFetchState m_metadata;
    LibraryAdminFetchState m_volume;
    bool m_isImporting = false;
    bool m_isWorking = false;
    QString m_spaceText = QStringLiteral("…");
    quint64 m_spaceRequest = 0;  // the latest measurement asked for; earlier ones finishing later are dropped
    QString m_statusText;
    std::pair<QUuid, QString> m_readBackup;  // the last backup read, by its identifier, and its file's path
    Debouncer* m_tracksDebounce = nullptr;
};

}  // namespace sondrel
