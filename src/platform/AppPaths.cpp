#include "platform/AppPaths.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sondrel {

namespace {
constexpr mode_t kPrivateFolderMode = S_IRWXU;

QString xdgFolder(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return fallback;
}

// Creates `folder` and its missing parents as 0700 folders, as the XDG base folders are made. An existing folder
// of ours that others may read is narrowed to 0700; a link (someone's own arrangement) or a folder of another
// owner is left as it is.
void makePrivateFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)))
            ::chmod(native.constData(), kPrivateFolderMode);
        return;
    }
    QStringList missing{folder};
    for (QString parent = QFileInfo(folder).path(); !QFileInfo::exists(parent) && parent != QFileInfo(parent).path();
         parent = QFileInfo(parent).path())
        missing.prepend(parent);
    for (const QString& path : std::as_const(missing))
        ::mkdir(QFile::encodeName(path).constData(), kPrivateFolderMode);
}

// Whether `folder` is a folder (not a link) of this user; it is then made 0700.
bool isOwnFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 || ::chmod(native.constData(), kPrivateFolderMode) == 0;
}

QString asideName(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    return target;
}

}  // namespace

bool copyFileAtomically(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    AtomicFile out(target);
    if (!out.open())
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (true) {
        const qint64 read = in.read(block.data(), block.size());
        if (read < 0)
            return false;
        if (read == 0)
            break;
        if (out.write(block.constData(), read) != read)
            return false;
    }
    return out.commit();
}

QString appSupportFolder()
{
    const QString base = xdgFolder("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    const QString folder = base + QStringLiteral("/Sondrel");
    makePrivateFolder(folder);
    return folder;
}

QString appSupportPath(const QString& fileName) { return appSupportFolder() + QLatin1Char('/') + fileName; }

QString configFolder()
{
    const QString base = xdgFolder("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    const QString folder = base + QStringLiteral("/Sondrel");
    makePrivateFolder(folder);
    return folder;
}

QString cacheFolder()
{
    const QString base = xdgFolder("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache"));
    const QString folder = base + QStringLiteral("/Sondrel");
    makePrivateFolder(folder);
    return folder;
}

QString runtimeFolder()
{
    const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!base.isEmpty() && QDir::isAbsolutePath(base)) {
        const QString folder = base + QStringLiteral("/sondrel");
        ::mkdir(QFile::encodeName(folder).constData(), kPrivateFolderMode);
        if (isOwnFolder(folder))
            return folder;
    }
    // A fixed name in the shared temp folder could be taken first by someone else (as a link or their own
    // folder): this one is made by mkdtemp, 0700, under a name no one can foresee. Should it go (a cleaner of old
    // temp files), a new one is made rather than the old name taken again.
    static std::mutex mutex;
    static std::unique_ptr<QTemporaryDir> fallback;
    std::lock_guard lock(mutex);
    if (!fallback || !fallback->isValid() || !isOwnFolder(fallback->path())) {
        if (fallback)
            fallback->setAutoRemove(false);  // what lies at its name now is not ours to remove
        fallback = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sondrel-XXXXXX"));
    }
    return fallback->isValid() ? fallback->path() : QString();
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText, FileAccess access)
{
    AtomicFile file(path, access);
    const bool written = file.open() && file.write(bytes) == bytes.size() && file.commit();
    if (!written && errorText)
        *errorText = file.errorString();
    return written;
}

QString moveAsideUnreadable(const QString& path, bool announce)
{
    if (!QFileInfo::exists(path))
        return {};
    const QString target = asideName(path);
    if (!QFile::rename(path, target)) {
        Log::warning(QStringLiteral("No se pudo apartar el archivo ilegible %1").arg(path));
        return {};
    }
    if (announce)
        Log::warning(QStringLiteral("Archivo ilegible apartado: %1 → %2").arg(path, target));
    return target;
}

QString keepAsideUnreadable(const QString& path)
{
    const QString target = asideName(path);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0
        && !copyFileAtomically(path, target)) {
        Log::warning(QStringLiteral("No se pudo apartar el archivo ilegible %1").arg(path));
        return {};
    }
    return target;
}

QString unreadableReason(const QString& path)
{
    const auto text = [](const char* source) { return QCoreApplication::translate("AppPaths", source); };
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        return text("en su lugar hay una carpeta");
    if (!S_ISREG(info.st_mode))
        return text("no es un archivo común");
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return text("no hay permiso para leerlo");
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    char byte = 0;
    const ssize_t read = ::read(fd, &byte, 1);
    const int error = errno;
    ::close(fd);
    if (read < 0)
        return QString::fromLocal8Bit(std::strerror(error));
    return text("su contenido no se pudo interpretar");
}

}  // namespace sondrel
