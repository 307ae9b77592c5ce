/*
 * Converts a record's fields to JSON text and back, wrapping each value in a small object whose
 * key names its type. The writer picks that key from the type held in the variant, and the reader
 * picks the type from the key, so an integer 5 and a double 5 stay distinct. Encoding is all or
 * nothing, while decoding drops single fields it cannot read and keeps the rest.
 */
#include "sync/CloudFieldJson.h"

#include "platform/Json.h"

#include <algorithm>
#include <utility>

namespace sondrel {

std::optional<QByteArray> CloudFieldJson::encode(const QHash<QString, CloudValue>& fields)
{
    QStringList keys = fields.keys();
    // QHash iterates in no fixed order; sorting makes equal fields give the same text.
    std::sort(keys.begin(), keys.end());
    QByteArray bytes;
    {
        json::Writer writer(&bytes);
        writer.startObject();
        for (const QString& key : keys) {
            writer.key(key);
            writer.startObject();
            std::visit(
                [&writer](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, QString>)
                        writer.field("s", v);
                    else if constexpr (std::is_same_v<T, qint64>)
                        writer.field("i", v);
                    else if constexpr (std::is_same_v<T, double>)
                        writer.field("d", v);
                    else if constexpr (std::is_same_v<T, Date>)
                        writer.field("t", v.seconds);
                    else if constexpr (std::is_same_v<T, QStringList>) {
                        writer.key("l").startArray();
                        for (const QString& s : v)
                            writer.value(s);
                        writer.endArray();
                    } else {
                        // What remains of the variant is the asset. Its local file name is not
                        // written, so a decoded asset has none. A new alternative in CloudValue
                        // needs its own branch above this one.
                        writer.field("a", QString::fromLatin1(v.sha256.toHex()));
                        writer.field("n", v.size);
                    }
                },
                fields.value(key));
            writer.endObject();
        }
        writer.endObject();
        if (!writer.ok())
            return std::nullopt;
    }
    return bytes;
}

std::optional<QHash<QString, CloudValue>> CloudFieldJson::decode(const QByteArray& text)
{
    json::Document document;
    if (!json::parse(text, document) || !document.IsObject())
        return std::nullopt;
    QHash<QString, CloudValue> fields;
    for (const auto& member : std::as_const(document).GetObject()) {
        const QString key = QString::fromUtf8(member.name.GetString(), member.name.GetStringLength());
        const json::Value& v = member.value;
        // One malformed entry is skipped without failing the whole record.
        if (!v.IsObject())
            continue;
        const json::ObjectReader reader(v);
        // The first key found decides the type, in the order s, i, d, t, l, a. If its value then
        // fails to decode, the later keys are not tried and the field is left out.
        if (const json::Value* s = reader.find("s")) {
            QString value;
            if (json::decode(*s, value))
                fields.insert(key, value);
        } else if (const json::Value* i = reader.find("i")) {
            qint64 value = 0;
            // Only whole numbers pass: 1999 is read, but 1999.0 parses as a double and the field
            // is left out.
            if (i->IsInt64() || i->IsUint64()) {
                if (json::decode(*i, value))
                    fields.insert(key, value);
            }
        } else if (const json::Value* d = reader.find("d")) {
            double value = 0;
            if (json::decode(*d, value))
                fields.insert(key, value);
        } else if (const json::Value* t = reader.find("t")) {
            double value = 0;
            if (json::decode(*t, value))
                fields.insert(key, Date{value});
        } else if (const json::Value* l = reader.find("l")) {
            QStringList value;
            if (json::decode(*l, value))
                fields.insert(key, value);
        } else if (const json::Value* a = reader.find("a")) {
            QString hex;
            qint64 size = 0;
            const json::Value* n = reader.find("n");
            // An asset needs both its hash and its size; `n` is tested for presence before it is
            // dereferenced.
            if (json::decode(*a, hex) && n && json::decode(*n, size)) {
                CloudAsset asset;
                asset.sha256 = QByteArray::fromHex(hex.toLatin1());
                asset.size = size;
                fields.insert(key, asset);
            }
        }
    }
    return fields;
}

}  // namespace sondrel
