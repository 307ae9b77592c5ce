#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace sondrel::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests of web lookups. Each request is answered by the
// handler (one answer per connection, then the connection closes) and recorded.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;   // path and query as sent
        QUrl url;            // target parsed against the server's base address
        QHash<QByteArray, QByteArray> headers;  // lower-case names
        QString path() const { return url.path(); }
        // A query value, decoded.
        QString query(const QString& key) const;
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool neverAnswer = false;  // keep the connection open without a word
        int dripMilliseconds = 0;  // when set, the body follows the headers one byte per this many milliseconds
        static Response json(const QByteArray& body, int status = 200) { return {status, body, "application/json"}; }
        static Response bytes(const QByteArray& body, const QByteArray& type, int status = 200) { return {status, body, type}; }
        static Response silent() { return {200, {}, {}, true}; }
    };
    using Handler = std::function<Response(const Request&)>;

    explicit LocalHttpServer(QObject* parent = nullptr);
    ~LocalHttpServer() override;

    bool start();
    QString baseAddress() const;  // "http://127.0.0.1:<port>"
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsTo(const QString& path) const;
    void clearRequests() { m_requests.clear(); }

private:
    void read(QTcpSocket* socket);

    QTcpServer* m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

}  // namespace sondrel::test
