/*
 * Wraps an in-memory store and a private Postgres server in two classes that a typed test suite
 * can exchange. They have no common base: the suite takes them as template arguments, so a call
 * used there must exist in both with the same shape. The in-memory data belongs to the object and
 * starts empty with it, while the Postgres data lives on a server shared by the process and
 * outlasts each object. Ask ready() before anything else, because the Postgres class holds no
 * server when its setup failed.
 */
#pragma once

// The two cloud database backends behind one test interface, so that one suite runs against both.

#include "support/PostgresTestServer.h"
#include "sync/CloudSyncManager.h"
#include "sync/InMemoryCloudDatabase.h"
#include "sync/InMemoryCloudStore.h"
#include "sync/PostgresCloudDatabase.h"

#include <gtest/gtest.h>

#include <memory>

namespace sondrel::test {

class InMemoryBackend {
public:
    static constexpr const char* name = "InMemory";
    bool ready() const { return true; }
    QString error() const { return {}; }
    // A device's connection; `pageSize` changes per fetch page.
    std::unique_ptr<CloudDatabase> connect(const QString& deviceID, int pageSize = 500)
    {
        // The page size goes into the store, which the connections of this backend share, so a
        // later connect changes it for the store as a whole. The connection keeps a pointer to the
        // store, so the backend has to outlive it.
        m_store.pageSize = pageSize;
        return std::make_unique<InMemoryCloudDatabase>(&m_store, deviceID);
    }
    void setQuota(qint64 bytes) { m_store.quotaBytes = bytes; }
    // The server goes away under its clients and comes back.
    void stopServer() { m_store.setOnline(false); }
    bool startServer() { m_store.setOnline(true); return true; }
    // Kinds of records that the server stores but no client can read.
    static QStringList unreadableKinds() { return {QStringLiteral("ilegible")}; }
    void writeUnreadable(const QString& name, const QString& type, const QString& /*kind*/)
    {
        m_store.writeUnreadable(CloudSyncManager::zoneName, name, type);
    }
    InMemoryCloudStore& store() { return m_store; }

private:
    InMemoryCloudStore m_store;
};

// Each process prepares one database with the setup script on its private server.
class PostgresBackend {
public:
    static constexpr const char* name = "Postgres";
    static inline const QString kService = PostgresTestServer::kTestService;

    PostgresBackend()
    {
        m_server = PostgresTestServer::shared(&m_error);
        if (!m_server)
            return;
        // The file name is kept for the whole process. The first object prepares the service;
        // later ones only point PGSERVICEFILE at the same file again. After a failure the name is
        // still empty, so the next object tries once more.
        static QString serviceFile;
        if (serviceFile.isEmpty())
            serviceFile = m_server->prepareService(kService, &m_error);
        else
            qputenv("PGSERVICEFILE", QFile::encodeName(serviceFile));
        if (serviceFile.isEmpty()) {
            // A null server is what ready() reports as not usable; the reason stays in m_error.
            m_server = nullptr;
            return;
        }
        // The database is shared between tests, so a limit left by an earlier one is lifted here.
        setQuota(-1);
    }
    bool ready() const { return m_server != nullptr; }
    QString error() const { return m_error; }
    PostgresTestServer* server() const { return m_server; }

    static PostgresWorker::Settings settings(const QString& deviceID, int pageSize = 500)
    {
        PostgresWorker::Settings settings;
        settings.service = kService;
        settings.deviceID = deviceID;
        settings.pageSize = pageSize;
        // Short intervals let a test that stops and restarts the server see the reconnect within a
        // fraction of a second.
        settings.healthIntervalMs = 200;
        settings.reconnectFirstDelayMs = 100;
        settings.reconnectMaxDelayMs = 400;
        return settings;
    }
    std::unique_ptr<CloudDatabase> connect(const QString& deviceID, int pageSize = 500)
    {
        return std::make_unique<PostgresCloudDatabase>(settings(deviceID, pageSize));
    }
    void setQuota(qint64 bytes)
    {
        // A negative number is written as SQL NULL, the value used to lift the limit; 4000 is
        // written as it is.
        const QByteArray value = bytes < 0 ? QByteArray("NULL") : QByteArray::number(bytes);
        const auto run = m_server->psql(kService, "UPDATE meta SET quota_bytes = " + value + ";");
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    }

    void stopServer() { m_server->stopServer(); }
    bool startServer()
    {
        QString error;
        const bool started = m_server->startAgain(&error);
        EXPECT_TRUE(started) << error.toStdString();
        return started;
    }
    // A number beyond a double's range and nesting deeper than the client's reader allows: both are
    // valid jsonb.
    static QStringList unreadableKinds() { return {QStringLiteral("1e400"), QStringLiteral("anidado")}; }
    void writeUnreadable(const QString& name, const QString& type, const QString& kind)
    {
        QByteArray junk = "{\"d\": 1e400}";
        // 3000 arrays inside one another. Any kind other than this one gets the large number.
        if (kind == QStringLiteral("anidado"))
            junk = QByteArray(3000, '[') + QByteArray(3000, ']');
        const QByteArray fields = "{\"title\": {\"s\": \"Tema\"}, \"junk\": " + junk + "}";
        // One statement raises the zone's counter and stores the record under the new number, for
        // example 8 after 7, so the next fetch meets it as a fresh change. Without a matching zone
        // the first part yields no row and nothing is inserted.
        const QByteArray sql =
            "WITH z AS (UPDATE zones SET last_change = last_change + 1 WHERE zone_name = '" +
            CloudSyncManager::zoneName.toUtf8() +
            "' RETURNING zone_name, last_change) "
            "INSERT INTO records (zone_name, record_name, record_type, fields, stored_bytes, change_number, deleted, writer) "
            "SELECT zone_name, '" + name.toUtf8() + "', '" + type.toUtf8() + "', '" + fields +
            "'::jsonb, 0, last_change, false, 'psql' FROM z "
            "ON CONFLICT (zone_name, record_name) DO UPDATE SET record_type = EXCLUDED.record_type, "
            "fields = EXCLUDED.fields, change_number = EXCLUDED.change_number, deleted = false, writer = 'psql';";
        const auto run = m_server->psql(kService, sql);
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    }

private:
    PostgresTestServer* m_server = nullptr;
    QString m_error;
};

// Stops the private server at the end of the run.
class PostgresServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { PostgresTestServer::stopShared(); }
};

}  // namespace sondrel::test
