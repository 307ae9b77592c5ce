#pragma once

#include "sync/CloudError.h"

#include <QString>

class QSqlError;

namespace sondrel {

// What a failed PostgreSQL call means for the user: the cloud error code and a Spanish text that says what
// to fix and where, with the client's own text kept as a detail.
class PostgresFailure {
public:
    // `opening`: the call was the opening of a connection to the server of libpq service `service`.
    static CloudError describe(const QSqlError& error, bool opening, const QString& service);
    // The same from the client's text and SQLSTATE code.
    static CloudError describe(const QString& clientText, const QString& state, bool opening, const QString& service);
    // Whether a line of the password file that applies to the service holds an unescaped ":" in its password
    // (libpq ends the password there).
    static bool passwordHasUnescapedColon(const QString& passwordFile, const QString& service);
    // The file the client reads the trusted authorities from: the service's "sslrootcert", else
    // $PGSSLROOTCERT, else ~/.postgresql/root.crt.
    static QString rootCertificateFile(const QString& service);
};

}  // namespace sondrel
