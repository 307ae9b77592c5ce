/*
 * Serves HTTP from the event loop of the thread it lives in, so that loop must run for a request
 * to be answered. Incoming bytes are gathered per socket until the header block is complete; the
 * request is then parsed, recorded and given to the handler, and its response is written at once,
 * dripped or withheld. Request bodies are not interpreted.
 */
#include "support/LocalHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace sondrel::test {

QString LocalHttpServer::Request::query(const QString& key) const
{
    // Percent escapes are decoded, so "%20" becomes a space, but QUrlQuery leaves a "+" as it is.
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

LocalHttpServer::LocalHttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_handler = [](const Request&) { return Response{404, "{}"}; };
    connect(m_server, &QTcpServer::newConnection, this, [this]() {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
                m_pending.remove(socket);
                // Deleted later, because the socket is still emitting the signal that led here.
                socket->deleteLater();
            });
        }
    });
}

LocalHttpServer::~LocalHttpServer() = default;

// Port 0 lets the system pick a free one, so servers can run side by side; baseAddress() is
// meaningful only after this.
bool LocalHttpServer::start() { return m_server->listen(QHostAddress::LocalHost, 0); }

QString LocalHttpServer::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

QList<LocalHttpServer::Request> LocalHttpServer::requestsTo(const QString& path) const
{
    QList<Request> found;
    for (const auto& request : m_requests) {
        if (request.path() == path)
            found.append(request);
    }
    return found;
}

void LocalHttpServer::read(QTcpSocket* socket)
{
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // Emptied before the handler runs, so that later bytes do not bring the same request up again.
    buffer.clear();
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.url = QUrl(baseAddress()).resolved(QUrl::fromEncoded(request.target));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Recorded before the handler is called, so the handler already finds its own request in the
    // list, and unanswered ones are listed too.
    m_requests.append(request);
    const Response response = m_handler(request);
    if (response.neverAnswer)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (response.dripMilliseconds > 0) {
        socket->write(out);
        // Owned by the socket, so a client that hangs up early ends the drip. A 3-byte body at 100
        // ms sends bytes at about 100, 200 and 300 ms and closes at 400.
        auto* drip = new QTimer(socket);
        connect(drip, &QTimer::timeout, socket, [socket, drip, body = response.body, sent = qsizetype(0)]() mutable {
            if (sent < body.size()) {
                socket->write(body.mid(sent++, 1));
                return;
            }
            drip->stop();
            socket->disconnectFromHost();
        });
        drip->start(response.dripMilliseconds);
        return;
    }
    out += response.body;
    socket->write(out);
    // Closes only after the pending bytes have been written.
    socket->disconnectFromHost();
}

}  // namespace sondrel::test
