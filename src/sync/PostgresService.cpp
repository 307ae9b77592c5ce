/*
 * Finds the parameters of a named service in the service files and works out from them what a
 * connection will use: driver options, TLS mode, transport and password file. Where a setting can
 * come from several places, the service's own value is preferred, then the environment, then a
 * default. Nothing is cached, so an edited file or variable counts from the next call.
 */
#include "sync/PostgresService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace sondrel {

QStringList PostgresService::serviceFiles()
{
    QStringList files;
    const QString userFile = qEnvironmentVariable("PGSERVICEFILE");
    files.append(userFile.isEmpty() ? QDir::homePath() + QStringLiteral("/.pg_service.conf") : userFile);
    const QString sysconf = qEnvironmentVariable("PGSYSCONFDIR");
    files.append((sysconf.isEmpty() ? QStringLiteral("/etc/postgresql-common") : sysconf) + QStringLiteral("/pg_service.conf"));
    return files;
}

bool PostgresService::isValidName(const QString& name)
{
    // The name goes unquoted into an option string split at semicolons, and from there into one
    // split at spaces, so neither may appear in it.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return valid.match(name).hasMatch();
}

std::optional<QHash<QString, QString>> PostgresService::find(const QString& name)
{
    if (!isValidName(name))
        return std::nullopt;
    for (const QString& path : serviceFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        bool inSection = false;
        bool found = false;
        QHash<QString, QString> parameters;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                // The header after the wanted section ends the reading, so a second section of the
                // same name in that file is not merged in.
                if (found && inSection)
                    break;
                inSection = line.mid(1, line.size() - 2).trimmed() == name;
                found = found || inSection;
                continue;
            }
            if (!inSection)
                continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Only the first equals sign splits: "options=-c a=b" gives the key "options" and the
            // value "-c a=b".
            if (eq > 0)
                parameters.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
        // An empty section still counts as found and gives an empty hash; later files are not
        // searched.
        if (found)
            return parameters;
    }
    return std::nullopt;
}

QString PostgresService::connectOptions(const QString& name, const QHash<QString, QString>& parameters,
                                        const QString& applicationName)
{
    // With these keepalives a silent peer is given up after about 30 + 3 × 10 = 60 seconds.
    QStringList options{
        QStringLiteral("service=") + name,
        QStringLiteral("connect_timeout=%1").arg(connectTimeoutSeconds),
        QStringLiteral("keepalives=1"),
        QStringLiteral("keepalives_idle=30"),
        QStringLiteral("keepalives_interval=10"),
        QStringLiteral("keepalives_count=3"),
        QStringLiteral("application_name=") + applicationName,
    };
    // An explicit option would override both the service's mode and the environment's, so it is
    // added only when neither is there.
    if (!parameters.contains(QStringLiteral("sslmode")) && qEnvironmentVariableIsEmpty("PGSSLMODE"))
        options.append(QStringLiteral("sslmode=verify-full"));
    return options.join(QLatin1Char(';'));
}

QString PostgresService::sslMode(const QHash<QString, QString>& parameters)
{
    const QString own = parameters.value(QStringLiteral("sslmode"));
    if (!own.isEmpty())
        return own;
    const QString fromEnvironment = qEnvironmentVariable("PGSSLMODE");
    return fromEnvironment.isEmpty() ? QStringLiteral("verify-full") : fromEnvironment;
}

bool PostgresService::overTcp(const QHash<QString, QString>& parameters)
{
    const auto value = [&parameters](const char* key, const char* variable) {
        const QString own = parameters.value(QLatin1String(key));
        return own.isEmpty() ? qEnvironmentVariable(variable) : own;
    };
    if (!value("hostaddr", "PGHOSTADDR").isEmpty())
        return true;
    const QString host = value("host", "PGHOST");
    // A leading slash means a socket directory and a leading @ an abstract socket.
    return !host.isEmpty() && !host.startsWith(QLatin1Char('/')) && !host.startsWith(QLatin1Char('@'));
}

QString PostgresService::passwordFile(const QHash<QString, QString>& parameters)
{
    const QString own = parameters.value(QStringLiteral("passfile"));
    if (!own.isEmpty())
        return own;
    const QString fromEnvironment = qEnvironmentVariable("PGPASSFILE");
    return fromEnvironment.isEmpty() ? QDir::homePath() + QStringLiteral("/.pgpass") : fromEnvironment;
}

bool PostgresService::passwordFileIgnored(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile())
        return false;
    const QFile::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One group or other bit is enough: mode 0640 gives true, 0600 gives false.
    return (file.permissions() & others) != 0;
}

}  // namespace sondrel
