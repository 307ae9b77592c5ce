#include "platform/Json.h"

#include <rapidjson/error/en.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace sondrel::json {

bool parse(const QByteArray& bytes, Document& document)
{
    document.Parse<rapidjson::kParseFullPrecisionFlag>(bytes.constData(), size_t(bytes.size()));
    return !document.HasParseError();
}

QUuid parseUuid(QStringView text)
{
    if (text.size() != 36)
        return {};
    for (int i = 0; i < 36; ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return {};
        } else if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7F) {
            return {};
        }
    }
    return QUuid::fromString(text);
}

QString uuidString(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QByteArray> decodeBase64(QByteArrayView text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

bool decode(const Value& v, QString& out)
{
    if (!v.IsString())
        return false;
    out = QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength()));
    return true;
}

bool decode(const Value& v, bool& out)
{
    if (!v.IsBool())
        return false;
    out = v.GetBool();
    return true;
}

bool decode(const Value& v, qint64& out)
{
    if (v.IsInt64()) {
        out = v.GetInt64();
        return true;
    }
    if (v.IsDouble()) {
        const double d = v.GetDouble();
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) {
            out = qint64(d);
            return true;
        }
    }
    return false;
}

bool decode(const Value& v, int& out)
{
    qint64 wide = 0;
    if (!decode(v, wide) || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    out = int(wide);
    return true;
}

bool decode(const Value& v, double& out)
{
    if (!v.IsNumber())
        return false;
    out = v.GetDouble();
    return true;
}

bool decode(const Value& v, float& out)
{
    double d = 0;
    if (!decode(v, d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        return false;
    out = float(d);
    return true;
}

bool decode(const Value& v, Date& out)
{
    return decode(v, out.seconds);
}

bool decode(const Value& v, QUuid& out)
{
    if (!v.IsString())
        return false;
    const QString text = QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength()));
    const QUuid uuid = parseUuid(text);
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return false;
    out = uuid;
    return true;
}

bool decode(const Value& v, QByteArray& out)
{
    if (!v.IsString())
        return false;
    auto bytes = decodeBase64(QByteArrayView(v.GetString(), qsizetype(v.GetStringLength())));
    if (!bytes)
        return false;
    out = std::move(*bytes);
    return true;
}

const Value* ObjectReader::find(const char* key) const
{
    if (!m_object)
        return nullptr;
    const auto it = m_object->FindMember(key);
    return it == m_object->MemberEnd() ? nullptr : &it->value;
}

void OutputStream::Flush()
{
    if (!m_device || m_buffer.isEmpty())
        return;
    if (m_device->write(m_buffer) != m_buffer.size())
        m_failed = true;
    m_buffer.clear();
}

Writer::Writer(QByteArray* target)
    : m_stream(std::make_unique<OutputStream>(target)),
      m_writer(std::make_unique<rapidjson::Writer<OutputStream>>(*m_stream))
{
}

Writer::Writer(QIODevice* device)
    : m_stream(std::make_unique<OutputStream>(device)),
      m_writer(std::make_unique<rapidjson::Writer<OutputStream>>(*m_stream))
{
}

Writer::~Writer()
{
    m_writer.reset();
    m_stream.reset();
}

bool Writer::ok() const { return m_valid && !m_stream->failed(); }

void Writer::flush() { m_stream->Flush(); }

Writer& Writer::startObject()
{
    m_writer->StartObject();
    return *this;
}

Writer& Writer::endObject()
{
    m_writer->EndObject();
    return *this;
}

Writer& Writer::startArray()
{
    m_writer->StartArray();
    return *this;
}

Writer& Writer::endArray()
{
    m_writer->EndArray();
    return *this;
}

Writer& Writer::key(const char* name)
{
    m_writer->Key(name);
    return *this;
}

Writer& Writer::null()
{
    m_writer->Null();
    return *this;
}

Writer& Writer::value(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    m_writer->String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    return *this;
}

Writer& Writer::value(const char* text)
{
    m_writer->String(text);
    return *this;
}

Writer& Writer::value(bool flag)
{
    m_writer->Bool(flag);
    return *this;
}

Writer& Writer::value(qint64 number)
{
    m_writer->Int64(number);
    return *this;
}

Writer& Writer::value(double number)
{
    if (!std::isfinite(number)) {
        m_valid = false;
        m_writer->Int(0);  // keeps the document well formed; the result is discarded anyway
        return *this;
    }
    m_writer->Double(number);
    return *this;
}

Writer& Writer::value(float number)
{
    if (!std::isfinite(number)) {
        m_valid = false;
        m_writer->Int(0);
        return *this;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    m_writer->RawValue(buffer, size_t(result.ptr - buffer), rapidjson::kNumberType);
    return *this;
}

Writer& Writer::value(Date date) { return value(date.seconds); }

Writer& Writer::value(const QUuid& uuid) { return value(uuidString(uuid)); }

Writer& Writer::value(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    m_writer->String(encoded.constData(), rapidjson::SizeType(encoded.size()));
    return *this;
}

Writer& Writer::raw(const QByteArray& fragment)
{
    m_writer->RawValue(fragment.constData(), size_t(fragment.size()), rapidjson::kObjectType);
    return *this;
}

}  // namespace sondrel::json
