#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace sondrel {

// A file asset of a record. When saving, `fileName` is the local file whose bytes are uploaded.
// In a fetched record, `fileName` is a private local file holding the bytes, and `sha256`/`size`
// identify the stored content.
struct CloudAsset {
    QString fileName;
    QByteArray sha256;  // raw 32 bytes; empty until stored
    qint64 size = -1;

    static CloudAsset fromFile(QString path)
    {
        CloudAsset asset;
        asset.fileName = std::move(path);
        return asset;
    }
    // The local file's bytes read whole; nothing when there is no file or it cannot be read.
    std::optional<QByteArray> readAll() const;
    bool operator==(const CloudAsset&) const = default;
};

// One field value: text, 64-bit integer, double, date, list of texts or file asset.
using CloudValue = std::variant<QString, qint64, double, Date, QStringList, CloudAsset>;

// A record as fetched: type, name in the zone and its fields.
struct CloudRecord {
    QString type;
    QString name;
    QHash<QString, CloudValue> fields;

    bool has(const QString& key) const { return fields.contains(key); }
    // Typed reads: a field that is missing or holds another type gives nothing.
    std::optional<QString> text(const QString& key) const { return get<QString>(key); }
    std::optional<qint64> integer(const QString& key) const { return get<qint64>(key); }
    std::optional<double> number(const QString& key) const { return get<double>(key); }
    std::optional<Date> date(const QString& key) const { return get<Date>(key); }
    std::optional<QStringList> texts(const QString& key) const { return get<QStringList>(key); }
    std::optional<CloudAsset> asset(const QString& key) const { return get<CloudAsset>(key); }
    // The text in place, without a copy: valid while the record is neither changed nor gone.
    const QString* textIn(const QString& key) const
    {
        auto it = fields.constFind(key);
        return it == fields.cend() ? nullptr : std::get_if<QString>(&*it);
    }

    bool operator==(const CloudRecord&) const = default;

private:
    template <typename T>
    std::optional<T> get(const QString& key) const
    {
        auto it = fields.constFind(key);
        if (it == fields.cend())
            return std::nullopt;
        if (const T* v = std::get_if<T>(&*it))
            return *v;
        return std::nullopt;
    }
};

// A save with the changed-keys policy: only the keys listed are written. A key set to a value replaces
// the server's value; a key cleared (no value) deletes that field; keys not listed keep the server's value.
struct CloudRecordSave {
    QString type;
    QString name;
    QHash<QString, std::optional<CloudValue>> changes;

    CloudRecordSave() = default;
    CloudRecordSave(QString recordType, QString recordName) : type(std::move(recordType)), name(std::move(recordName)) {}

    CloudRecordSave& set(const QString& key, CloudValue value)
    {
        changes.insert(key, std::move(value));
        return *this;
    }
    CloudRecordSave& clear(const QString& key)
    {
        changes.insert(key, std::nullopt);
        return *this;
    }
    // Sets the value when present, clears the field otherwise.
    template <typename T>
    CloudRecordSave& setOrClear(const QString& key, const std::optional<T>& value)
    {
        if (value)
            return set(key, CloudValue(*value));
        return clear(key);
    }
};

}  // namespace sondrel
