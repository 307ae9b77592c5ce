/*
 * Reads and writes JSON on top of RapidJSON, with stricter rules for numbers, nesting, dates,
 * UUIDs and Base64. Parsing sends the reader's events through a depth-limiting handler into a
 * document, and the decode() overloads then turn its values into C++ types, returning false on a
 * mismatch. Writing goes the other way: Writer formats through RapidJSON into an OutputStream,
 * which appends to a byte array or buffers for a device. Errors while writing are remembered
 * rather than returned, so a caller asks ok() at the end. Both directions share a per-thread date
 * form, set through DateFormScope.
 */
#include "platform/Json.h"
#include "platform/JsonInPlace.h"
#include "platform/SpillFile.h"

#include <array>

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <locale.h>
#include <string>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace sondrel::json {

namespace {

// Hands the reader's events to the document, refusing nesting past kMaxDepth.
class DepthLimitedHandler {
public:
    // A caller can lower the limit but not raise it above kMaxDepth.
    DepthLimitedHandler(Document& document, int maxDepth) : m_document(document), m_maxDepth(std::min(maxDepth, kMaxDepth)) {}

    bool Null() { return m_document.Null(); }
    bool Bool(bool b) { return m_document.Bool(b); }
    bool Int(int i) { return m_document.Int(i); }
    bool Uint(unsigned i) { return m_document.Uint(i); }
    bool Int64(int64_t i) { return m_document.Int64(i); }
    bool Uint64(uint64_t i) { return m_document.Uint64(i); }
    bool Double(double d) { return m_document.Double(d); }
    // Numbers arrive as text: RapidJSON's own reading of a zero significand with an exponent is wrong ("0E52"
    // gives 7.7e25). Whole numbers that fit 64 bits keep their integer kind, as RapidJSON gives them.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        const char* const end = text + length;
        // Text without a point or exponent is a whole number. One too large for 64 bits fails
        // from_chars and falls through to the double below: 18446744073709551616 becomes about
        // 1.8e19.
        if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
            if (*text == '-') {
                int64_t value = 0;
                if (std::from_chars(text, end, value).ec == std::errc())
                    return value >= std::numeric_limits<int32_t>::min() ? m_document.Int(int(value)) : m_document.Int64(value);
            } else {
                uint64_t value = 0;
                if (std::from_chars(text, end, value).ec == std::errc())
                    return value <= std::numeric_limits<uint32_t>::max() ? m_document.Uint(unsigned(value))
                                                                          : m_document.Uint64(value);
            }
        }
        // Correctly rounded, "." as the decimal point whatever the process locale; too large a number is an error.
        static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
        // strtod_l needs a terminating zero, which the reader's text is not sure to have, hence
        // the copy.
        const std::string copy(text, length);
        const double value = strtod_l(copy.c_str(), nullptr, cLocale);
        return std::isfinite(value) && m_document.Double(value);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return m_document.String(text, length, copy); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_document.Key(text, length, copy); }
    // Returning false makes the reader stop with an error, so the count need not be put back after
    // a refusal.
    bool StartObject() { return ++m_depth <= m_maxDepth && m_document.StartObject(); }
    bool EndObject(rapidjson::SizeType count)
    {
        --m_depth;
        return m_document.EndObject(count);
    }
    bool StartArray() { return ++m_depth <= m_maxDepth && m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --m_depth;
        return m_document.EndArray(count);
    }

private:
    Document& m_document;
    const int m_maxDepth;
    int m_depth = 0;
};

// Parses from `stream` into `document` with the iterative parser (no recursion per level of nesting).
template <unsigned extraFlags, typename Stream>
bool parseStream(Stream& stream, Document& document, int maxDepth = kMaxDepth)
{
    // Numbers as strings is what routes every number to RawNumber() instead of the typed number
    // events.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | extraFlags;
    bool ok = false;
    auto generate = [&](Document& target) {
        DepthLimitedHandler handler(target, maxDepth);
        rapidjson::Reader reader;
        ok = !reader.Parse<flags>(stream, handler).IsError();
        return ok;
    };
    // Populate() takes the new root only when the generator returns true, so a failed parse leaves
    // the document's earlier value. It does not return the outcome itself, which is why `ok` is
    // captured.
    document.Populate(generate);
    return ok;
}

}  // namespace

bool parse(const QByteArray& bytes, Document& document)
{
    rapidjson::MemoryStream memory(bytes.constData(), size_t(bytes.size()));
    // This stream skips a UTF-8 byte order mark at the start, and the memory stream below it is
    // bounded by size, so the bytes need no terminating zero.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    return parseStream<rapidjson::kParseNoFlags>(stream, document);
}

bool parse(QByteArrayView bytes, Document& document, int maxDepth, bool validateEncoding)
{
    rapidjson::MemoryStream memory(bytes.data(), size_t(bytes.size()));
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    if (validateEncoding)
        return parseStream<rapidjson::kParseValidateEncodingFlag>(stream, document, maxDepth);
    return parseStream<rapidjson::kParseNoFlags>(stream, document, maxDepth);
}

// Parses one value and returns how many characters it took, leaving whatever follows unread. The
// text must end with a zero, since the stream has no other bound.
std::optional<size_t> parseValueAt(const char* text, Document& document)
{
    rapidjson::StringStream stream(text);
    if (!parseStream<rapidjson::kParseStopWhenDoneFlag>(stream, document))
        return std::nullopt;
    return stream.Tell();
}

// Like parseValueAt(), but strings are unescaped inside `text` itself and the document points at
// them. The buffer is therefore changed, and must outlive the document's use.
std::optional<size_t> parseValueInPlaceAt(char* text, Document& document)
{
    rapidjson::InsituStringStream stream(text);
    if (!parseStream<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseInsituFlag>(stream, document))
        return std::nullopt;
    return stream.Tell();
}

// Finds where an object or array ends without parsing it. Brackets inside strings are skipped, so
// {"a":"]"} gives 9. Both bracket kinds share one counter and nothing else is checked: the length
// says where the value stops, not that it is valid JSON. Text that ends first gives nothing.
std::optional<size_t> compositeLengthAt(const char* text, const char* end)
{
    if (text >= end || (*text != '{' && *text != '['))
        return std::nullopt;
    const char* p = text;
    int depth = 0;
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            // To the closing quote: one not preceded by an odd run of backslashes.
            while (true) {
                const auto* quote = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
                if (!quote)
                    return std::nullopt;
                const char* run = quote;
                while (run > p && run[-1] == '\\')
                    --run;
                p = quote + 1;
                // An even run of backslashes, zero included, is made of escaped backslashes, so
                // the quote closes the string. After an odd run the quote itself is escaped, and
                // the search goes on behind it.
                if ((quote - run) % 2 == 0)
                    break;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                return size_t(p - text);
        }
    }
    return std::nullopt;
}

QUuid parseUuid(QStringView text)
{
    // Accepts just the 36-character form with hyphens, in either case. The shape is checked here
    // because QUuid::fromString() also takes other forms, such as one in braces. A null result
    // stands for failure, but the all-zero UUID gives it too.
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

QString uuidString(const QUuid& uuid)
{
    // Written straight in upper case: every sync pass names each track by this text.
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    QString text(36, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    // Writes the lowest `digits` hex digits of the value, highest first. The five groups have 8,
    // 4, 4, 4 and 12 digits, which with four hyphens fill the 36 characters exactly.
    const auto put = [&out](quint64 value, int digits) {
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            *out++ = kHex[(value >> shift) & 0xF];
    };
    put(uuid.data1, 8);
    *out++ = u'-';
    put(uuid.data2, 4);
    *out++ = u'-';
    put(uuid.data3, 4);
    *out++ = u'-';
    // The fourth group is the first two bytes of data4, and the last group is the other six.
    put(quint64(uuid.data4[0]) << 8 | uuid.data4[1], 4);
    *out++ = u'-';
    quint64 node = 0;
    for (int i = 2; i < 8; ++i)
        node = node << 8 | uuid.data4[i];
    put(node, 12);
    return text;
}

namespace {
// Value of each standard Base64 character; -1 for every other byte ('=' included).
constexpr std::array<qint8, 256> kBase64Values = [] {
    std::array<qint8, 256> table{};
    // A negative mark lets a decoder test several characters at once: OR-ing their values is
    // negative if one of them is -1.
    table.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[size_t(static_cast<unsigned char>(alphabet[i]))] = qint8(i);
    return table;
}();
}  // namespace

namespace {
// Two Base64 characters for each 12-bit value.
constexpr std::array<std::array<char, 2>, 4096> kBase64Pairs = [] {
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<std::array<char, 2>, 4096> table{};
    // The upper 6 bits choose the first character and the lower 6 the second.
    for (int i = 0; i < 4096; ++i)
        table[size_t(i)] = {alphabet[i >> 6], alphabet[i & 63]};
    return table;
}();
}  // namespace

// Writes the padded text to `out` and returns its length. `out` must hold 4 characters for every 3
// bytes begun, and gets no terminating zero. Each group of three bytes is 24 bits, so two table
// lookups cover it: "Man" is 0x4D616E, whose halves 0x4D6 and 0x16E give "TW" and "Fu".
qsizetype encodeBase64(QByteArrayView bytes, char* out)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype whole = bytes.size() / 3;
    char* o = out;
    for (qsizetype g = 0; g < whole; ++g, in += 3, o += 4) {
        const quint32 v = quint32(in[0]) << 16 | quint32(in[1]) << 8 | quint32(in[2]);
        std::memcpy(o, kBase64Pairs[v >> 12].data(), 2);
        std::memcpy(o + 2, kBase64Pairs[v & 0xFFF].data(), 2);
    }
    const qsizetype rest = bytes.size() - whole * 3;
    if (rest > 0) {
        // The missing bytes count as zero bits. One byte left gives two characters and "==", two
        // bytes give three characters and "=".
        const quint32 v = quint32(in[0]) << 16 | (rest == 2 ? quint32(in[1]) << 8 : 0);
        std::memcpy(o, kBase64Pairs[v >> 12].data(), 2);
        o[2] = rest == 2 ? kBase64Pairs[v & 0xFFF][0] : '=';
        o[3] = '=';
        o += 4;
    }
    return o - out;
}

// Table-driven: artwork makes these texts large, and the library file is decoded at every launch.
std::optional<QByteArray> decodeBase64(QByteArrayView text)
{
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return std::nullopt;
    if (size == 0)
        return QByteArray();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // The size is a multiple of 4 and not zero here, so looking at the last two characters is
    // within bounds.
    const qsizetype padding = in[size - 1] == '=' ? (in[size - 2] == '=' ? 2 : 1) : 0;
    QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // A padded last group is left to the code after the loop. Since '=' has no value in the table,
    // padding anywhere else makes the text invalid.
    const qsizetype fullQuads = size / 4 - (padding ? 1 : 0);
    for (qsizetype q = 0; q < fullQuads; ++q, in += 4) {
        const int a = kBase64Values[in[0]], b = kBase64Values[in[1]], c = kBase64Values[in[2]], d = kBase64Values[in[3]];
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        *o++ = static_cast<unsigned char>(v >> 16);
        *o++ = static_cast<unsigned char>(v >> 8);
        *o++ = static_cast<unsigned char>(v);
    }
    if (padding) {
        const int a = kBase64Values[in[0]], b = kBase64Values[in[1]];
        const int c = padding == 1 ? kBase64Values[in[2]] : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        *o++ = static_cast<unsigned char>(v >> 16);
        // One '=' leaves two bytes in the last group, two leave one. Bits beyond the last whole
        // byte are dropped.
        if (padding == 1)
            *o++ = static_cast<unsigned char>(v >> 8);
    }
    return out;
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
    // A whole number written with a point or exponent arrives as a double, so 1e3 is accepted as
    // 1000 while 1.5 is refused.
    if (v.IsDouble()) {
        const double d = v.GetDouble();
        // The range is checked before the cast, which is undefined outside it. The lower bound is
        // -2^63, which fits; the upper is 2^63, which does not, hence "<".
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
    // Accepts integers as well as doubles; large ones are rounded to the nearest double.
    if (!v.IsNumber())
        return false;
    out = v.GetDouble();
    return true;
}

bool decode(const Value& v, float& out)
{
    double d = 0;
    // Checked before narrowing, because a double beyond the range of float has no defined
    // conversion.
    if (!decode(v, d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        return false;
    out = float(d);
    return true;
}

namespace {
// One per thread, so a scope on one thread does not change how another reads or writes dates.
thread_local DateForm t_dateForm = DateForm::secondsSince2001;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil algorithms).
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Counts years from March, so that a leap day is the last day of its year and month lengths
    // follow one formula. January and February belong to the year before. For 1970-01-01: year
    // 1969, era 4, year of era 369, day of year 306, day of era 135080; 4 * 146097 + 135080 -
    // 719468 is 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

struct Civil {
    qint64 year;
    unsigned month, day;
};

constexpr Civil civilFromDays(qint64 z)
{
    // Moves day zero to 0000-03-01, the start of a 400-year era of 146097 days. The subtraction in
    // the next line makes the division round down for earlier days too.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0: day of year 306 gives 10, which is January, and the year then
    // goes up by one.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {qint64(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr bool isLeapYear(qint64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(qint64 y, unsigned m)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1 to 12, as it indexes the table.
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Reads `count` ASCII digits at `pos`; -1 when any is not a digit.
int digitsAt(std::string_view text, size_t pos, size_t count)
{
    int value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}
}  // namespace

DateForm currentDateForm() { return t_dateForm; }

// The old form is saved before the new one is set and comes back when the scope ends, so scopes
// can be nested if they end in reverse order.
DateFormScope::DateFormScope(DateForm form) : m_previous(t_dateForm) { t_dateForm = form; }

DateFormScope::~DateFormScope() { t_dateForm = m_previous; }

std::optional<Date> parseIsoDate(std::string_view text)
{
    // 0123456789012345678
    // YYYY-MM-DDTHH:MM:SS then Z (20 characters) or ±HH:MM (25 characters)
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    // One of the two exact sizes is certain here, so the fixed positions, here and in digitsAt(),
    // stay inside the text.
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    // The -1 that digitsAt() gives for a non-digit fails these range tests as well. The month is
    // tested before daysInMonth() uses it.
    if (year < 0 || month < 1 || month > 12 || day < 1 || unsigned(day) > daysInMonth(year, unsigned(month)))
        return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z')
            return std::nullopt;
    } else {
        const char sign = text[19];
        if ((sign != '+' && sign != '-') || text[22] != ':')
            return std::nullopt;
        const int offsetHours = digitsAt(text, 20, 2), offsetMinutes = digitsAt(text, 23, 2);
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == '-' ? -1 : 1);
    }
    // The offset is how far local time is ahead of UTC, so it is subtracted: 02:00:00+02:00 is
    // midnight UTC.
    const qint64 unixSeconds =
        daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return Date::fromUnix(double(unixSeconds));
}

std::optional<QByteArray> isoDateString(Date date)
{
    // Fractions of a second are dropped towards the past, before 1970 too: -0.5 becomes -1, which
    // is 1969-12-31T23:59:59Z.
    const double unixSeconds = std::floor(date.toUnix());
    // Years 0000 to 9999 only, so the text keeps its four-digit form.
    constexpr double kFirst = double(daysFromCivil(0, 1, 1)) * 86400;
    constexpr double kEnd = double(daysFromCivil(10000, 1, 1)) * 86400;
    if (!std::isfinite(unixSeconds) || unixSeconds < kFirst || unixSeconds >= kEnd)
        return std::nullopt;
    const qint64 whole = qint64(unixSeconds);
    // Integer division rounds towards zero, so negative values are shifted first. For -1 this
    // gives day -1 and, below, second 86399 of that day.
    const qint64 days = whole >= 0 ? whole / 86400 : (whole - 86399) / 86400;
    const qint64 secondOfDay = whole - days * 86400;
    const Civil civil = civilFromDays(days);
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                                     static_cast<long long>(civil.year), civil.month, civil.day,
                                     static_cast<long long>(secondOfDay / 3600),
                                     static_cast<long long>(secondOfDay / 60 % 60),
                                     static_cast<long long>(secondOfDay % 60));
    return QByteArray(buffer, length);
}

bool decode(const Value& v, Date& out)
{
    // The thread's date form decides which kind is accepted: a plain number in one, an ISO 8601
    // string in the other. The wrong kind is refused, not guessed at.
    if (t_dateForm == DateForm::secondsSince2001)
        return decode(v, out.seconds);
    if (!v.IsString())
        return false;
    const auto date = parseIsoDate(std::string_view(v.GetString(), v.GetStringLength()));
    if (!date)
        return false;
    out = *date;
    return true;
}

bool decode(const Value& v, QUuid& out)
{
    if (!v.IsString())
        return false;
    const QString text = QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength()));
    const QUuid uuid = parseUuid(text);
    // parseUuid() returns null both for bad text and for the all-zero UUID, so that one text is
    // compared to tell them apart.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return false;
    out = uuid;
    return true;
}

bool decode(const Value& v, QByteArray& out)
{
    if (!v.IsString())
        return false;
    // `out` is touched only after the whole text has decoded.
    auto bytes = decodeBase64(QByteArrayView(v.GetString(), qsizetype(v.GetStringLength())));
    if (!bytes)
        return false;
    out = std::move(*bytes);
    return true;
}

const Value* ObjectReader::find(const char* key) const
{
    // A reader without an object acts like one that lacks the key.
    if (!m_object)
        return nullptr;
    const auto it = m_object->FindMember(key);
    return it == m_object->MemberEnd() ? nullptr : &it->value;
}

void OutputStream::write(const char* data, qsizetype size)
{
    if (m_bytes) {
        m_bytes->append(data, size);
        return;
    }
    if (m_buffer.size() + size <= kBufferSize) {
        m_buffer.append(data, size);
        return;
    }
    // What is buffered goes out first, so that a block written straight to the device keeps its
    // place in the order.
    Flush();
    if (size < kBufferSize) {
        m_buffer.append(data, size);
        return;
    }
    if (m_device->write(data, size) != size)
        m_failed = true;
}

void OutputStream::Flush()
{
    if (!m_device || m_buffer.isEmpty())
        return;
    // A short write counts as a failure. The buffer is emptied even so: the output is already
    // lost, and m_failed keeps that for Writer::ok().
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
    // The RapidJSON writer refers to the stream, so it goes first.
    m_writer.reset();
    m_stream.reset();
}

// Device errors show up when buffered bytes are written, so call flush() before relying on this.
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

Writer& Writer::key(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    // The length is passed along, so a name with a zero character in it is written whole.
    m_writer->Key(utf8.constData(), rapidjson::SizeType(utf8.size()));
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
    // RapidJSON writes no number for NaN or infinity, which would leave a key without a value.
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
    // Gives the shortest text that reads back as the same float: 0.1f is written as 0.1, where
    // going through double would give 0.10000000149011612.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    m_writer->RawValue(buffer, size_t(result.ptr - buffer), rapidjson::kNumberType);
    return *this;
}

Writer& Writer::value(Date date)
{
    if (t_dateForm == DateForm::secondsSince2001)
        return value(date.seconds);
    const auto text = isoDateString(date);
    // A date outside the years 0000 to 9999, or one that is not finite, has no text and makes the
    // whole output invalid.
    if (!text) {
        m_valid = false;
        m_writer->Int(0);
        return *this;
    }
    m_writer->String(text->constData(), rapidjson::SizeType(text->size()));
    return *this;
}

Writer& Writer::value(const QUuid& uuid) { return value(uuidString(uuid)); }

// The size decodeBase64() would give, without decoding: "TWE=" gives 2. Only length and padding
// are looked at, so a result other than -1 does not mean the characters are valid.
qsizetype decodedBase64Size(QByteArrayView text)
{
    if (text.size() % 4 != 0)
        return -1;
    if (text.isEmpty())
        return 0;
    const qsizetype padding = text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0;
    return text.size() / 4 * 3 - padding;
}

// Base64 text and raw fragments need no escaping: the writer only places the separator (an empty raw value)
// and the bytes go to the stream in one run.
// Artwork makes these texts large: they are encoded chunk by chunk straight into the stream.
Writer& Writer::value(const QByteArray& bytes)
{
    // After one failed read the result is already invalid, so no further bytes are read or
    // encoded.
    if (m_unreadable)
        return *this;
    // Bytes kept in a spill file (covers) are read from the file and checked, whole, before any goes out: through
    // their mapping, their pages would come into memory, and a file that no longer holds them would end the process
    // or give other bytes. One buffer a thread, kept while it is small: a save reads thousands of covers.
    constexpr size_t kKeptBuffer = 4 << 20;
    thread_local std::unique_ptr<char[]> fileBuffer;
    thread_local size_t fileBufferSize = 0;
    const char* from = bytes.constData();
    if (SpillFile::isView(bytes)) {
        if (fileBufferSize < size_t(bytes.size())) {
            fileBufferSize = size_t(bytes.size());
            fileBuffer = std::make_unique_for_overwrite<char[]>(fileBufferSize);
        }
        const SpillFile::Read read = SpillFile::copyOut(from, size_t(bytes.size()), fileBuffer.get());
        if (read == SpillFile::Read::failed) {
            m_valid = false;
            m_unreadable = true;
            m_writer->Null();  // keeps the document well formed; the result is discarded anyway
            return *this;
        }
        // With any other outcome that is not a failure, the bytes are encoded from where they are.
        if (read == SpillFile::Read::done)
            from = fileBuffer.get();
    }
    m_writer->RawValue("", 0, rapidjson::kStringType);
    m_stream->Put('"');
    constexpr qsizetype kChunk = 3 * 16384;  // a multiple of 3: only the last chunk can be padded
    char out[kChunk / 3 * 4];
    for (qsizetype done = 0; done < bytes.size(); done += kChunk) {
        // For 100000 bytes the chunks are 49152, 49152 and 1696, giving 65536, 65536 and 2264
        // characters. Padding inside the text would make it undecodable, hence the multiple of 3.
        const qsizetype size = std::min(kChunk, bytes.size() - done);
        m_stream->write(out, encodeBase64(QByteArrayView(from + done, size), out));
    }
    m_stream->Put('"');
    // A buffer grown past 4 MiB for one large item is freed, so that the thread does not hold it
    // until it ends.
    if (fileBufferSize > kKeptBuffer) {
        fileBuffer.reset();
        fileBufferSize = 0;
    }
    return *this;
}

Writer& Writer::raw(const QByteArray& fragment)
{
    // The fragment must be one complete JSON value: it is copied as it stands, and nothing here
    // checks it.
    m_writer->RawValue("", 0, rapidjson::kObjectType);
    m_stream->write(fragment.constData(), fragment.size());
    return *this;
}

}  // namespace sondrel::json
