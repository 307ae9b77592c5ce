#pragma once

#include "sync/CloudError.h"
#include "sync/PostgresOpening.h"

#include <QString>

#include <functional>
#include <optional>

class QSqlError;

namespace sondrel {

// What a failed PostgreSQL call means for the user: the cloud error code and a Spanish text that says what
// to fix and where, with the client's own text kept as a detail.
class PostgresFailure {
public:
    // A failed statement on an open connection to the server of libpq service `service`, or a failed
    // opening (`opening`) whose cause is not known.
    static CloudError describe(const QSqlError& error, bool opening, const QString& service);
    // What keeps the client from connecting before it tries: the authorities' file it must read to verify
    // the server.
    static std::optional<CloudError> beforeOpening(const QString& service);
    // Why the opening failed, from what libpq tells apart; `askTls` is asked when the failure lies before
    // any answer of the server and the client wants TLS.
    using TlsQuestion = std::function<PostgresOpening::TlsAnswer(const PostgresOpening::Attempt&)>;
    static CloudError describeOpening(const PostgresOpening::Attempt& attempt, const QString& service,
                                      const TlsQuestion& askTls);
    // Whether a line of the password file that applies to the service holds an unescaped ":" in its password
    // (libpq ends the password there).
    static bool passwordHasUnescapedColon(const QString& passwordFile, const QString& service);
    // The file the client reads the trusted authorities from: the service's "sslrootcert", else
    // $PGSSLROOTCERT, else ~/.postgresql/root.crt.
    static QString rootCertificateFile(const QString& service);
};

}  // namespace sondrel
