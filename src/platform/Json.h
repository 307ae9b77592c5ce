#pragma once

// JSON helpers over RapidJSON: strict readers and a streaming writer.
//
// Value forms shared by every file of the library:
//   dates  — a number: seconds since 2001-01-01 UTC (Date)
//   bytes  — padded standard Base64 text
//   UUIDs  — the 36-character hyphenated text, written upper case, read in either case
//   a non-finite number cannot be written: the writer fails.

#include "platform/Date.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace sondrel::json {

using Value = rapidjson::Value;
using Document = rapidjson::Document;

// Nesting deeper than this makes a text unreadable; every file of ours needs a handful of levels. Texts are
// parsed without recursion, so no input can exhaust the stack.
constexpr int kMaxDepth = 256;

// Parses with full double precision; NaN/Infinity literals, trailing garbage and nesting past kMaxDepth are errors.
bool parse(const QByteArray& bytes, Document& document);
// The same with nesting refused past `maxDepth` (at most kMaxDepth) and, with `validateEncoding`, text that is not
// UTF-8 refused.
bool parse(QByteArrayView bytes, Document& document, int maxDepth, bool validateEncoding);
// Parses the one JSON value that starts at `text` (which must be '\0'-terminated) and stops right after it.
// Gives the number of bytes read, or nothing on an error.
std::optional<size_t> parseValueAt(const char* text, Document& document);

// UUID text helpers: only the 36-character hyphenated form reads.
QUuid parseUuid(QStringView text);
QString uuidString(const QUuid& uuid);  // upper case, no braces

// How dates are written and read. Library files use seconds since 2001 as a number; a file may set
// ISO-8601 text instead for everything encoded or decoded on this thread while a DateFormScope lives.
enum class DateForm { secondsSince2001, iso8601 };
DateForm currentDateForm();
class DateFormScope {
public:
    explicit DateFormScope(DateForm form);
    ~DateFormScope();
    DateFormScope(const DateFormScope&) = delete;
    DateFormScope& operator=(const DateFormScope&) = delete;

private:
    DateForm m_previous;
};

// ISO-8601 internet date-time with whole seconds: "YYYY-MM-DDTHH:MM:SS" then "Z" or "+HH:MM"/"-HH:MM".
// Anything else (fractions, a missing zone, lower-case separators, out-of-range fields) gives nothing.
std::optional<Date> parseIsoDate(std::string_view text);
// UTC with "Z", sub-second parts dropped (rounded down); nothing outside the years 0000-9999.
std::optional<QByteArray> isoDateString(Date date);

// Writes the padded standard Base64 form of `bytes` to `out` (room for 4 per 3 bytes, rounded up);
// returns the number of characters written.
qsizetype encodeBase64(QByteArrayView bytes, char* out);
// Padded standard Base64; any other character or a missing pad fails.
std::optional<QByteArray> decodeBase64(QByteArrayView text);
// The size of the bytes a padded Base64 text stands for, or -1 when its length cannot be one.
qsizetype decodedBase64Size(QByteArrayView text);

// ---- decoding single values: false when the JSON value has another type ----
bool decode(const Value& v, QString& out);
bool decode(const Value& v, bool& out);
bool decode(const Value& v, qint64& out);  // a whole number (an integral double is accepted)
bool decode(const Value& v, int& out);
bool decode(const Value& v, double& out);
bool decode(const Value& v, float& out);
bool decode(const Value& v, Date& out);  // in the current DateForm
bool decode(const Value& v, QUuid& out);
bool decode(const Value& v, QByteArray& out);  // Base64

// Decodes a JSON array of records with `decodeOne(const Value&, T&) -> bool`; one bad element fails the whole list.
template <typename T, typename F>
bool decodeArray(const Value& v, std::vector<T>& out, F decodeOne)
{
    if (!v.IsArray())
        return false;
    std::vector<T> items;
    items.reserve(v.Size());
    for (const auto& element : v.GetArray()) {
        T item{};
        if (!decodeOne(element, item))
            return false;
        items.push_back(std::move(item));
    }
    out = std::move(items);
    return true;
}

template <typename T>
bool decode(const Value& v, std::vector<T>& out)
{
    return decodeArray(v, out, [](const Value& element, T& item) { return decode(element, item); });
}

template <typename T>
bool decode(const Value& v, QList<T>& out)
{
    std::vector<T> items;
    if (!decode(v, items))
        return false;
    out = QList<T>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    return true;
}

// Reads the fields of one JSON object. The first failure sticks: ok() turns false and stays false.
//   required  — must be present with the right type
//   tolerated — missing, null or of another type gives the fallback
//   optional  — missing or null gives nothing; another type fails
class ObjectReader {
public:
    explicit ObjectReader(const Value& v) : m_object(v.IsObject() ? &v : nullptr), m_ok(m_object != nullptr) {}

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    const Value* find(const char* key) const;  // present (null included), or nullptr

    template <typename T>
    ObjectReader& required(const char* key, T& out)
    {
        const Value* v = find(key);
        if (!v || !decode(*v, out))
            m_ok = false;
        return *this;
    }

    template <typename T, typename U>
    ObjectReader& tolerated(const char* key, T& out, U&& fallback)
    {
        const Value* v = find(key);
        if (!v || !decode(*v, out))
            out = std::forward<U>(fallback);
        return *this;
    }

    template <typename T>
    ObjectReader& optional(const char* key, std::optional<T>& out)
    {
        out.reset();
        const Value* v = find(key);
        if (!v || v->IsNull())
            return *this;
        T value{};
        if (decode(*v, value))
            out = std::move(value);
        else
            m_ok = false;
        return *this;
    }

private:
    const Value* m_object;
    bool m_ok;
};

// ---- encoding ----

// Output stream for RapidJSON: into a QByteArray, or buffered into a QIODevice.
class OutputStream {
public:
    using Ch = char;
    explicit OutputStream(QByteArray* target) : m_bytes(target) {}
    explicit OutputStream(QIODevice* device) : m_device(device) { m_buffer.reserve(kBufferSize); }
    ~OutputStream() { Flush(); }

    void Put(char c)
    {
        if (m_bytes) {
            m_bytes->append(c);
            return;
        }
        m_buffer.append(c);
        if (m_buffer.size() >= kBufferSize)
            Flush();
    }
    // Appends a run of bytes at once (large runs go straight to the device).
    void write(const char* data, qsizetype size);
    void Flush();
    bool failed() const { return m_failed; }

private:
    static constexpr qsizetype kBufferSize = 1 << 16;
    QByteArray* m_bytes = nullptr;
    QIODevice* m_device = nullptr;
    QByteArray m_buffer;
    bool m_failed = false;
};

// A compact JSON writer. ok() is false after a non-finite number, a failed device write or bytes that could not be
// read back (unreadableBytes()).
class Writer {
public:
    explicit Writer(QByteArray* target);
    explicit Writer(QIODevice* device);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool ok() const;
    // Whether a byte string held in a spill file could not be read back as it was stored: nothing more was written.
    bool unreadableBytes() const { return m_unreadable; }
    void flush();

    Writer& startObject();
    Writer& endObject();
    Writer& startArray();
    Writer& endArray();
    Writer& key(const char* name);  // a name of the file's own form
    Writer& key(const QString& name);  // any text, U+0000 included

    Writer& null();
    Writer& value(const QString& text);
    Writer& value(const char* text);
    Writer& value(bool flag);
    Writer& value(qint64 number);
    Writer& value(int number) { return value(qint64(number)); }
    Writer& value(double number);
    Writer& value(float number);  // shortest text that reads back as the same float
    Writer& value(Date date);  // in the current DateForm; an unwritable date fails the writer
    Writer& value(const QUuid& uuid);
    Writer& value(const QByteArray& bytes);  // Base64
    Writer& raw(const QByteArray& fragment);  // an already encoded JSON value

    template <typename T>
    Writer& value(const std::vector<T>& items)
    {
        startArray();
        for (const auto& item : items)
            value(item);
        return endArray();
    }
    template <typename T>
    Writer& value(const QList<T>& items)
    {
        startArray();
        for (const auto& item : items)
            value(item);
        return endArray();
    }

    template <typename T>
    Writer& field(const char* name, const T& v)
    {
        key(name);
        return value(v);
    }
    // Writes the field only when present.
    template <typename T>
    Writer& field(const char* name, const std::optional<T>& v)
    {
        if (v)
            field(name, *v);
        return *this;
    }

private:
    std::unique_ptr<OutputStream> m_stream;
    std::unique_ptr<rapidjson::Writer<OutputStream>> m_writer;
    bool m_valid = true;
    bool m_unreadable = false;
};

// ---- whole files that hold one JSON array of records ----

// Parses `bytes` and decodes the array with `decodeOne(const Value&, T&) -> bool`; nothing when any element fails.
template <typename T, typename Decode>
std::optional<QList<T>> decodeList(const QByteArray& bytes, Decode decodeOne)
{
    Document document;
    std::vector<T> items;
    if (!parse(bytes, document) || !decodeArray(document, items, decodeOne))
        return std::nullopt;
    return QList<T>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

// A list file read record by record: the records that decode, and how many elements did not.
template <typename T>
struct PartialList {
    QList<T> items;
    qsizetype dropped = 0;
};

// Parses `bytes` as a JSON array and decodes each element with `decodeOne`; an element that does not decode is
// left out and counted. Nothing when the bytes are not a JSON array.
template <typename T, typename Decode>
std::optional<PartialList<T>> decodeListKeepingValid(const QByteArray& bytes, Decode decodeOne)
{
    Document document;
    if (!parse(bytes, document) || !document.IsArray())
        return std::nullopt;
    PartialList<T> list;
    list.items.reserve(qsizetype(document.Size()));
    for (const auto& element : document.GetArray()) {
        T item{};
        if (decodeOne(element, item))
            list.items.append(std::move(item));
        else
            ++list.dropped;
    }
    return list;
}

// A JSON array of records written by `writeOne(Writer&, const T&)`; nothing when a number cannot be encoded.
template <typename T, typename Write>
std::optional<QByteArray> encodeList(const QList<T>& items, Write writeOne)
{
    QByteArray bytes;
    {
        Writer writer(&bytes);
        writer.startArray();
        for (const T& item : items)
            writeOne(writer, item);
        writer.endArray();
        if (!writer.ok())
            return std::nullopt;
    }
    return bytes;
}

}  // namespace sondrel::json
