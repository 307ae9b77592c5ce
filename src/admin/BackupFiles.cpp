/*
 * Turns a library backup into a file and back, and supplies the status texts for both directions.
 * Writing encodes the whole backup in memory before the destination is touched, so a failed
 * encoding leaves an existing file as it was. Reading folds open, read and decode failures into
 * one empty result, so a caller cannot tell them apart. No state is kept between calls.
 */
#include "admin/BackupFiles.h"

#include "platform/AppPaths.h"

#include <QFile>

namespace sondrel {

QString BackupFiles::proposedName(const QDateTime& now)
{
    // The UTC day can differ from the local one: 22:30 on 4 May at UTC-3 gives a name ending in
    // 05-05.
    return QStringLiteral("Sondrel-Backup-") + now.toUTC().toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(".json");
}

QString BackupFiles::encodeFailedText() { return tr("Error al generar el backup."); }
QString BackupFiles::writeFailedText() { return tr("No se pudo guardar el backup."); }
QString BackupFiles::unreadableCoversText()
{
    return tr("No se pudo exportar el backup: no se pudieron leer las portadas guardadas en la caché. Las portadas se "
              "vuelven a leer de la biblioteca guardada o de los archivos de sus canciones; probá exportar de nuevo en "
              "un momento.");
}
QString BackupFiles::invalidText() { return tr("El archivo no es un backup válido."); }
QString BackupFiles::savedText(const QString& fileName) { return tr("Backup guardado: %1").arg(fileName); }

std::optional<QString> BackupFiles::write(const LibraryBackup& backup, const QString& path)
{
    // Consulted only when encoding returns nothing, to pick the more specific text.
    bool unreadableCovers = false;
    const std::optional<QByteArray> bytes = encodeLibraryBackup(backup, &unreadableCovers);
    if (!bytes)
        return unreadableCovers ? unreadableCoversText() : encodeFailedText();
    if (!writeFileAtomically(path, *bytes))
        return writeFailedText();
    return std::nullopt;
}

std::optional<LibraryBackup> BackupFiles::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even when a read fails midway, so the error state is checked
    // before a partial file reaches the decoder.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return decodeLibraryBackup(bytes);
}

}  // namespace sondrel
