// The backup card: export to a chosen file, import of a chosen file and the restore of what the sheet chose.

#include "admin/BackupFiles.h"
#include "admin/BackupImportChoices.h"
#include "admin/LibraryAdminController.h"
#include "library/LibraryBackup.h"
#include "library/LibraryManager.h"
#include "platform/Dialogs.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace sondrel {

namespace {
const QStringList kJsonFilter{QStringLiteral("JSON (*.json)")};
}  // namespace

void LibraryAdminController::exportBackup(QWidget* parent)
{
    // Export and import share this flag, so only one of them runs at a time.
    if (m_isWorking)
        return;
    // Clears the previous message before the panel opens; cancelling then leaves the status empty.
    setStatus(std::nullopt);
    FilePanelRequest request;
    request.title = tr("Exportar backup");
    request.proposedName = BackupFiles::proposedName(QDateTime::currentDateTimeUtc());
    request.nameFilters = kJsonFilter;
    const std::optional<QString> path = Dialogs::shared().saveFile(request, parent);
    // A cancelled panel leaves before setWorking(true), so there is no working state to undo.
    if (!path || path->isEmpty())
        return;
    setWorking(true);
    // The snapshot is taken here; encoding and writing run on a worker and finish even without the window.
    auto backup = std::make_shared<LibraryBackup>(LibraryBackup::make(
        m_library.tracks(), m_library.playlists(), m_library.smartPlaylists(), UserDefaults::standard()));
    const QString destination = *path;
    // The watcher belongs to this controller, so destroying the controller also drops the handler.
    // The worker has its own hold on the snapshot and a copy of the path, and needs neither
    // object.
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    // Connected before setFuture, otherwise a job that ends quickly could finish before anyone
    // listens.
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [this, watcher, destination] {
        // An empty result means success; a text is the failure message to show.
        const std::optional<QString> failure = watcher->result();
        // Deferred deletion, because this handler runs inside a signal the watcher itself is
        // emitting.
        watcher->deleteLater();
        setWorking(false);
        if (failure) {
            setStatus(failure);
        } else {
            setStatus(BackupFiles::savedText(QFileInfo(destination).fileName()));
            if (revealFile)
                revealFile(destination);
        }
        Q_EMIT backupWritten();
    });
    watcher->setFuture(QtConcurrent::run([backup, destination] { return BackupFiles::write(*backup, destination); }));
}

void LibraryAdminController::importBackup(QWidget* parent)
{
    if (m_isWorking)
        return;
    setStatus(std::nullopt);
    FilePanelRequest request;
    request.title = tr("Importar backup");
    request.nameFilters = kJsonFilter;
    const QStringList chosen = Dialogs::shared().openFiles(request, parent);
    if (chosen.isEmpty())
        return;
    setWorking(true);
    // Only the first chosen file is read.
    const QString source = chosen.first();
    auto* watcher = new QFutureWatcher<std::optional<LibraryBackup>>(this);
    connect(watcher, &QFutureWatcher<std::optional<LibraryBackup>>::finished, this, [this, watcher, source] {
        const std::optional<LibraryBackup> backup = watcher->result();
        watcher->deleteLater();
        // Working ends before the sheet is presented, so the backup buttons are enabled again
        // while the user chooses.
        setWorking(false);
        Q_EMIT backupRead();
        if (!backup) {
            setStatus(BackupFiles::invalidText());
            return;
        }
        // Must be set before the sheet is presented: applyBackupSelection receives only the backup
        // and finds its path here, possibly before presentImportSheet returns.
        m_readBackup = {backup->id, source};
        if (presentImportSheet)
            presentImportSheet(*backup);
    });
    watcher->setFuture(QtConcurrent::run(&BackupFiles::read, source));
}

void LibraryAdminController::applyBackupSelection(const LibraryBackup& backup, const BackupSelection& selection)
{
    // The path is used only if the identifiers match; a backup other than the last one read is
    // restored with an empty path.
    RestoreOutcome outcome;
    // The file it was read from, for the mark an interrupted restore leaves.
    const QString path = backup.id == m_readBackup.first ? m_readBackup.second : QString();
    m_library.restoreBackup(backup, selection, &outcome, path);
    // Settings count as restored only if they were selected and the backup holds some; ticking
    // them for a file without settings passes false.
    setStatus(BackupImportChoices::resultText(outcome, selection.includeUserSettings && backup.userSettings));
}

}  // namespace sondrel
