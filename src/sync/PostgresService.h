#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace sondrel {

// The connection parameters of a libpq service (a "[name]" section of the service file), looked up the
// way libpq does: $PGSERVICEFILE or ~/.pg_service.conf, then pg_service.conf in $PGSYSCONFDIR or the
// system folder. Passwords come from ~/.pgpass through libpq itself; nothing here reads them.
class PostgresService {
public:
    static constexpr int connectTimeoutSeconds = 10;

    // The section's parameters, or nothing when no service file defines it.
    static std::optional<QHash<QString, QString>> find(const QString& name);
    // The files searched, in order.
    static QStringList serviceFiles();
    // Whether the name can stand in a connection string as it is.
    static bool isValidName(const QString& name);
    // The connection options for the driver: the service, time-outs, keepalives and the application
    // name; certificate verification of TLS unless the service or the environment chose a mode.
    static QString connectOptions(const QString& name, const QHash<QString, QString>& parameters,
                                  const QString& applicationName);
    // The TLS mode the client asks for: the service's "sslmode", else $PGSSLMODE, else verify-full.
    static QString sslMode(const QHash<QString, QString>& parameters);
    // Whether the client reaches the server over TCP (where TLS applies), not over a local socket.
    static bool overTcp(const QHash<QString, QString>& parameters);
    // The password file libpq reads for the service: its "passfile", else $PGPASSFILE, else ~/.pgpass.
    static QString passwordFile(const QHash<QString, QString>& parameters);
    // Whether libpq passes over that file because other users may read or write it (it only warns on its
    // standard error, and the server then reports that no password was supplied).
    static bool passwordFileIgnored(const QString& path);
};

}  // namespace sondrel
