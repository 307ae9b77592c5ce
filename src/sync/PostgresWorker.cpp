/*
 * Serves sync requests on zones, records, assets and subscriptions from a PostgreSQL database, and
 * listens for changes made by other devices. It keeps two named connections: one for requests,
 * opened on demand and with cached prepared statements, and one for notifications. Requests pass
 * through a wrapper that may run their body a second time; the bodies return failures as values.
 * Writers lock the zone's row, number their changes and notify, and readers page through those
 * numbers with a token. Losing the request connection clears m_open, which the code checks before
 * it goes on with a transaction.
 */
#include "sync/PostgresWorker.h"

#include "sync/CloudChangeToken.h"
#include "sync/CloudFieldJson.h"
#include "sync/PostgresFailure.h"
#include "sync/PostgresService.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <algorithm>

namespace sondrel {

namespace {

// Gives a hash once however many fields hold it, so a record with the same asset in two fields
// counts as one reference to it.
QSet<QByteArray> assetHashes(const QHash<QString, CloudValue>& fields)
{
    QSet<QByteArray> hashes;
    for (const CloudValue& value : fields)
        if (const auto* asset = std::get_if<CloudAsset>(&value))
            hashes.insert(asset->sha256);
    return hashes;
}

}  // namespace

PostgresWorker::PostgresWorker(Settings settings)
    : m_settings(std::move(settings))
{
    // Qt's connection names are shared by the whole process; the random part keeps two workers
    // from taking or removing each other's connections.
    const QString base = QStringLiteral("sondrel-cloud-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_requestName = base;
    m_listenName = base + QStringLiteral("-listen");
}

PostgresWorker::~PostgresWorker()
{
    shutdown();
}

// Can run more than once: the timer pointer is null after the first time and dropConnection passes
// over a name that is gone. With m_listening false, a reconnect still waiting on its timer returns
// without opening anything.
void PostgresWorker::shutdown()
{
    delete m_health;
    m_health = nullptr;
    m_listening = false;
    dropConnection(m_requestName);
    dropConnection(m_listenName);
}

CloudError PostgresWorker::failure(const QSqlError& error, bool opening)
{
    return PostgresFailure::describe(error, opening, m_settings.service);
}

// Returns nothing on success and leaves the connection open under `name`. The checks go from local
// causes (service, driver) to the server's answer and then its schema, so the caller gets the
// earliest reason. A database refused after opening is closed again, but its name stays registered
// and the next call picks it up.
std::optional<CloudError> PostgresWorker::openConnection(const QString& name, const QString& applicationName)
{
    const auto parameters = PostgresService::find(m_settings.service);
    if (!parameters)
        return CloudError::make(CloudError::notAuthenticated,
                                QStringLiteral("No hay un servidor de sincronización configurado (servicio «%1»).")
                                    .arg(m_settings.service));
    // addDatabase on a name already registered would remove the old connection, so an existing one
    // is fetched instead; false keeps Qt from opening it here.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (!db.isValid())
        return CloudError::make(CloudError::internalError,
                                QStringLiteral("Falta el controlador de PostgreSQL de Qt (paquete libqt6sql6-psql)."));
    const QString options = PostgresService::connectOptions(m_settings.service, *parameters, applicationName);
    // Qt's driver keeps nothing of a failed opening but libpq's text: libpq opens first, and tells why not.
    if (auto problem = PostgresFailure::beforeOpening(m_settings.service))
        return problem;
    constexpr int timeoutMs = PostgresService::connectTimeoutSeconds * 1000;
    // Qt separates options with semicolons and libpq with spaces. The swap works because no value
    // in the list contains either: find has already refused such a service name, and the
    // application names passed in this file are plain words.
    const PostgresOpening::Attempt tried =
        PostgresOpening::attempt(QString(options).replace(QLatin1Char(';'), QLatin1Char(' ')), timeoutMs);
    if (!tried.connected) {
        const QString rootFile = PostgresFailure::rootCertificateFile(m_settings.service);
        // The TLS probe is handed over as a function, so its extra connection is made only if
        // describeOpening calls it.
        return PostgresFailure::describeOpening(tried, m_settings.service,
                                                [&rootFile](const PostgresOpening::Attempt& a) {
                                                    return PostgresOpening::askTls(a.host, a.address, a.port, rootFile,
                                                                                   timeoutMs);
                                                });
    }
    db.setConnectOptions(options);
    // This is a second, separate connection, so it can still fail although the attempt succeeded.
    if (!db.open())
        return failure(db.lastError(), true);
    QSqlQuery setup(db);
    // The limit belongs to the session, so each new connection has to set it again.
    if (!setup.exec(QStringLiteral("SET statement_timeout = %1").arg(m_settings.statementTimeoutMs))) {
        const CloudError error = failure(setup.lastError(), false);
        db.close();
        return error;
    }
    if (!setup.exec(QStringLiteral("SELECT schema_version FROM meta"))) {
        const QSqlError sqlError = setup.lastError();
        db.close();
        // 42P01 is PostgreSQL's code for an undefined table: the server works, but this database
        // has no meta table. Other errors are described as ordinary failures.
        if (sqlError.nativeErrorCode() == QLatin1String("42P01"))
            return CloudError::make(CloudError::serverRejectedRequest,
                                    QStringLiteral("La base de datos del servicio «%1» no está preparada para Sondrel: "
                                                   "ejecutá sync-server-setup en el servidor.")
                                        .arg(m_settings.service));
        return failure(sqlError, false);
    }
    // A meta table without rows reads as version 0.
    const int version = setup.next() ? setup.value(0).toInt() : 0;
    setup.finish();
    // The match must be exact. A higher number asks the user to update this device, and a lower
    // one is reported as unknown.
    if (version != kSchemaVersion) {
        db.close();
        if (version > kSchemaVersion)
            return CloudError::make(CloudError::serverRejectedRequest,
                                    QStringLiteral("La base de datos de sincronización usa una versión más nueva (%1) "
                                                   "que esta versión de Sondrel (%2). Actualizá Sondrel en este dispositivo.")
                                        .arg(version)
                                        .arg(kSchemaVersion));
        return CloudError::make(CloudError::serverRejectedRequest,
                                QStringLiteral("La base de datos de sincronización tiene una versión desconocida (%1).")
                                    .arg(version));
    }
    return std::nullopt;
}

void PostgresWorker::loadDriver()
{
    // Making a connection object loads the plugin and libpq with their libraries; it is not opened.
    const QString probe = m_requestName + QStringLiteral("-driver");
    { QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), probe); }
    // The braces above end the temporary handle first; Qt warns when a connection is removed while
    // a QSqlDatabase still refers to it.
    QSqlDatabase::removeDatabase(probe);
}

// Takes a connection down in the order Qt needs: cached queries, then the handle, then the name.
// For the request connection this deletes the queries that prepared() handed out, so references to
// them are dead afterwards, and m_open turns false, which is how callers learn of the loss.
void PostgresWorker::dropConnection(const QString& name)
{
    if (name == m_requestName) {
        qDeleteAll(m_statements);
        m_statements.clear();
        m_open = false;
    }
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // Cuts the listener's notification handler before closing, so that nothing more from this
        // driver reaches the worker.
        if (db.driver())
            db.driver()->disconnect(this);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// m_open is the worker's own note, not a test of the link. A connection that died while idle still
// passes here and is found out by the first statement that fails.
std::optional<CloudError> PostgresWorker::ensureOpen()
{
    if (m_open)
        return std::nullopt;
    if (auto error = openConnection(m_requestName, QStringLiteral("sondrel")))
        return error;
    m_open = true;
    return std::nullopt;
}

// Keeps one query for each exact SQL text. The reference belongs to m_statements and holds until
// the request connection is dropped. Asking for the same text again gives the same query, so
// running it discards the result of the earlier use.
QSqlQuery& PostgresWorker::prepared(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return **it;
    auto* query = new QSqlQuery(QSqlDatabase::database(m_requestName, false));
    // With PostgreSQL, a forward-only query fetches its rows while they are read, and the
    // connection can run no other query meanwhile. That is why the methods below call finish() on
    // a query that returns rows before they run the next one.
    query->setForwardOnly(true);
    query->prepare(sql);
    m_statements.insert(sql, query);
    return *query;
}

// Binds the values by position and executes. After a network failure the request connection is
// dropped and `query` is deleted with it, so a caller that gets an error must not touch the query
// again.
std::optional<CloudError> PostgresWorker::run(QSqlQuery& query, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (query.exec())
        return std::nullopt;
    // Turned into a value of its own first, because dropping the connection deletes the query that
    // holds the error.
    const CloudError error = failure(query.lastError(), false);
    if (error.code == CloudError::networkFailure)
        dropConnection(m_requestName);
    return error;
}

// For statements without values, such as transaction control. The query is not cached, but a
// network failure drops the connection just as in run.
std::optional<CloudError> PostgresWorker::runText(const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database(m_requestName, false));
    if (query.exec(sql))
        return std::nullopt;
    const CloudError error = failure(query.lastError(), false);
    if (error.code == CloudError::networkFailure)
        dropConnection(m_requestName);
    return error;
}

// After a lost connection there is nothing to undo, since the server ends the transaction with its
// session. The outcome of ROLLBACK is not passed on: callers already hold the error that brought
// them here.
void PostgresWorker::rollback()
{
    if (m_open)
        runText(QStringLiteral("ROLLBACK"));
}

// A request connection that was open before a request may have died since (a server restart drops
// it): a request that fails for lack of connection on it is made once more on a new connection.
template <typename T>
CloudResult<T> PostgresWorker::request(const std::function<CloudResult<T>()>& body)
{
    // Tells a connection that had gone stale from one that could not be opened just now; only the
    // first is worth another run.
    const bool wasOpen = m_open;
    CloudResult<T> result = body();
    // Say the server restarted since the last request: wasOpen is true, the first statement fails,
    // run drops the connection and clears m_open, and the second run opens a new one through
    // ensureOpen. A body must therefore be able to start over from its beginning. A second failure
    // is returned as it is.
    if (!result && wasOpen && !m_open && result.error().code == CloudError::networkFailure)
        result = body();
    return result;
}

CloudResult<QString> PostgresWorker::saveZone(const QString& zone)
{
    return request<QString>([&] { return saveZoneOnce(zone); });
}

CloudResult<QString> PostgresWorker::deleteZone(const QString& zone)
{
    return request<QString>([&] { return deleteZoneOnce(zone); });
}

CloudResult<QString> PostgresWorker::saveSubscription(const QString& zone, const QString& subscriptionID)
{
    return request<QString>([&] { return saveSubscriptionOnce(zone, subscriptionID); });
}

CloudResult<CloudZoneChanges> PostgresWorker::fetchChanges(const QString& zone, const std::optional<QByteArray>& token)
{
    return request<CloudZoneChanges>([&] { return fetchChangesOnce(zone, token); });
}

CloudResult<CloudModifyResult> PostgresWorker::modifyRecords(const QString& zone, const QList<CloudRecordSave>& saves,
                                                             const QStringList& deletions)
{
    return request<CloudModifyResult>([&] { return modifyRecordsOnce(zone, saves, deletions); });
}

CloudResult<QString> PostgresWorker::saveZoneOnce(const QString& zone)
{
    if (auto error = ensureOpen())
        return *error;
    // Saving a zone that exists leaves its generation alone, so change tokens already handed out
    // for it stay good. A zone deleted and saved again gets a new generation, and fetchChangesOnce
    // then refuses the old tokens.
    QSqlQuery& insert = prepared(QStringLiteral(
        "INSERT INTO zones (zone_name, generation) VALUES (?, CAST(? AS uuid)) ON CONFLICT (zone_name) DO NOTHING"));
    if (auto error = run(insert, {zone, QUuid::createUuid().toString(QUuid::WithoutBraces)}))
        return *error;
    return zone;
}

CloudResult<QString> PostgresWorker::deleteZoneOnce(const QString& zone)
{
    if (auto error = ensureOpen())
        return *error;
    QSqlQuery& remove = prepared(QStringLiteral("DELETE FROM zones WHERE zone_name = ?"));
    if (auto error = run(remove, {zone}))
        return *error;
    // No row matched, so deleting the same zone twice gives zoneMissing the second time.
    if (remove.numRowsAffected() == 0)
        return CloudError::zoneMissing(zone);
    return zone;
}

CloudResult<QString> PostgresWorker::saveSubscriptionOnce(const QString& zone, const QString& subscriptionID)
{
    if (auto error = ensureOpen())
        return *error;
    // Selecting from zones makes this insert nothing when the zone is missing.
    QSqlQuery& insert = prepared(QStringLiteral(
        "INSERT INTO subscriptions (zone_name, subscription_id) SELECT zone_name, ? FROM zones WHERE zone_name = ? "
        "ON CONFLICT DO NOTHING"));
    if (auto error = run(insert, {subscriptionID, zone}))
        return *error;
    // An insert that added nothing may mean a subscription already there or a missing zone;
    // looking the row up tells the two apart, and repeating a subscription succeeds.
    QSqlQuery& check = prepared(QStringLiteral("SELECT 1 FROM subscriptions WHERE zone_name = ? AND subscription_id = ?"));
    if (auto error = run(check, {zone, subscriptionID}))
        return *error;
    const bool found = check.next();
    check.finish();
    if (!found)
        return CloudError::zoneMissing(zone);
    return subscriptionID;
}

// Gives the asset fields of the record a local file, from the cache when it has the hash, else
// from the database. A missing row or a file that cannot be stored leaves fileName as it was and
// is no error; only a failed query is.
std::optional<CloudError> PostgresWorker::downloadAssets(const QString& zone, CloudRecord& record)
{
    for (auto it = record.fields.begin(); it != record.fields.end(); ++it) {
        auto* asset = std::get_if<CloudAsset>(&*it);
        if (!asset)
            continue;
        if (m_assets.contains(asset->sha256)) {
            asset->fileName = m_assets.path(asset->sha256);
            continue;
        }
        QSqlQuery& read = prepared(QStringLiteral("SELECT bytes FROM assets WHERE zone_name = ? AND sha256 = ?"));
        if (auto error = run(read, {zone, asset->sha256}))
            return error;
        if (read.next()) {
            const QByteArray bytes = read.value(0).toByteArray();
            if (auto file = m_assets.store(asset->sha256, bytes))
                asset->fileName = *file;
        }
        read.finish();
    }
    return std::nullopt;
}

// Reads one page of changes in a read-only transaction. REPEATABLE READ gives all its statements
// one snapshot, so the zone row, the records and their assets agree even while another device
// writes.
CloudResult<CloudZoneChanges> PostgresWorker::fetchChangesOnce(const QString& zone, const std::optional<QByteArray>& tokenBytes)
{
    if (auto error = ensureOpen())
        return *error;
    if (auto error = runText(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        return *error;
    auto fail = [this](CloudError error) -> CloudResult<CloudZoneChanges> {
        rollback();
        return error;
    };
    QSqlQuery& zoneRow = prepared(QStringLiteral("SELECT CAST(generation AS text), last_change FROM zones WHERE zone_name = ?"));
    if (auto error = run(zoneRow, {zone}))
        return fail(*error);
    if (!zoneRow.next()) {
        zoneRow.finish();
        return fail(CloudError::zoneMissing(zone));
    }
    const QUuid generation = QUuid::fromString(zoneRow.value(0).toString());
    const qint64 lastChange = zoneRow.value(1).toLongLong();
    zoneRow.finish();

    // Without a token, or with one that cannot be decoded, reading starts at change 0 and so
    // covers the whole zone. A token of another generation is refused, because its numbers count
    // the changes of an earlier zone with this name.
    CloudChangeToken position{generation, 0, 0};
    if (tokenBytes) {
        if (auto token = CloudChangeToken::decode(*tokenBytes)) {
            if (token->generation != generation)
                return fail(CloudError::make(CloudError::changeTokenExpired, QStringLiteral("La marca de cambios ya no vale.")));
            position = *token;
        }
    }
    // The first page fixes the upper end and the token carries it to the next ones. With a page
    // size of 100 and changes 1 to 250, the tokens hold after 100 and upTo 250, then 200 and 250,
    // and finally 250 and 0. A record changed between pages moves to a number above 250 and comes
    // with the next series.
    const qint64 upTo = position.upTo != 0 ? position.upTo : lastChange;
    // A page of 0 would report more to come without ever moving the token forward.
    const int page = std::max(m_settings.pageSize, 1);
    QSqlQuery& rows = prepared(QStringLiteral(
        "SELECT record_name, record_type, CAST(fields AS text), deleted, change_number FROM records "
        "WHERE zone_name = ? AND change_number > ? AND change_number <= ? ORDER BY change_number LIMIT ?"));
    // Asks for one row more than the page holds, so that its arrival shows whether another page
    // follows.
    if (auto error = run(rows, {zone, position.after, upTo, page + 1}))
        return fail(*error);

    CloudZoneChanges changes;
    int count = 0;
    qint64 lastOfPage = position.after;
    while (rows.next()) {
        // The extra row is not returned and does not move lastOfPage, so the next page begins with
        // it.
        if (++count > page) {
            changes.moreComing = true;
            break;
        }
        lastOfPage = rows.value(4).toLongLong();
        const QString name = rows.value(0).toString();
        const QString type = rows.value(1).toString();
        if (rows.value(3).toBool()) {
            changes.deletions.append({name, type});
            continue;
        }
        auto fields = CloudFieldJson::decode(rows.value(2).toString().toUtf8());
        // An unreadable record is reported by name and passed over. lastOfPage has already moved
        // past it, so it does not hold up the changes that follow.
        if (!fields) {
            changes.failedRecords.append(
                {name, CloudError::make(CloudError::internalError, QStringLiteral("Registro ilegible en el servidor."))});
            continue;
        }
        changes.records.append(CloudRecord{type, name, std::move(*fields)});
    }
    // Has to come before downloadAssets, which runs queries on the same connection; that is why
    // the assets are read in a loop of their own.
    rows.finish();
    for (CloudRecord& record : changes.records)
        if (auto error = downloadAssets(zone, record))
            return fail(*error);
    if (auto error = runText(QStringLiteral("COMMIT")))
        return *error;
    // The final token takes upTo rather than the last row's number, as numbers can lack a row: a
    // record changed twice keeps only its latest. Its upTo of 0 makes the next fetch take the
    // zone's newest change as its end.
    changes.token = changes.moreComing ? CloudChangeToken{generation, lastOfPage, upTo}.encode()
                                       : CloudChangeToken{generation, upTo, 0}.encode();
    return changes;
}

// Counts one more record that holds the asset, and stores the bytes when the zone does not have
// them yet. `bytes` may be null as long as the row exists. `used` grows only with a new row, so an
// asset shared by several records is charged to the zone once.
std::optional<CloudError> PostgresWorker::addAssetReference(const QString& zone, const QByteArray& sha256,
                                                            const QByteArray* bytes, qint64& used)
{
    QSqlQuery& bump = prepared(QStringLiteral("UPDATE assets SET refs = refs + 1 WHERE zone_name = ? AND sha256 = ?"));
    if (auto error = run(bump, {zone, sha256}))
        return error;
    if (bump.numRowsAffected() > 0)
        return std::nullopt;
    if (!bytes)
        return CloudError::make(CloudError::invalidArguments, QStringLiteral("Falta el contenido de un archivo adjunto."));
    QSqlQuery& insert = prepared(QStringLiteral("INSERT INTO assets (zone_name, sha256, bytes, refs) VALUES (?, ?, ?, 1)"));
    if (auto error = run(insert, {zone, sha256, *bytes}))
        return error;
    used += bytes->size();
    return std::nullopt;
}

// Takes one reference away and deletes the bytes with the last one. From 2 references it stops at
// 1; from 1 it reaches 0, removes the row and takes its size off `used`. A hash without a row is
// passed over as done.
std::optional<CloudError> PostgresWorker::dropAssetReference(const QString& zone, const QByteArray& sha256, qint64& used)
{
    // Returns the size along with the count, while the row is still there to be measured.
    QSqlQuery& drop = prepared(QStringLiteral(
        "UPDATE assets SET refs = refs - 1 WHERE zone_name = ? AND sha256 = ? RETURNING refs, octet_length(bytes)"));
    if (auto error = run(drop, {zone, sha256}))
        return error;
    if (!drop.next()) {
        drop.finish();
        return std::nullopt;
    }
    const qint64 refs = drop.value(0).toLongLong();
    const qint64 size = drop.value(1).toLongLong();
    drop.finish();
    if (refs > 0)
        return std::nullopt;
    QSqlQuery& remove = prepared(QStringLiteral("DELETE FROM assets WHERE zone_name = ? AND sha256 = ?"));
    if (auto error = run(remove, {zone, sha256}))
        return error;
    used -= size;
    return std::nullopt;
}

// Merges one save into the stored record. It needs an open transaction with the zone's row locked,
// since `change` and `used` are the zone's counters, carried from record to record. The work sits
// inside a savepoint, so a refused record leaves the others of the batch standing. `storedDates`
// is filled only when the save succeeds.
std::optional<CloudError> PostgresWorker::saveOne(const QString& zone, const CloudRecordSave& save, qint64& change,
                                                  qint64& used, std::optional<qint64> quota, qint64 maxAsset,
                                                  QHash<QString, Date>& storedDates)
{
    if (save.type.isEmpty() || save.name.isEmpty())
        return CloudError::make(CloudError::invalidArguments, QStringLiteral("Registro sin tipo o sin nombre."));
    // Asset files are read before the record is touched.
    QHash<QString, CloudAsset> assets;
    // Goes by hash while `assets` goes by field, so two fields with the same content share one
    // copy of the bytes.
    QHash<QByteArray, QByteArray> assetBytes;
    for (auto it = save.changes.cbegin(); it != save.changes.cend(); ++it) {
        const CloudAsset* asset = it->has_value() ? std::get_if<CloudAsset>(&**it) : nullptr;
        if (!asset)
            continue;
        auto bytes = asset->readAll();
        if (!bytes)
            return CloudError::make(CloudError::invalidArguments,
                                    QStringLiteral("No se pudo leer el archivo «%1».").arg(asset->fileName));
        if (bytes->size() > maxAsset)
            return CloudError::make(CloudError::limitExceeded, QStringLiteral("El archivo adjunto supera el tamaño máximo."));
        // Hash and size come from the bytes just read, so the field describes what is stored,
        // whatever the caller's asset said.
        CloudAsset stored;
        stored.sha256 = CloudAssetCache::hashOf(*bytes);
        stored.size = bytes->size();
        assets.insert(it.key(), stored);
        assetBytes.insert(stored.sha256, *bytes);
    }

    const qint64 usedBefore = used;
    // Made while both counters still hold the values to go back to. If SAVEPOINT itself fails, the
    // error is returned plainly, as there is no savepoint to go back to.
    const auto undo = recordUndo(change, used);
    if (auto error = runText(QStringLiteral("SAVEPOINT record")))
        return error;
    QSqlQuery& current = prepared(QStringLiteral(
        "SELECT record_type, CAST(fields AS text), deleted, stored_bytes FROM records "
        "WHERE zone_name = ? AND record_name = ? FOR UPDATE"));
    if (auto error = run(current, {zone, save.name}))
        return undo(*error);
    QHash<QString, CloudValue> fields;
    qint64 oldSize = 0;
    // A deleted record counts as absent: the save starts from no fields and size 0, and may give
    // the name another type.
    if (current.next() && !current.value(2).toBool()) {
        if (current.value(0).toString() != save.type) {
            current.finish();
            return undo(CloudError::make(CloudError::invalidArguments,
                                         QStringLiteral("El registro «%1» ya existe con otro tipo.").arg(save.name)));
        }
        fields = CloudFieldJson::decode(current.value(1).toString().toUtf8()).value_or(QHash<QString, CloudValue>());
        oldSize = current.value(3).toLongLong();
    }
    current.finish();
    const QSet<QByteArray> oldHashes = assetHashes(fields);
    // The save is a partial update: a key without a value removes the field, a key with one
    // replaces it, and fields not mentioned stay as stored.
    for (auto it = save.changes.cbegin(); it != save.changes.cend(); ++it) {
        if (!it->has_value())
            fields.remove(it.key());
        else if (assets.contains(it.key()))
            fields.insert(it.key(), assets.value(it.key()));
        else
            fields.insert(it.key(), **it);
    }
    const auto text = CloudFieldJson::encode(fields);
    if (!text)
        return undo(CloudError::make(CloudError::invalidArguments,
                                     QStringLiteral("El registro «%1» tiene un número no finito.").arg(save.name)));
    const QSet<QByteArray> newHashes = assetHashes(fields);
    // Only the difference between the two sets moves a count. Going from hashes A and B to B and C
    // adds a reference to C, drops the one to A and leaves B alone.
    for (const QByteArray& hash : newHashes)
        if (!oldHashes.contains(hash))
            if (auto error = addAssetReference(zone, hash, assetBytes.contains(hash) ? &assetBytes[hash] : nullptr, used))
                return undo(*error);
    for (const QByteArray& hash : oldHashes)
        if (!newHashes.contains(hash))
            if (auto error = dropAssetReference(zone, hash, used))
                return undo(*error);
    // A record is charged the UTF-8 bytes of its name plus those of its JSON. Only the difference
    // reaches `used`: a record going from 120 to 150 bytes adds 30.
    const qint64 newSize = save.name.toUtf8().size() + text->size();
    used += newSize - oldSize;
    // A save that does not make the zone grow passes even above the quota, so a full zone can
    // still be trimmed. With a quota of 1000 and 1100 in use, ending at 1080 passes and ending at
    // 1120 is refused.
    if (quota && used > *quota && used > usedBefore)
        return undo(CloudError::make(CloudError::quotaExceeded, QStringLiteral("Se llenó el espacio de la nube.")));
    // A failure further down puts the number back through undo, so a refused record uses none up.
    ++change;
    // The conflict branch also brings a deleted record back, since it sets deleted to false. The
    // fields are returned from the row as the server stored it.
    QSqlQuery& upsert = prepared(QStringLiteral(
        "INSERT INTO records (zone_name, record_name, record_type, fields, stored_bytes, change_number, deleted, writer) "
        "VALUES (?, ?, ?, CAST(? AS jsonb), ?, ?, false, ?) ON CONFLICT (zone_name, record_name) DO UPDATE SET "
        "record_type = EXCLUDED.record_type, fields = EXCLUDED.fields, stored_bytes = EXCLUDED.stored_bytes, "
        "change_number = EXCLUDED.change_number, deleted = false, writer = EXCLUDED.writer "
        "RETURNING CAST(fields AS text)"));
    if (auto error = run(upsert, {zone, save.name, save.type, QString::fromUtf8(*text), newSize, change, m_settings.deviceID}))
        return undo(*error);
    // The dates as stored: the server keeps none later than its own clock.
    storedDates.clear();
    const bool anyDate = std::any_of(save.changes.cbegin(), save.changes.cend(), [](const auto& value) {
        return value && std::holds_alternative<Date>(*value);
    });
    if (anyDate && upsert.next()) {
        const auto stored = CloudFieldJson::decode(upsert.value(0).toString().toUtf8());
        // Reports only the dates this save sent, not others the record already had.
        for (auto it = save.changes.cbegin(); stored && it != save.changes.cend(); ++it) {
            const auto value = stored->constFind(it.key());
            if (*it && std::holds_alternative<Date>(**it) && value != stored->cend() && std::holds_alternative<Date>(*value))
                storedDates.insert(it.key(), std::get<Date>(*value));
        }
    }
    upsert.finish();
    // Releasing keeps the record's changes within the transaction; they become final only when
    // modifyRecordsOnce commits.
    if (auto error = runText(QStringLiteral("RELEASE SAVEPOINT record"))) {
        storedDates.clear();
        return undo(*error);
    }
    return std::nullopt;
}

// Makes a function that puts both counters back, returns to the savepoint and hands the error
// through, so a failing step can be left in one statement. It refers to the caller's `change` and
// `used`, so it must not outlive them.
std::function<std::optional<CloudError>(CloudError)> PostgresWorker::recordUndo(qint64& change, qint64& used)
{
    const qint64 changeBefore = change;
    const qint64 usedBefore = used;
    return [this, &change, &used, changeBefore, usedBefore](CloudError error) -> std::optional<CloudError> {
        change = changeBefore;
        used = usedBefore;
        // PostgreSQL refuses further statements after an error until the transaction goes back to
        // a savepoint, so without this the next records of the batch would fail as well. On a lost
        // connection there is no transaction left to repair.
        if (m_open)
            runText(QStringLiteral("ROLLBACK TO SAVEPOINT record"));
        return error;
    };
}

// Turns the record into a tombstone instead of removing its row, so the deletion gets a change
// number and reaches devices through fetchChangesOnce. The transaction, the lock and the counters
// are as in saveOne.
std::optional<CloudError> PostgresWorker::deleteOne(const QString& zone, const QString& name, qint64& change, qint64& used)
{
    const auto undo = recordUndo(change, used);
    if (auto error = runText(QStringLiteral("SAVEPOINT record")))
        return error;
    QSqlQuery& current = prepared(QStringLiteral(
        "SELECT CAST(fields AS text), deleted, stored_bytes FROM records WHERE zone_name = ? AND record_name = ? FOR UPDATE"));
    if (auto error = run(current, {zone, name}))
        return undo(*error);
    // A record already deleted is answered like one that never existed, and takes no new change
    // number.
    if (!current.next() || current.value(1).toBool()) {
        current.finish();
        return undo(CloudError::make(CloudError::unknownItem, QStringLiteral("El registro «%1» no existe.").arg(name)));
    }
    const auto fields = CloudFieldJson::decode(current.value(0).toString().toUtf8()).value_or(QHash<QString, CloudValue>());
    // The tombstone is stored with 0 bytes, so the record's whole size is given back here; its
    // assets are given back below when this was their last reference.
    used -= current.value(2).toLongLong();
    current.finish();
    for (const QByteArray& hash : assetHashes(fields))
        if (auto error = dropAssetReference(zone, hash, used))
            return undo(*error);
    ++change;
    QSqlQuery& tombstone = prepared(QStringLiteral(
        "UPDATE records SET deleted = true, fields = '{}', stored_bytes = 0, change_number = ?, writer = ? "
        "WHERE zone_name = ? AND record_name = ?"));
    if (auto error = run(tombstone, {change, m_settings.deviceID, zone, name}))
        return undo(*error);
    if (auto error = runText(QStringLiteral("RELEASE SAVEPOINT record")))
        return undo(*error);
    return std::nullopt;
}

// Applies a batch in one transaction and answers for each record. A record that is refused is
// undone alone and its error listed beside the others' results; a missing zone, a lost connection
// or a failed commit gives one error for the whole batch.
CloudResult<CloudModifyResult> PostgresWorker::modifyRecordsOnce(const QString& zone, const QList<CloudRecordSave>& saves,
                                                             const QStringList& deletions)
{
    if (auto error = ensureOpen())
        return *error;
    if (auto error = runText(QStringLiteral("BEGIN")))
        return *error;
    auto fail = [this](CloudError error) -> CloudResult<CloudModifyResult> {
        rollback();
        return error;
    };
    // Every change of a zone happens under its row's lock, so change numbers commit in their order
    // and a fetch never passes a change that is still to commit.
    QSqlQuery& zoneRow = prepared(QStringLiteral(
        "SELECT z.last_change, z.used_bytes, m.quota_bytes, m.max_asset_bytes FROM zones z CROSS JOIN meta m "
        "WHERE z.zone_name = ? FOR UPDATE OF z"));
    if (auto error = run(zoneRow, {zone}))
        return fail(*error);
    if (!zoneRow.next()) {
        zoneRow.finish();
        return fail(CloudError::zoneMissing(zone));
    }
    const qint64 startChange = zoneRow.value(0).toLongLong();
    qint64 change = startChange;
    qint64 used = zoneRow.value(1).toLongLong();
    // Stays empty when the database holds null, and saveOne then checks no quota.
    std::optional<qint64> quota;
    if (!zoneRow.value(2).isNull())
        quota = zoneRow.value(2).toLongLong();
    const qint64 maxAsset = zoneRow.value(3).toLongLong();
    zoneRow.finish();

    CloudModifyResult result;
    for (const CloudRecordSave& save : saves) {
        QHash<QString, Date> storedDates;
        auto error = saveOne(zone, save, change, used, quota, maxAsset, storedDates);
        // The connection was dropped, and the transaction with the records saved so far went with
        // it, so one error replaces results that were never committed. `error` is set here,
        // because m_open turns false only after a failed statement.
        if (!m_open)
            return *error;
        result.saves.append({save.name, error, std::move(storedDates)});
    }
    for (const QString& name : deletions) {
        auto error = deleteOne(zone, name, change, used);
        if (!m_open)
            return *error;
        result.deletions.append({name, error, {}});
    }
    // When no record was changed, the zone's counters stay as they are and no device is notified.
    if (change != startChange) {
        // The notification is delivered when the transaction commits.
        QSqlQuery& update = prepared(QStringLiteral(
            "WITH advanced AS (UPDATE zones SET last_change = ?, used_bytes = ? WHERE zone_name = ? RETURNING zone_name) "
            "SELECT pg_notify(?, ?) FROM advanced"));
        // The payload is the zone, a line break and this device's ID, the form onNotification
        // takes apart. Taking the notification from the updated row joins both in one statement.
        if (auto error = run(update, {change, used, zone, kChannel, zone + QLatin1Char('\n') + m_settings.deviceID}))
            return fail(*error);
        update.finish();
    }
    if (auto error = runText(QStringLiteral("COMMIT")))
        return *error;
    return result;
}

// ---- change notifications ----

void PostgresWorker::startListening()
{
    if (m_listening)
        return;
    m_listening = true;
    m_reconnectDelayMs = m_settings.reconnectFirstDelayMs;
    // Created but not started: listenAttempt starts it once the connection listens, so no probe
    // runs before that. Its ticks need an event loop in the worker's thread.
    m_health = new QTimer(this);
    m_health->setInterval(m_settings.healthIntervalMs);
    connect(m_health, &QTimer::timeout, this, &PostgresWorker::checkListener);
    listenAttempt();
}

void PostgresWorker::listenAttempt()
{
    // A retry waiting on its timer can come due after shutdown has ended the listening; it stops
    // here.
    if (!m_listening)
        return;
    if (const auto error = openConnection(m_listenName, QStringLiteral("sondrel-listen"))) {
        if (error->code == CloudError::notAuthenticated) {
            // A refused login is not tried again unasked: the next start of listening tries it.
            Q_EMIT listenFailed(error->description);
            // Makes the next start that succeeds announce the zones once, since changes may have
            // gone by meanwhile.
            m_listenerDown = true;
            m_listening = false;
            // With the timer gone and m_listening false, startListening can begin anew and make
            // another one.
            delete m_health;
            m_health = nullptr;
            return;
        }
        listenAttemptFailed(error->description);
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(m_listenName, false);
    QSqlDriver* driver = db.driver();
    // Connected before subscribing, so that the first notification already finds its handler.
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString& name, QSqlDriver::NotificationSource, const QVariant& payload) {
                onNotification(name, payload);
            });
    if (!driver->subscribeToNotification(kChannel)) {
        listenAttemptFailed(QStringLiteral("No se pudo escuchar los cambios del servidor: %1")
                                .arg(driver->lastError().text()));
        return;
    }
    // A success brings the waiting time back to its start, so the next outage is again retried
    // soon.
    m_reconnectDelayMs = m_settings.reconnectFirstDelayMs;
    m_health->start();
    if (m_listenerDown) {
        // Notifications are not kept for absent listeners: tell the client to look once.
        m_listenerDown = false;
        QSqlQuery zones(db);
        if (zones.exec(QStringLiteral("SELECT zone_name FROM zones ORDER BY zone_name")))
            while (zones.next())
                Q_EMIT remoteChange(zones.value(0).toString());
    }
}

void PostgresWorker::listenAttemptFailed(const QString& description)
{
    // The first failure since the listener was last up is told; the retries after it are not.
    if (!m_listenerDown)
        Q_EMIT listenFailed(description);
    // The next attempt then gets a new driver, and the handler is not connected a second time to
    // the old one.
    dropConnection(m_listenName);
    m_listenerDown = true;
    scheduleReconnect();
}

// A connection that only listens sends nothing by itself, so a dead link could go unnoticed for
// long. A small query at each interval brings it to light, and reconnecting starts from here.
void PostgresWorker::checkListener()
{
    if (!m_listening)
        return;
    QSqlQuery probe(QSqlDatabase::database(m_listenName, false));
    if (probe.exec(QStringLiteral("SELECT 1")))
        return;
    // Lets go of the connection before it is removed; Qt warns when a query still uses it.
    probe = QSqlQuery();
    // Stays stopped until listenAttempt succeeds. A tick in between would probe a missing
    // connection, fail and start a second chain of retries.
    m_health->stop();
    dropConnection(m_listenName);
    m_listenerDown = true;
    scheduleReconnect();
}

// Waits the current delay and doubles the next one up to the maximum. With settings of 1000 and
// 8000 the waits are 1000, 2000, 4000, 8000 and then 8000 again.
void PostgresWorker::scheduleReconnect()
{
    const int delay = m_reconnectDelayMs;
    m_reconnectDelayMs = std::min(m_reconnectDelayMs * 2, m_settings.reconnectMaxDelayMs);
    QTimer::singleShot(delay, this, &PostgresWorker::listenAttempt);
}

void PostgresWorker::onNotification(const QString& name, const QVariant& payload)
{
    if (name != kChannel)
        return;
    const QString text = payload.toString();
    // Splits at the last line break, so a zone name may contain one itself; a device ID may not. A
    // payload without a break is ignored.
    const qsizetype split = text.lastIndexOf(QLatin1Char('\n'));
    if (split < 0)
        return;
    // The server notifies this worker's listening connection of its own changes too; passing over
    // them spares the client a fetch of what it has just sent.
    if (text.mid(split + 1) == m_settings.deviceID)
        return;
    Q_EMIT remoteChange(text.left(split));
}

}  // namespace sondrel
