#pragma once

#include <QString>
#include <QStringList>

namespace sondrel {

// An opening of a connection made with libpq itself, to learn why one fails from what libpq tells apart
// without its wording (its texts follow the user's language, the server's follow the server's).
class PostgresOpening {
public:
    struct Attempt {
        bool connected = false;
        bool neededPassword = false;  // the server asked for a password and there was none
        bool usedPassword = false;    // a password was sent
        bool tls = false;             // the connection was encrypted when it ended
        QString state;                // the server's SQLSTATE, when the server refused it
        QString text;                 // libpq's text, without the SQLSTATE
        QString host;                 // the host and address tried last, and the port
        QString address;
        QString port;
    };

    // Opens and closes one connection with `conninfo` (libpq's "key=value" form), within `timeoutMs` for
    // each address tried.
    static Attempt attempt(const QString& conninfo, int timeoutMs);

    // What the server says to a request for TLS, and whether its certificate is trusted by the
    // authorities in `rootFile` for `host`. Nothing but the request and the handshake is sent.
    struct TlsAnswer {
        enum Kind { unreachable, noTls, trusted, untrusted, otherName, otherFault } kind = unreachable;
        QStringList names;  // the names the certificate is made out to
    };
    static TlsAnswer askTls(const QString& host, const QString& address, const QString& port, const QString& rootFile,
                            int timeoutMs);
};

}  // namespace sondrel
