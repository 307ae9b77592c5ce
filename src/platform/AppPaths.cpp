#include "platform/AppPaths.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace sondrel {

namespace {
QString xdgFolder(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return fallback;
}
}  // namespace

QString appSupportFolder()
{
    const QString base = xdgFolder("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    const QString folder = base + QStringLiteral("/Sondrel");
    QDir().mkpath(folder);
    return folder;
}

QString appSupportPath(const QString& fileName) { return appSupportFolder() + QLatin1Char('/') + fileName; }

QString configFolder()
{
    const QString base = xdgFolder("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    const QString folder = base + QStringLiteral("/Sondrel");
    QDir().mkpath(folder);
    return folder;
}

QString runtimeFolder()
{
    const QString base = xdgFolder("XDG_RUNTIME_DIR", QDir::tempPath());
    const QString folder = base + QStringLiteral("/sondrel");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText)
{
    QSaveFile file(path);
    const auto failed = [&] {
        if (errorText)
            *errorText = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    if (file.write(bytes) != bytes.size()) {
        failed();
        file.cancelWriting();
        return false;
    }
    return file.commit() || failed();
}

QString moveAsideUnreadable(const QString& path, bool announce)
{
    if (!QFileInfo::exists(path))
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target)) {
        Log::warning(QStringLiteral("No se pudo apartar el archivo ilegible %1").arg(path));
        return {};
    }
    if (announce)
        Log::warning(QStringLiteral("Archivo ilegible apartado: %1 → %2").arg(path, target));
    return target;
}

}  // namespace sondrel
