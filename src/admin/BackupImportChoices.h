#pragma once

// What the backup import sheet lets the user choose, and the selection it hands to the restore.

#include "library/LibraryBackup.h"

#include <QCoreApplication>
#include <QSet>
#include <QString>
#include <QUuid>

namespace sondrel {

class BackupImportChoices {
    Q_DECLARE_TR_FUNCTIONS(BackupImportChoices)
public:
    explicit BackupImportChoices(const LibraryBackup& backup);

    const LibraryBackup& backup() const { return m_backup; }

    bool includeTrackMeta = true;
    bool includeArtwork = true;
    bool includeUserSettings = true;
    const QSet<QUuid>& selectedPlaylistIDs() const { return m_playlists; }
    const QSet<QUuid>& selectedSmartIDs() const { return m_smart; }

    // A list of the backup by its position (a position outside the list is ignored).
    void setPlaylistSelected(qsizetype index, bool on);
    void setSmartSelected(qsizetype index, bool on);
    // All when fewer than all are selected, else none.
    void toggleAllPlaylists();
    void toggleAllSmart();
    // "Ninguna" when every list of the kind is selected, else "Todas".
    QString playlistsToggleTitle() const;
    QString smartToggleTitle() const;

    BackupSelection selection() const;

    // The status line after a restore, worded from what it changed.
    static QString resultText(const RestoreOutcome& outcome, bool settingsSelected);

private:
    LibraryBackup m_backup;
    QSet<QUuid> m_playlists;
    QSet<QUuid> m_smart;
};

}  // namespace sondrel
