#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace sondrel::test {

// A private PostgreSQL server for tests: its own cluster in a temporary folder, listening on a free
// loopback port (and a socket in that folder), with trust authentication for loopback only. When the
// tests run as root, the server runs as the unprivileged user "nobody". One server per test process,
// started on first use and stopped at the end of the run; a server that cannot start fails the test.
class PostgresTestServer {
public:
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    // The process's server, started when first asked for. Nothing (and a reason) when it cannot start.
    static PostgresTestServer* shared(QString* error = nullptr);
    static void stopShared();

    ~PostgresTestServer();

    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString scriptsFolder() const;

    // psql as the superuser on `database`, the statements on standard input.
    Run psql(const QString& database, const QByteArray& sql) const;
    // The sync server setup script with these arguments, reaching this server as the superuser.
    Run runSetupScript(const QStringList& arguments) const;
    // The database that every server starts with, made by the setup script.
    static inline const QString kTestService = QStringLiteral("sondrel_test");

    // Creates role and database `name` with the setup script (no password, TLS off on loopback), writes
    // the printed lines as service `name` into a service file of its own, points PGSERVICEFILE at it and
    // returns the file's path; empty on failure (the reason in `error`).
    QString prepareService(const QString& name, QString* error);
    // A server stopped under its clients (their connections drop) and started again on the same port.
    void stopServer();
    bool startAgain(QString* error);

    // Makes `role` log in over loopback TCP with its password (SCRAM) instead of trust.
    bool requirePassword(const QString& role, QString* error);

    // Turns TLS on with this certificate and key (copied beside the cluster, readable by the server only).
    bool enableTls(const QString& certFile, const QString& keyFile, QString* error);
    // The language of the server's messages to new sessions ("C", "es_AR.UTF-8").
    bool setMessageLanguage(const QString& locale, QString* error);
    // Turns TLS off again (the server is shared by the tests of a process).
    bool disableTls(QString* error);

private:
    PostgresTestServer() = default;
    bool start(QString* error);
    bool ensureTemplate(QString* error);
    bool setTls(const QString& settings, bool on, QString* error);
    void stopAbandonedServers() const;
    bool launch(const QString& dataDir, const QString& runDir, QString* error, int port = 0);
    void stop(bool clean = false);  // clean: a shut-down cluster that can be copied
    QString makeRunFolder(const QString& parent) const;
    Run setupService(const QString& name) const;
    QStringList asServerUser(const QString& program, const QStringList& arguments) const;
    Run asServer(const QString& program, const QStringList& arguments) const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_binDir;
    QString m_dataDir;
    QString m_runDir;
    QString m_templateDir;
    int m_port = 0;
    bool m_running = false;
};

}  // namespace sondrel::test
