/*
 * Turns failed PostgreSQL openings and statements into a cloud error code and a text the user can
 * act on. The checks run from the most specific cause to the least: password file trouble, then
 * the SQLSTATE of the server's answer, then TLS, and last a plain unreachable server.
 * beforeOpening covers what can be known without connecting, describeOpening a failed attempt, and
 * describe an error reported by the SQL driver. They share the service's parameters, looked up
 * again on each call, and the helpers that shorten paths and append the client's text.
 */
#include "sync/PostgresFailure.h"

#include "sync/PostgresService.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>

namespace sondrel {

namespace {

// The client's text on one line, without its advice to change sslmode: the user is never told to turn
// certificate verification off.
QString detailOf(const QString& clientText)
{
    // A line that mentions sslmode is dropped whole, whatever else it says. For example "timeout",
    // "  try sslmode=x" and "retry" on three lines become "timeout retry". The result is empty
    // when no line is left.
    QStringList kept;
    for (const QString& line : clientText.split(QLatin1Char('\n'))) {
        const QString plain = line.simplified();
        if (!plain.isEmpty() && !plain.contains(QLatin1String("sslmode"), Qt::CaseInsensitive))
            kept.append(plain);
    }
    return kept.join(QLatin1Char(' '));
}

// The client's text is appended after the message's placeholders are filled, so a "%1" inside it
// stays as it is.
QString withDetail(const QString& text, const QString& clientText)
{
    const QString detail = detailOf(clientText);
    return detail.isEmpty() ? text : text + QStringLiteral("\nDetalle: ") + detail;
}

// A path as the user knows it: the home folder written "~".
QString shown(const QString& path)
{
    const QString home = QDir::homePath();
    // The slash is part of the comparison so that a home of /home/ana does not shorten
    // /home/anabel/x. The cut keeps the slash: /home/ana/.pgpass becomes ~/.pgpass.
    return path.startsWith(home + QLatin1Char('/')) ? QStringLiteral("~") + path.mid(home.size()) : path;
}

// The fields of a password file line, split at the ":" that are not escaped; escapes are removed.
QStringList passwordLineFields(const QString& line)
{
    // The list starts with one empty field, so its size is the number of unescaped colons plus
    // one. "h:5432:db:u:a\:b" gives five fields, the last "a:b"; without the backslash it gives
    // six.
    QStringList fields{QString()};
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A backslash at the very end of the line has nothing to escape and is kept as an ordinary
        // character.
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

// An empty value counts as absent at both steps, in the service and in the environment, and the
// search moves on to the next place.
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
    // A file that cannot be opened yields false, which leaves refusalByState with its general
    // advice about the password line.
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
        // Host, port, database, role and password make five fields; a shorter line has no password
        // and cannot be the one used.
        if (fields.size() < 5)
            continue;
        // A sixth field can only come from a colon left unescaped. Since the host, port, database
        // and role already matched in their positions, the extra colon is taken to be in the
        // password.
        if (matches(fields[0], parameters.value(QStringLiteral("host"))) &&
            matches(fields[1], parameters.value(QStringLiteral("port"))) &&
            matches(fields[2], parameters.value(QStringLiteral("dbname"))) &&
            matches(fields[3], parameters.value(QStringLiteral("user"))))
            return fields.size() > 5;  // the first line that applies is the one libpq takes
    }
    return false;
}

namespace {

// The refusals the server names by its SQLSTATE, at the opening and later alike.
std::optional<CloudError> refusalByState(const QString& state, const QString& text, const QString& service)
{
    // An empty result means the state is not one of these refusals, and the caller goes on to
    // classify it by its own rules.
    const auto parameters = PostgresService::find(service).value_or(QHash<QString, QString>());
    const QString passwords = PostgresService::passwordFile(parameters);
    const QString role = parameters.value(QStringLiteral("user"));
    if (state == QLatin1String("28P01")) {
        const QString refused = role.isEmpty() ? QStringLiteral("El servidor de sincronización rechazó la contraseña.")
                                               : QStringLiteral("El servidor de sincronización rechazó la contraseña del "
                                                                "rol «%1».")
                                                     .arg(role);
        // With an unescaped colon the password sent was cut short, so the advice is to escape it;
        // otherwise the password itself is to be corrected. Both texts name the same file.
        const QString fix =
            PostgresFailure::passwordHasUnescapedColon(passwords, service)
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
    // Full disk and exhausted memory on the server both end as quotaExceeded, without the client's
    // text.
    if (state == QLatin1String("53100") || state == QLatin1String("53200"))
        return CloudError::make(CloudError::quotaExceeded, QStringLiteral("El servidor de sincronización se quedó sin espacio."));
    return std::nullopt;
}

CloudError unreachable(const QString& text)
{
    // This is networkUnavailable, for a connection that was never made; describe() uses
    // networkFailure for one that was lost while open.
    return CloudError::make(CloudError::networkUnavailable,
                            QStringLiteral("No se pudo conectar con el servidor de sincronización: %1").arg(detailOf(text)));
}

// The opening failed on the way to the server, with TLS: a refusal of the server, the way forward and the
// client's text as a detail.
CloudError refusedOpening(const QString& message, const QString& text)
{
    return CloudError::make(CloudError::serverRejectedRequest, withDetail(message, text));
}

}  // namespace

CloudError PostgresFailure::describe(const QSqlError& error, bool opening, const QString& service)
{
    QString text = error.databaseText().trimmed();
    // The driver's own text stands in when the database gave none.
    if (text.isEmpty())
        text = error.driverText().trimmed();
    const QString state = error.nativeErrorCode();
    // Refusals by state go before the opening test, so a wrong password met while opening is not
    // reported as an unreachable server.
    if (auto refusal = refusalByState(state, text, service))
        return *refusal;
    if (opening)
        return unreachable(text);
    // An empty state means that the server sent no error of its own. Class 08 is a connection
    // exception and 57P covers the server shutting down or not accepting connections yet; 57014, a
    // cancelled statement, lacks the P and needs its own comparison.
    if (state.isEmpty() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"))
        || state == QLatin1String("57014"))
        return CloudError::make(CloudError::networkFailure,
                                QStringLiteral("Se cortó la conexión con el servidor de sincronización: %1").arg(text));
    return CloudError::make(CloudError::serverRejectedRequest,
                            QStringLiteral("El servidor de sincronización rechazó la operación: %1").arg(text));
}

std::optional<CloudError> PostgresFailure::beforeOpening(const QString& service)
{
    const auto parameters = PostgresService::find(service).value_or(QHash<QString, QString>());
    // The authorities' file is demanded only for the verify modes over TCP. In the other cases an
    // empty result lets the opening go ahead.
    if (!PostgresService::sslMode(parameters).startsWith(QLatin1String("verify")) || !PostgresService::overTcp(parameters))
        return std::nullopt;
    const QString root = rootCertificateFile(service);
    const QFileInfo file(root);
    // Existence is tested first because a missing file is also not readable, and would otherwise
    // get the advice to change its permissions. There is no client text yet, so the detail is
    // empty.
    if (!file.exists())
        return refusedOpening(QStringLiteral("Falta %1, el certificado de la autoridad que firmó el del servidor de "
                                             "sincronización, con el que este dispositivo comprueba que habla con "
                                             "su servidor. Copiá ahí el certificado de esa autoridad (el mismo "
                                             "archivo en cada dispositivo) y volvé a intentar.")
                                  .arg(shown(root)),
                              {});
    if (!file.isReadable())
        return refusedOpening(QStringLiteral("No se puede leer %1, el certificado de la autoridad que firmó el del "
                                             "servidor de sincronización: dale permiso de lectura a tu usuario "
                                             "(chmod 644 %1) y volvé a intentar.")
                                  .arg(shown(root)),
                              {});
    return std::nullopt;
}

CloudError PostgresFailure::describeOpening(const PostgresOpening::Attempt& attempt, const QString& service,
                                            const TlsQuestion& askTls)
{
    const auto parameters = PostgresService::find(service).value_or(QHash<QString, QString>());
    const QString passwords = PostgresService::passwordFile(parameters);
    // An ignored password file also leaves libpq without a password, so it is tested before the
    // case of a missing line; the other order would ask the user to add a line that may already be
    // there.
    if (attempt.neededPassword && PostgresService::passwordFileIgnored(passwords))
        return CloudError::make(CloudError::notAuthenticated,
                                QStringLiteral("El servidor de sincronización pide una contraseña y no se usó la de "
                                               "%1: otros usuarios pueden leer ese archivo, y así PostgreSQL lo "
                                               "ignora. Dejalo solo para vos (chmod 600 %1) y volvé a intentar.")
                                    .arg(passwords));
    if (attempt.neededPassword)
        return CloudError::make(
            CloudError::notAuthenticated,
            withDetail(QStringLiteral("El servidor de sincronización pide una contraseña y %1 no tiene una para él. "
                                      "Agregá ahí la línea host:puerto:base:rol:contraseña que mostró sync-server-setup, "
                                      "con el host escrito igual que en host= de ~/.pg_service.conf, y volvé a intentar.")
                           .arg(shown(passwords)),
                       attempt.text));
    // A state proves that the server answered, so the cause is settled here and askTls is not
    // called.
    if (!attempt.state.isEmpty()) {
        if (auto refusal = refusalByState(attempt.state, attempt.text, service))
            return *refusal;
        // While opening, these states count as an unreachable server, as with a server that is
        // still starting (57P03), and not as a rejected request.
        if (attempt.state.startsWith(QLatin1String("57P")) || attempt.state.startsWith(QLatin1String("08")))
            return unreachable(attempt.text);
        return CloudError::make(CloudError::serverRejectedRequest,
                                withDetail(QStringLiteral("El servidor de sincronización rechazó la conexión."), attempt.text));
    }
    // No answer of the server: the way there, or its TLS.
    const QString mode = PostgresService::sslMode(parameters);
    // "verify" covers verify-ca and verify-full. The remaining modes can do without TLS, and a
    // connection that is not over TCP does not use it, so for them the failure is reported as
    // unreachable.
    const bool wantsTls = mode == QLatin1String("require") || mode.startsWith(QLatin1String("verify"));
    if (!wantsTls || !PostgresService::overTcp(parameters))
        return unreachable(attempt.text);
    // askTls must hold a callable by this point: calling an empty std::function throws.
    const PostgresOpening::TlsAnswer tls = askTls(attempt);
    switch (tls.kind) {
    case PostgresOpening::TlsAnswer::unreachable:
        return unreachable(attempt.text);
    case PostgresOpening::TlsAnswer::noTls:
        return refusedOpening(QStringLiteral("El servidor de sincronización no tiene activada la conexión segura "
                                             "(TLS), y este dispositivo solo se conecta así. En el servidor, poné "
                                             "ssl = on en postgresql.conf, con ssl_cert_file y ssl_key_file en su "
                                             "certificado y su clave, reinicialo y volvé a intentar."),
                              attempt.text);
    case PostgresOpening::TlsAnswer::untrusted:
        // Under require, libpq checks the certificate only when the authorities' file exists.
        // Without that file an untrusted certificate cannot be the cause, so the case falls to the
        // unreachable answer at the end.
        if (mode == QLatin1String("require") && !QFileInfo::exists(rootCertificateFile(service)))
            break;
        return refusedOpening(QStringLiteral("No se pudo verificar la conexión segura con el servidor de "
                                             "sincronización: su certificado no lo firmó ninguna autoridad en la "
                                             "que este dispositivo confíe. Poné en %1 el certificado de la "
                                             "autoridad que firmó el del servidor y volvé a intentar.")
                                  .arg(shown(rootCertificateFile(service))),
                              attempt.text);
    case PostgresOpening::TlsAnswer::otherName:
        // Only verify-full compares the host name. Under verify-ca or require a different name
        // does not stop the connection, so it is not blamed.
        if (mode != QLatin1String("verify-full"))
            break;
        // The names are joined with their quotes, so a and b show as «a», «b». The four values go
        // into one arg() call, which does not look for placeholders inside the inserted text.
        return refusedOpening(
            QStringLiteral("El certificado del servidor de sincronización está hecho para %1, y este dispositivo lo "
                           "busca como «%2» (host= del servicio «%3»). Escribí en host= el nombre del certificado, "
                           "y el mismo en la línea de %4, y volvé a intentar.")
                .arg(QStringLiteral("«") + tls.names.join(QStringLiteral("», «")) + QStringLiteral("»"), attempt.host,
                     service, shown(passwords)),
            attempt.text);
    // Neither answer points to something the user can fix, so the message stays general and the
    // client's text carries the detail.
    case PostgresOpening::TlsAnswer::trusted:
    case PostgresOpening::TlsAnswer::otherFault:
        return refusedOpening(QStringLiteral("No se pudo verificar la conexión segura con el servidor de sincronización."),
                              attempt.text);
    }
    // Reached by the two cases above that break because the TLS finding does not explain the
    // failure under the mode in use.
    return unreachable(attempt.text);
}

}  // namespace sondrel
