/*
 * Opens a libpq connection step by step to learn why it fails, and asks a server over a plain
 * socket how it answers a request for TLS. The attempt drives libpq's non-blocking handshake with
 * poll, then copies the flags, the SQLSTATE, the text and the last host, address and port into a
 * value before it closes the connection. Those last three are the form the TLS probe takes as
 * input, so a caller can aim it at the server that failed. No result is kept between calls, and
 * both block the calling thread while they wait.
 */
#include "sync/PostgresOpening.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>

namespace sondrel {

namespace {

// libpq's report of an error the server sent, at verbose level, is "SEVERITY:  SQLSTATE: message", then
// its source as "LABEL:  function, file:line"; only the labels are translated.
const QRegularExpression& serverState()
{
    // In "FATAL:  28P01: text" the capture is 28P01; the severity before it may be in another
    // language and is not looked at.
    static const QRegularExpression state(QStringLiteral(":  ([0-9A-Z]{5}): "));
    return state;
}

QString withoutSource(const QString& text)
{
    // Matches a whole line such as "LOCATION:  auth_failed, auth.c:326" by its shape alone, so a
    // translated label matches too.
    static const QRegularExpression source(QStringLiteral("^[^\\s:]+:  \\S+, \\S+:\\d+$"));
    QStringList kept;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!source.match(line.trimmed()).hasMatch())
            kept.append(line);
    return kept.join(QLatin1Char('\n')).trimmed();
}

}  // namespace

PostgresOpening::Attempt PostgresOpening::attempt(const QString& conninfo, int timeoutMs)
{
    Attempt result;
    PGconn* conn = PQconnectStart(conninfo.toUtf8().constData());
    if (!conn)
        return result;
    // Has to come before the polling: libpq words its errors as they happen, and without this
    // level they carry no SQLSTATE to capture.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    // PQconnectPoll keeps no time limit of its own: each socket it opens gets `timeoutMs`.
    PostgresPollingStatusType status = PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    int socket = -1;
    QDeadlineTimer deadline(timeoutMs);
    bool timedOut = false;
    while (status == PGRES_POLLING_READING || status == PGRES_POLLING_WRITING) {
        // Asked for again on each pass, because PQconnectPoll may close its socket and go on with
        // another.
        const int current = PQsocket(conn);
        if (current != socket) {
            socket = current;
            deadline = QDeadlineTimer(timeoutMs);
        }
        pollfd waiting{current, short(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        // poll takes a negative timeout as no limit, so the remaining time is held at 0 or above.
        const int ready = ::poll(&waiting, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        // Leaving here keeps the status at reading or writing, so `connected` comes out false
        // below.
        if (ready == 0) {
            timedOut = true;
            break;
        }
        status = PQconnectPoll(conn);
    }
    result.connected = status == PGRES_POLLING_OK && PQstatus(conn) == CONNECTION_OK;
    result.neededPassword = PQconnectionNeedsPassword(conn) != 0;
    result.usedPassword = PQconnectionUsedPassword(conn) != 0;
    result.tls = PQsslInUse(conn) != 0;
    const QString message = QString::fromUtf8(PQerrorMessage(conn));
    QRegularExpressionMatchIterator states = serverState().globalMatch(message);
    while (states.hasNext())
        result.state = states.next().captured(1);  // the last host's answer
    // Turns "FATAL:  28P01: text" into "FATAL:  text".
    result.text = withoutSource(QString(message).replace(serverState(), QStringLiteral(":  ")));
    if (timedOut)
        result.text = (result.text.isEmpty() ? QString() : result.text + QLatin1Char('\n'))
                      + QStringLiteral("sin respuesta en %1 s").arg(timeoutMs / 1000);
    result.host = QString::fromUtf8(PQhost(conn));
    result.address = QString::fromUtf8(PQhostaddr(conn));
    result.port = QString::fromUtf8(PQport(conn));
    PQfinish(conn);
    return result;
}

PostgresOpening::TlsAnswer PostgresOpening::askTls(const QString& host, const QString& address, const QString& port,
                                                   const QString& rootFile, int timeoutMs)
{
    TlsAnswer answer;
    QSslSocket socket;
    // The address libpq tried is dialled when known, so a name with several addresses leads to the
    // same one.
    socket.connectToHost(address.isEmpty() ? host : address, port.isEmpty() ? 5432 : port.toUShort());
    if (!socket.waitForConnected(timeoutMs))
        return answer;
    // The protocol's request for TLS: its length, then the code 1234 and 5679.
    static const char request[8] = {0, 0, 0, 8, 0x04, char(0xD2), 0x16, 0x2F};
    socket.write(request, sizeof request);
    // The reply may already have come in during the first wait, and waitForReadyRead would then
    // wait for still more data.
    if (!socket.waitForBytesWritten(timeoutMs) || (!socket.bytesAvailable() && !socket.waitForReadyRead(timeoutMs)))
        return answer;
    char reply = 0;
    socket.read(&reply, 1);
    if (reply == 'N') {
        answer.kind = TlsAnswer::noTls;
        return answer;
    }
    answer.kind = TlsAnswer::otherFault;
    if (reply != 'S' || !QSslSocket::supportsSsl())
        return answer;
    QSslConfiguration configuration = socket.sslConfiguration();
    // These authorities take the place of the system's, so the verdict rests on `rootFile`.
    configuration.setCaCertificates(QSslCertificate::fromPath(rootFile, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(configuration);
    // The socket may have been given a bare address, so the name to compare with the certificate
    // is set apart.
    socket.setPeerVerifyName(host);
    socket.startClientEncryption();
    const bool encrypted = socket.waitForEncrypted(timeoutMs);
    const QSslCertificate certificate = socket.peerCertificate();
    const auto alternatives = certificate.subjectAlternativeNames();
    for (auto it = alternatives.cbegin(); it != alternatives.cend(); ++it)
        if (it.key() == QSsl::DnsEntry || it.key() == QSsl::IpAddressEntry)
            answer.names.append(it.value());
    if (answer.names.isEmpty())
        answer.names = certificate.subjectInfo(QSslCertificate::CommonName);
    const QList<QSslError> errors = socket.sslHandshakeErrors();
    socket.abort();
    if (encrypted && errors.isEmpty()) {
        answer.kind = TlsAnswer::trusted;
        return answer;
    }
    bool chain = false;
    bool name = false;
    // A failed handshake that lists no error counts as another fault.
    bool other = errors.isEmpty();
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::HostNameMismatch:
            name = true;
            break;
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
        case QSslError::CertificateSignatureFailed:
            chain = true;
            break;
        default:
            other = true;
        }
    }
    // A chain error outranks a wrong name when both occur; otherName needs the mismatch to stand
    // alone.
    if (chain)
        answer.kind = TlsAnswer::untrusted;
    else if (name && !other)
        answer.kind = TlsAnswer::otherName;
    return answer;
}

}  // namespace sondrel
