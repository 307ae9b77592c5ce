/*
 * Turns a SyncState into one JSON object and back. Encoding picks a writeValue overload by the
 * field's type, and maps recurse into the overload for their values. Decoding mirrors this with
 * readValue overloads driven by Reader, which gathers failures in one flag that is looked at once,
 * after the last field. The key texts are spelled out separately in encode and decode, so a new or
 * renamed field needs the same key in both, or it is lost on the next load.
 */
#include "sync/SyncState.h"

#include "platform/Json.h"

#include <QUuid>

namespace sondrel {

namespace {

using json::Value;

// ---- writing ----

void writeValue(json::Writer& w, qint64 v) { w.value(v); }
void writeValue(json::Writer& w, Date v) { w.value(v); }
void writeValue(json::Writer& w, const QString& v) { w.value(v); }
void writeValue(json::Writer& w, const QStringList& v)
{
    w.startArray();
    for (const QString& s : v)
        w.value(s);
    w.endArray();
}
void writeValue(json::Writer& w, const DeviceRec& v)
{
    w.startObject().field("name", v.name).field("total", v.total).field("updated", v.updated).endObject();
}
void writeValue(json::Writer& w, const PlaylistRemote& v)
{
    w.startObject().field("name", v.name).field("count", v.count).endObject();
}
// A map becomes an object with one member per entry; a map of maps calls this template again,
// giving for example {"a":{"b":3}}. QHash has no fixed order, so equal states may encode to
// different bytes: compare states, not files.
template <typename T>
void writeValue(json::Writer& w, const QHash<QString, T>& map)
{
    w.startObject();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        w.key(it.key());
        writeValue(w, it.value());
    }
    w.endObject();
}
template <typename T>
void writeField(json::Writer& w, const char* name, const T& v)
{
    w.key(name);
    writeValue(w, v);
}

// ---- reading: false for a value of another type ----

bool readValue(const Value& v, qint64& out) { return v.IsInt64() && (out = v.GetInt64(), true); }
bool readValue(const Value& v, bool& out) { return v.IsBool() && (out = v.GetBool(), true); }
bool readValue(const Value& v, Date& out) { return json::decode(v, out); }
bool readValue(const Value& v, QString& out) { return v.IsString() && json::decode(v, out); }
bool readValue(const Value& v, QStringList& out)
{
    if (!v.IsArray())
        return false;
    out.clear();
    out.reserve(v.Size());
    for (const Value& e : v.GetArray()) {
        QString s;
        // One element that is not a string fails the whole list. The elements already appended
        // stay in `out`, so a caller must not use it after false.
        if (!readValue(e, s))
            return false;
        out.append(std::move(s));
    }
    return true;
}
bool readValue(const Value& v, DeviceRec& out)
{
    json::ObjectReader r(v);
    r.required("name", out.name).required("updated", out.updated);
    // The total goes through the qint64 overload: a missing total, or one that is no 64-bit
    // integer, fails the record instead of reading as 0. The count of a PlaylistRemote is treated
    // alike.
    const Value* total = r.find("total");
    return r.ok() && total && readValue(*total, out.total);
}
bool readValue(const Value& v, PlaylistRemote& out)
{
    json::ObjectReader r(v);
    r.required("name", out.name);
    const Value* count = r.find("count");
    return r.ok() && count && readValue(*count, out.count);
}
template <typename T>
bool readValue(const Value& v, QHash<QString, T>& out)
{
    if (!v.IsObject())
        return false;
    out.clear();
    out.reserve(v.MemberCount());
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
        // A new value for each member, so that nothing of the previous entry carries over into the
        // next.
        T value{};
        if (!readValue(it->value, value))
            return false;
        // The name is taken with its length, so a zero character inside it does not cut it short.
        // When a key occurs twice, insert replaces and the later member wins.
        out.insert(QString::fromUtf8(it->name.GetString(), it->name.GetStringLength()), std::move(value));
    }
    return true;
}

// Reads members of one object in a chain of calls. A failure clears m_ok for good but does not
// stop the chain, so the values count only if ok() is true at the end. It keeps a reference: the
// object must outlive the reader.
class Reader {
public:
    explicit Reader(const Value& object) : m_object(object) {}
    template <typename T>
    Reader& required(const char* key, T& out)
    {
        auto it = m_object.FindMember(key);
        if (it == m_object.MemberEnd() || !readValue(it->value, out))
            m_ok = false;
        return *this;
    }
    // A map whose key is missing reads as empty; one of another type fails.
    template <typename T>
    Reader& map(const char* key, T& out)
    {
        auto it = m_object.FindMember(key);
        // Only a missing key leaves the map as it was, which is empty in a new state. An explicit
        // null is a value of another type and fails.
        if (it != m_object.MemberEnd() && !readValue(it->value, out))
            m_ok = false;
        return *this;
    }
    template <typename T>
    Reader& optional(const char* key, std::optional<T>& out)
    {
        out.reset();
        auto it = m_object.FindMember(key);
        // Unlike in map(), null counts as absent here; a present value of the wrong type still
        // fails the whole read.
        if (it == m_object.MemberEnd() || it->value.IsNull())
            return *this;
        T value{};
        if (readValue(it->value, value))
            out = std::move(value);
        else
            m_ok = false;
        return *this;
    }
    bool ok() const { return m_ok; }

private:
    const Value& m_object;
    bool m_ok = true;
};

}  // namespace

// Only the identity is set; the other fields keep their defaults, pushedDeviceTotal its -1. Each
// call draws a new UUID, so two fresh states do not compare equal.
SyncState SyncState::fresh()
{
    SyncState state;
    state.deviceID = json::uuidString(QUuid::createUuid());
    return state;
}

std::optional<QByteArray> SyncState::encode() const
{
    QByteArray bytes;
    {
        // The writer holds the address of `bytes`; the inner block ends its life before the buffer
        // is returned.
        json::Writer w(&bytes);
        w.startObject();
        w.field("deviceID", deviceID);
        if (tokenData)
            w.field("tokenData", *tokenData);
        writeField(w, "baseline", baseline);
        writeField(w, "ignored", ignored);
        writeField(w, "plays", plays);
        writeField(w, "lastPlayed", lastPlayed);
        writeField(w, "pushedOwn", pushedOwn);
        writeField(w, "seenSig", seenSig);
        writeField(w, "pushedSig", pushedSig);
        writeField(w, "pushedArt", pushedArt);
        writeField(w, "modified", modified);
        writeField(w, "playlistSig", playlistSig);
        writeField(w, "smartSig", smartSig);
        writeField(w, "unresolved", unresolved);
        writeField(w, "remoteDevices", remoteDevices);
        w.field("pushedDeviceTotal", pushedDeviceTotal);
        w.field("lastDevicePush", lastDevicePush);
        w.field("nameOverride", nameOverride);
        w.field("pushedDeviceName", pushedDeviceName);
        w.field("renamePending", renamePending);
        w.field("lastSync", lastSync);
        writeField(w, "remoteTrackInfo", remoteTrackInfo);
        writeField(w, "remotePlaylistInfo", remotePlaylistInfo);
        w.endObject();
        // Checked once, after the last field: a value that failed anywhere gives no bytes at all,
        // so a partial object is not handed on.
        if (!w.ok())
            return std::nullopt;
    }
    return bytes;
}

std::optional<SyncState> SyncState::decode(const QByteArray& bytes)
{
    json::Document document;
    // The root must be an object before Reader sees it: RapidJSON's FindMember may only be called
    // on objects.
    if (!json::parse(bytes, document) || !document.IsObject())
        return std::nullopt;
    SyncState s;
    Reader r(document);
    std::optional<QString> token;
    r.required("deviceID", s.deviceID)
        .optional("tokenData", token)
        .map("baseline", s.baseline)
        .map("ignored", s.ignored)
        .map("plays", s.plays)
        .map("lastPlayed", s.lastPlayed)
        .map("pushedOwn", s.pushedOwn)
        .map("seenSig", s.seenSig)
        .map("pushedSig", s.pushedSig)
        .map("pushedArt", s.pushedArt)
        .map("modified", s.modified)
        .map("playlistSig", s.playlistSig)
        .map("smartSig", s.smartSig)
        .map("unresolved", s.unresolved)
        .map("remoteDevices", s.remoteDevices)
        .required("pushedDeviceTotal", s.pushedDeviceTotal)
        .optional("lastDevicePush", s.lastDevicePush)
        .optional("nameOverride", s.nameOverride)
        .optional("pushedDeviceName", s.pushedDeviceName)
        .optional("renamePending", s.renamePending)
        .optional("lastSync", s.lastSync)
        .map("remoteTrackInfo", s.remoteTrackInfo)
        .map("remotePlaylistInfo", s.remotePlaylistInfo);
    if (!r.ok())
        return std::nullopt;
    if (token) {
        // The token is kept as Base64 text. toLatin1 can alter or shorten what it cannot map, so
        // the text must also be the same bytes in Latin-1 and UTF-8, which holds only for ASCII.
        // An "é" is one byte (E9) in the first and two (C3 A9) in the second, and the state is
        // refused.
        const auto data = json::decodeBase64(token->toLatin1());
        if (!data || token->toLatin1() != token->toUtf8())
            return std::nullopt;
        s.tokenData = *data;
    }
    return s;
}

}  // namespace sondrel
