/*
 * Keeps one small file whose presence means that a restore did not finish and whose content is the
 * backup's path in UTF-8. mark() writes it and clear() removes it at the end; a later run calls
 * take(), which reads and removes it, and passes the path to message(). The file is the only
 * state, so it outlives the process.
 */
#include "library/UnfinishedRestore.h"

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sondrel {

namespace {
QString markPath() { return appSupportPath(UnfinishedRestore::fileName); }

// A path is the most a mark holds; anything longer is not ours.
constexpr qint64 kLongestMark = 64 * 1024;
}  // namespace

bool UnfinishedRestore::mark(const QString& backupPath)
{
    QString error;
    if (writeFileAtomically(markPath(), backupPath.toUtf8(), &error))
        return true;
    Log::warning(QStringLiteral("No se pudo anotar la restauración en curso (%1): %2").arg(fileName, error));
    return false;
}

void UnfinishedRestore::clear()
{
    const QString path = markPath();
    // Clearing without a mark is normal and logs nothing; only a failed removal does.
    if (QFileInfo(path).isFile() && !QFile::remove(path))
        Log::warning(QStringLiteral("No se pudo quitar %1").arg(Log::escapeControl(path)));
}

bool UnfinishedRestore::isMarked() { return QFileInfo(markPath()).isFile(); }

std::optional<QString> UnfinishedRestore::take()
{
    if (!isMarked())
        return std::nullopt;
    QString backupPath;
    QFile file(markPath());
    // An unreadable or overlong mark still yields a result, with an empty path, because its
    // presence alone tells of the unfinished restore.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kLongestMark)
        backupPath = QString::fromUtf8(file.readAll());
    // Closed before the removal, since some platforms refuse to delete an open file.
    file.close();
    clear();
    return backupPath;
}

QString UnfinishedRestore::message(const QString& backupPath)
{
    if (backupPath.isEmpty())
        return QCoreApplication::translate("UnfinishedRestore", "No se terminó de restaurar el último backup.");
    return QCoreApplication::translate("UnfinishedRestore", "No se terminó de restaurar el backup «%1».")
        .arg(Log::escapeControl(QDir::toNativeSeparators(backupPath)));
}

QString UnfinishedRestore::informativeText()
{
    return QCoreApplication::translate(
        "UnfinishedRestore",
        "Sondrel se cerró mientras lo restauraba, y parte de lo elegido puede no haberse aplicado. Para completarlo, "
        "volvé a importar el mismo backup y restaurá lo mismo: la restauración suma lo que falta y no quita nada de "
        "tu biblioteca.");
}

}  // namespace sondrel
