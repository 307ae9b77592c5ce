#include "sync/PostgresFailure.h"

#include "sync/PostgresService.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>

namespace sondrel {

namespace {

// The client's text on one line, without its advice to change sslmode: the user is never told to turn
// certificate verification off.
QString detailOf(const QString& clientText)
{
    QStringList kept;
    for (const QString& line : clientText.split(QLatin1Char('\n'))) {
        const QString plain = line.simplified();
        if (!plain.isEmpty() && !plain.contains(QLatin1String("sslmode"), Qt::CaseInsensitive))
            kept.append(plain);
    }
    return kept.join(QLatin1Char(' '));
}

QString withDetail(const QString& text, const QString& clientText)
{
    const QString detail = detailOf(clientText);
    return detail.isEmpty() ? text : text + QStringLiteral("\nDetalle: ") + detail;
}

// A path as the user knows it: the home folder written "~".
QString shown(const QString& path)
{
    const QString home = QDir::homePath();
    return path.startsWith(home + QLatin1Char('/')) ? QStringLiteral("~") + path.mid(home.size()) : path;
}

// The fields of a password file line, split at the ":" that are not escaped; escapes are removed.
QStringList passwordLineFields(const QString& line)
{
    QStringList fields{QString()};
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\') && i + 1 < line.size())
            fields.last().append(line.at(++i));
        else if (c == QLatin1Char(':'))
            fields.append(QString());
        else
            fields.last().append(c);
    }
    return fields;
}

}  // namespace

QString PostgresFailure::rootCertificateFile(const QString& service)
{
    const auto parameters = PostgresService::find(service);
    const QString own = parameters ? parameters->value(QStringLiteral("sslrootcert")) : QString();
    if (!own.isEmpty())
        return own;
    const QString fromEnvironment = qEnvironmentVariable("PGSSLROOTCERT");
    return fromEnvironment.isEmpty() ? QDir::homePath() + QStringLiteral("/.postgresql/root.crt") : fromEnvironment;
}

bool PostgresFailure::passwordHasUnescapedColon(const QString& passwordFile, const QString& service)
{
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QHash<QString, QString> parameters = PostgresService::find(service).value_or(QHash<QString, QString>());
    // A field the service leaves out is taken as matching: libpq's own default may be the one written.
    const auto matches = [](const QString& field, const QString& wanted) {
        return field == QLatin1String("*") || wanted.isEmpty() || field == wanted;
    };
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = passwordLineFields(line);
        if (fields.size() < 5)
            continue;
        if (matches(fields[0], parameters.value(QStringLiteral("host"))) &&
            matches(fields[1], parameters.value(QStringLiteral("port"))) &&
            matches(fields[2], parameters.value(QStringLiteral("dbname"))) &&
            matches(fields[3], parameters.value(QStringLiteral("user"))))
            return fields.size() > 5;  // the first line that applies is the one libpq takes
    }
    return false;
}

CloudError PostgresFailure::describe(const QSqlError& error, bool opening, const QString& service)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    return describe(text, error.nativeErrorCode(), opening, service);
}

CloudError PostgresFailure::describe(const QString& text, const QString& state, bool opening, const QString& service)
{
    const QString lower = text.toLower();
    const auto parameters = PostgresService::find(service).value_or(QHash<QString, QString>());
    const QString passwords = PostgresService::passwordFile(parameters);
    const QString role = parameters.value(QStringLiteral("user"));
    const bool noPassword = lower.contains(QLatin1String("no password supplied"));
    if (opening && noPassword && PostgresService::passwordFileIgnored(passwords))
        return CloudError::make(CloudError::notAuthenticated,
                                QStringLiteral("El servidor de sincronización pide una contraseña y no se usó la de "
                                               "%1: otros usuarios pueden leer ese archivo, y así PostgreSQL lo "
                                               "ignora. Dejalo solo para vos (chmod 600 %1) y volvé a intentar.")
                                    .arg(passwords));
    if (opening && noPassword)
        return CloudError::make(
            CloudError::notAuthenticated,
            withDetail(QStringLiteral("El servidor de sincronización pide una contraseña y %1 no tiene una para él. "
                                      "Agregá ahí la línea host:puerto:base:rol:contraseña que mostró sync-server-setup, "
                                      "con el host escrito igual que en host= de ~/.pg_service.conf, y volvé a intentar.")
                           .arg(shown(passwords)),
                       text));
    if (state == QLatin1String("28P01") || lower.contains(QLatin1String("password authentication failed"))) {
        const QString refused = role.isEmpty() ? QStringLiteral("El servidor de sincronización rechazó la contraseña.")
                                               : QStringLiteral("El servidor de sincronización rechazó la contraseña del "
                                                                "rol «%1».")
                                                     .arg(role);
        const QString fix =
            passwordHasUnescapedColon(passwords, service)
                ? QStringLiteral("En %1 la contraseña tiene un «:» sin escapar, y PostgreSQL la corta ahí: escribí "
                                 "cada «:» de la contraseña como \\: y cada «\\» como \\\\, y volvé a intentar.")
                      .arg(shown(passwords))
                : QStringLiteral("Corregí la contraseña en %1 (la línea host:puerto:base:rol:contraseña del "
                                 "servidor; cada «:» de la contraseña se escribe \\: y cada «\\» se escribe \\\\) y "
                                 "volvé a intentar.")
                      .arg(shown(passwords));
        return CloudError::make(CloudError::notAuthenticated, withDetail(refused + QLatin1Char(' ') + fix, text));
    }
    if (state == QLatin1String("28000"))
        return CloudError::make(CloudError::notAuthenticated,
                                withDetail(QStringLiteral("El servidor de sincronización rechazó el inicio de sesión."), text));
    if (state == QLatin1String("53100") || state == QLatin1String("53200"))
        return CloudError::make(CloudError::quotaExceeded, QStringLiteral("El servidor de sincronización se quedó sin espacio."));
    if (opening) {
        // The server refused the opening: the way forward, with the client's text as a detail.
        const auto refusedOpening = [&text](const QString& message) {
            return CloudError::make(CloudError::serverRejectedRequest, withDetail(message, text));
        };
        static const QRegularExpression missingRoot(QStringLiteral("root certificate file \"([^\"]*)\" does not exist"));
        if (const auto missing = missingRoot.match(text); missing.hasMatch())
            return refusedOpening(QStringLiteral("Falta %1, el certificado de la autoridad que firmó el del servidor de "
                                                 "sincronización, con el que este dispositivo comprueba que habla con "
                                                 "su servidor. Copiá ahí el certificado de esa autoridad (el mismo "
                                                 "archivo en cada dispositivo) y volvé a intentar.")
                                      .arg(shown(missing.captured(1))));
        if (lower.contains(QLatin1String("server does not support ssl")))
            return refusedOpening(QStringLiteral("El servidor de sincronización no tiene activada la conexión segura "
                                                 "(TLS), y este dispositivo solo se conecta así. En el servidor, poné "
                                                 "ssl = on en postgresql.conf, con ssl_cert_file y ssl_key_file en su "
                                                 "certificado y su clave, reinicialo y volvé a intentar."));
        if (lower.contains(QLatin1String("certificate verify failed")))
            return refusedOpening(QStringLiteral("No se pudo verificar la conexión segura con el servidor de "
                                                 "sincronización: su certificado no lo firmó ninguna autoridad en la "
                                                 "que este dispositivo confíe. Poné en %1 el certificado de la "
                                                 "autoridad que firmó el del servidor y volvé a intentar.")
                                      .arg(shown(rootCertificateFile(service))));
        if (lower.contains(QLatin1String("certificate")) || lower.contains(QLatin1String("ssl")))
            return refusedOpening(
                QStringLiteral("No se pudo verificar la conexión segura con el servidor de sincronización."));
        return CloudError::make(CloudError::networkUnavailable,
                                QStringLiteral("No se pudo conectar con el servidor de sincronización: %1").arg(detailOf(text)));
    }
    if (state.isEmpty() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"))
        || state == QLatin1String("57014"))
        return CloudError::make(CloudError::networkFailure,
                                QStringLiteral("Se cortó la conexión con el servidor de sincronización: %1").arg(text));
    return CloudError::make(CloudError::serverRejectedRequest,
                            QStringLiteral("El servidor de sincronización rechazó la operación: %1").arg(text));
}

}  // namespace sondrel
