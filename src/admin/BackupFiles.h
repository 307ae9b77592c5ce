#pragma once

// Writing and reading backup files. Both run on a worker thread: they touch only their arguments.

#include "library/LibraryBackup.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace sondrel {

class BackupFiles {
public:
    // "Sondrel-Backup-<yyyy-MM-dd in UTC>.json"
    static QString proposedName(const QDateTime& now);
    // Encodes the backup and writes it atomically: nothing on success, else the status text.
    static std::optional<QString> write(const LibraryBackup& backup, const QString& path);
    // The decoded backup; nothing when the file cannot be read or is not a backup.
    static std::optional<LibraryBackup> read(const QString& path);

    static inline const QString encodeFailedText = QStringLiteral("Error al generar el backup.");
    static inline const QString writeFailedText = QStringLiteral("No se pudo guardar el backup.");
    static inline const QString invalidText = QStringLiteral("El archivo no es un backup válido.");
    static inline const QString savedPrefix = QStringLiteral("Backup guardado: ");
};

}  // namespace sondrel
