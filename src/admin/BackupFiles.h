#pragma once

// Writing and reading backup files. Both run on a worker thread: they touch only their arguments.

#include "library/LibraryBackup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <optional>

namespace sondrel {

class BackupFiles {
    Q_DECLARE_TR_FUNCTIONS(BackupFiles)
public:
    // "Sondrel-Backup-<yyyy-MM-dd in UTC>.json"
    static QString proposedName(const QDateTime& now);
    // Encodes the backup and writes it atomically: nothing on success, else the status text.
    static std::optional<QString> write(const LibraryBackup& backup, const QString& path);
    // The decoded backup; nothing when the file cannot be read or is not a backup.
    static std::optional<LibraryBackup> read(const QString& path);

    static QString encodeFailedText();
    static QString writeFailedText();
    static QString unreadableCoversText();
    static QString invalidText();
    // "Backup guardado: " and the file's name.
    static QString savedText(const QString& fileName);
};

}  // namespace sondrel
