/*
 * Keeps zones of records in memory and numbers the changes in each zone, so that a reader can
 * resume from a token. A successful write gives its record the zone's next number and moves its
 * entry in byChange, which points at the record; fetchChanges walks that index in order, page by
 * page. Deleted records stay behind as markers so that later fetches can report them. Asset bytes
 * are held apart from the records, under their hash. Signals announce writes and the return from
 * offline, leaving it to the listeners to fetch.
 */
#include "sync/InMemoryCloudStore.h"

#include "sync/CloudAssetCache.h"
#include "sync/CloudChangeToken.h"

#include <algorithm>

namespace sondrel {

const InMemoryCloudStore::Zone* InMemoryCloudStore::zone(const QString& name) const
{
    auto it = m_zones.find(name);
    return it == m_zones.end() ? nullptr : &it->second;
}

const QByteArray* InMemoryCloudStore::assetBytes(const QByteArray& sha256) const
{
    auto it = m_assets.constFind(sha256);
    return it == m_assets.cend() ? nullptr : &*it;
}

// Records and change numbers stay as they are; tokens handed out earlier carry the old generation,
// so fetchChanges answers them with changeTokenExpired and the reader has to start over without
// one.
void InMemoryCloudStore::expireTokens(const QString& name)
{
    if (auto it = m_zones.find(name); it != m_zones.end())
        it->second.generation = QUuid::createUuid();
}

void InMemoryCloudStore::writeUnreadable(const QString& zoneName, const QString& name, const QString& type)
{
    auto zit = m_zones.find(zoneName);
    if (zit == m_zones.end())
        return;
    Zone& z = zit->second;
    auto entry = z.records.try_emplace(name).first;
    StoredRecord& record = entry->second;
    record.type = type;
    record.fields.clear();
    record.deleted = false;
    record.hasAsset = false;
    record.unreadable = true;
    // The old number must leave the index before it is overwritten, or the record would be listed
    // twice. With the record at 3 and lastChange at 7, entry 3 goes and the record is listed at 8.
    z.byChange.erase(record.changeNumber);
    record.changeNumber = ++z.lastChange;
    z.byChange.emplace(record.changeNumber, &*entry);
    Q_EMIT changed(zoneName, QString());
}

void InMemoryCloudStore::setOnline(bool online)
{
    if (online == m_online)
        return;
    m_online = online;
    if (!online)
        return;
    QStringList zones;
    for (const auto& [name, zone] : m_zones)
        zones.append(name);
    Q_EMIT cameBack(zones);
}

// An estimate used for the quota. A field "title" holding "Año" counts 5 for the key and 4 UTF-8
// bytes, so 9; a list of "a" and "bc" counts 2 + 3 besides its key, one extra per item.
qint64 InMemoryCloudStore::sizeOf(const QHash<QString, CloudValue>& fields)
{
    qint64 size = 0;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        size += it.key().size();
        std::visit(
            [&size](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>)
                    size += v.toUtf8().size();
                else if constexpr (std::is_same_v<T, QStringList>) {
                    for (const QString& s : v)
                        size += s.toUtf8().size() + 1;
                } else if constexpr (std::is_same_v<T, CloudAsset>)
                    size += std::max<qint64>(v.size, 0);
                else
                    size += 8;
            },
            *it);
    }
    return size;
}

// Walks the records of every zone on each call. An asset used by two records counts twice here,
// although m_assets holds its bytes once.
qint64 InMemoryCloudStore::usedBytes() const
{
    qint64 used = 0;
    for (const auto& [zoneName, z] : m_zones)
        for (const auto& [name, record] : z.records)
            if (!record.deleted)
                used += name.size() + sizeOf(record.fields);
    return used;
}

CloudResult<QString> InMemoryCloudStore::saveZone(const QString& name)
{
    // Saving an existing zone leaves its generation alone, so its tokens stay valid. A zone
    // deleted and saved again gets a new one, which expires them.
    if (!m_zones.contains(name)) {
        Zone z;
        z.generation = QUuid::createUuid();
        m_zones.emplace(name, std::move(z));
    }
    return name;
}

CloudResult<QString> InMemoryCloudStore::deleteZone(const QString& name)
{
    if (m_zones.erase(name) == 0)
        return CloudError::zoneMissing(name);
    return name;
}

CloudResult<QString> InMemoryCloudStore::saveSubscription(const QString& zoneName, const QString& subscriptionID)
{
    auto it = m_zones.find(zoneName);
    if (it == m_zones.end())
        return CloudError::zoneMissing(zoneName);
    it->second.subscriptions.insert(subscriptionID);
    return subscriptionID;
}

// A run of pages is pinned to the last change known when it began, so writes made meanwhile can't
// prolong it. With pageSize 2 and changes 1 to 5, the first page takes 1 and 2 and its token says
// after 2, up to 5. If record 3 is then saved again it becomes 6, drops out of this run and comes
// with the next one.
CloudResult<CloudZoneChanges> InMemoryCloudStore::fetchChanges(const QString& zoneName,
                                                               const std::optional<QByteArray>& tokenBytes,
                                                               QList<qsizetype>* withAssets) const
{
    const Zone* z = zone(zoneName);
    if (!z)
        return CloudError::zoneMissing(zoneName);
    CloudChangeToken position{z->generation, 0, 0};
    if (tokenBytes) {
        // A token that can't be decoded leaves the position at zero, which gives a full fetch
        // instead of an error.
        if (auto token = CloudChangeToken::decode(*tokenBytes)) {
            if (token->generation != z->generation)
                return CloudError::make(CloudError::changeTokenExpired,
                                        QStringLiteral("La marca de cambios ya no vale."));
            position = *token;
        }
    }
    const qint64 upTo = position.upTo != 0 ? position.upTo : z->lastChange;
    CloudZoneChanges changes;
    const qsizetype page = std::max(pageSize, 1);
    changes.records.reserve(std::min<qsizetype>(page, qsizetype(z->byChange.size())));
    qsizetype taken = 0;
    qint64 lastTaken = position.after;
    bool more = false;
    for (auto it = z->byChange.upper_bound(position.after); it != z->byChange.end() && it->first <= upTo; ++it) {
        // Tested before taking an entry, so a page that is exactly full announces more only if
        // another change really lies within upTo.
        if (taken == page) {
            more = true;
            break;
        }
        const auto& [name, stored] = *it->second;
        if (stored.deleted) {
            changes.deletions.append({name, stored.type});
        } else if (stored.unreadable) {
            changes.failedRecords.append(
                {name, CloudError::make(CloudError::internalError, QStringLiteral("Registro ilegible en el servidor."))});
        } else {
            if (withAssets && stored.hasAsset)
                withAssets->append(changes.records.size());
            changes.records.append(CloudRecord{stored.type, name, stored.fields});
        }
        lastTaken = it->first;
        ++taken;
    }
    if (more) {
        changes.moreComing = true;
        changes.token = CloudChangeToken{z->generation, lastTaken, upTo}.encode();
    } else {
        // The run is complete, so the next fetch starts after upTo; the zero means no pinned end,
        // and that fetch takes lastChange as its own.
        changes.token = CloudChangeToken{z->generation, upTo, 0}.encode();
    }
    return changes;
}

// Merges the changes into the record's present fields: a field without a value is removed, one not
// mentioned is kept. Whatever can fail comes before the first write to m_assets or the zone, so a
// refused save leaves nothing behind.
std::optional<CloudError> InMemoryCloudStore::applySave(Zone& z, const CloudRecordSave& save)
{
    if (save.type.isEmpty() || save.name.isEmpty())
        return CloudError::make(CloudError::invalidArguments, QStringLiteral("Registro sin tipo o sin nombre."));
    auto existing = z.records.find(save.name);
    if (existing != z.records.end() && !existing->second.deleted && existing->second.type != save.type)
        return CloudError::make(CloudError::invalidArguments,
                                QStringLiteral("El registro «%1» ya existe con otro tipo.").arg(save.name));
    QHash<QString, CloudValue> fields;
    if (existing != z.records.end() && !existing->second.deleted && !existing->second.unreadable)
        fields = existing->second.fields;
    QHash<QByteArray, QByteArray> newAssets;
    bool hasAsset = false;
    for (auto it = save.changes.cbegin(); it != save.changes.cend(); ++it) {
        if (!it->has_value()) {
            fields.remove(it.key());
            continue;
        }
        CloudValue value = **it;
        if (auto* asset = std::get_if<CloudAsset>(&value)) {
            auto bytes = asset->readAll();
            if (!bytes)
                return CloudError::make(CloudError::invalidArguments,
                                        QStringLiteral("No se pudo leer el archivo «%1».").arg(asset->fileName));
            if (bytes->size() > maxAssetBytes)
                return CloudError::make(CloudError::limitExceeded,
                                        QStringLiteral("El archivo adjunto supera el tamaño máximo."));
            // The stored asset has a hash and size but no file name, since the sender's path means
            // nothing to other devices. A fetching database fills in its own.
            CloudAsset stored;
            stored.sha256 = CloudAssetCache::hashOf(*bytes);
            stored.size = bytes->size();
            newAssets.insert(stored.sha256, *bytes);
            value = stored;
        }
        fields.insert(it.key(), std::move(value));
    }
    // A negative quota means no limit. The record's old size is taken off first: with a quota of
    // 100, 90 used and a record growing from 30 to 45, the sum is 105 and the save is refused;
    // growing to 40 gives exactly 100 and passes.
    if (quotaBytes >= 0) {
        qint64 before = 0;
        if (existing != z.records.end() && !existing->second.deleted)
            before = save.name.size() + sizeOf(existing->second.fields);
        if (usedBytes() - before + save.name.size() + sizeOf(fields) > quotaBytes)
            return CloudError::make(CloudError::quotaExceeded, QStringLiteral("Se llenó el espacio de la nube."));
    }
    // Looks at the merged fields, not just the changes, so an asset kept from an earlier save
    // still counts.
    for (auto it = fields.cbegin(); it != fields.cend() && !hasAsset; ++it)
        hasAsset = std::holds_alternative<CloudAsset>(*it);
    for (auto it = newAssets.cbegin(); it != newAssets.cend(); ++it)
        m_assets.insert(it.key(), it.value());
    auto entry = z.records.try_emplace(save.name).first;
    StoredRecord& record = entry->second;
    record.type = save.type;
    record.fields = std::move(fields);
    record.deleted = false;
    record.hasAsset = hasAsset;
    record.unreadable = false;
    z.byChange.erase(record.changeNumber);
    record.changeNumber = ++z.lastChange;
    z.byChange.emplace(record.changeNumber, &*entry);
    return std::nullopt;
}

// Not a transaction: apart from a missing zone, each save and deletion succeeds or fails by
// itself, in the order given. Deletions run after the saves, so a name in both lists ends up
// deleted.
CloudResult<CloudModifyResult> InMemoryCloudStore::modifyRecords(const QString& zoneName,
                                                                 const QList<CloudRecordSave>& saves,
                                                                 const QStringList& deletions, const QString& writer,
                                                                 const QHash<QString, CloudError>& forcedFailures)
{
    auto zit = m_zones.find(zoneName);
    if (zit == m_zones.end())
        return CloudError::zoneMissing(zoneName);
    Zone& z = zit->second;
    const qint64 before = z.lastChange;
    CloudModifyResult result;
    for (const CloudRecordSave& save : saves) {
        std::optional<CloudError> error;
        if (auto forced = forcedFailures.constFind(save.name); forced != forcedFailures.cend())
            error = *forced;
        else
            error = applySave(z, save);
        QHash<QString, Date> storedDates;
        for (auto it = save.changes.cbegin(); !error && it != save.changes.cend(); ++it) {
            if (*it && std::holds_alternative<Date>(**it))
                storedDates.insert(it.key(), std::get<Date>(**it));
        }
        result.saves.append({save.name, error, std::move(storedDates)});
    }
    for (const QString& name : deletions) {
        std::optional<CloudError> error;
        auto existing = z.records.find(name);
        if (auto forced = forcedFailures.constFind(name); forced != forcedFailures.cend()) {
            error = *forced;
        } else if (existing == z.records.end() || existing->second.deleted) {
            error = CloudError::make(CloudError::unknownItem, QStringLiteral("El registro «%1» no existe.").arg(name));
        } else {
            // The entry is kept because byChange points at it and fetchChanges reports its type
            // along with the deletion. A later save of the same name reuses it, even with another
            // type.
            existing->second.deleted = true;
            existing->second.unreadable = false;
            existing->second.fields.clear();
            existing->second.hasAsset = false;
            z.byChange.erase(existing->second.changeNumber);
            existing->second.changeNumber = ++z.lastChange;
            z.byChange.emplace(existing->second.changeNumber, &*existing);
        }
        result.deletions.append({name, error, {}});
    }
    // One signal covers the whole call, and none is sent if nothing was changed.
    if (z.lastChange != before)
        Q_EMIT changed(zoneName, writer);
    return result;
}

}  // namespace sondrel
