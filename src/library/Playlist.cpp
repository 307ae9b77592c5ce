/*
 * Turns playlists into JSON and back, and judges whether a colour text is light. The list
 * functions hand the per-record functions to the JSON helpers, so decodePlaylist() and
 * writePlaylist() together define the stored form.
 */
#include "library/Playlist.h"


#include <algorithm>
#include <limits>

namespace sondrel {

namespace {
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
}  // namespace

// Weighs red, green and blue by their share of brightness and compares the sum with 0.6. "#FFCC00"
// gives 0.299 + 0.587 * 0.8 = 0.77 and is light; "#FF0000" gives 0.299 and is not. A text without
// hexadecimal digits reads as 0, thus dark.
bool isLightHexColor(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !text.at(begin).isLetterOrNumber())
        ++begin;
    while (end > begin && !text.at(end - 1).isLetterOrNumber())
        --end;
    QStringView rest = QStringView(text).mid(begin, end - begin);
    if (rest.size() > 2 && rest.at(0) == u'0' && (rest.at(1) == u'x' || rest.at(1) == u'X') && hexDigit(rest.at(2)) >= 0)
        rest = rest.mid(2);

    // Hexadecimal scan up to the first non-digit into 64 bits; an overflow saturates.
    quint64 value = 0;
    for (const QChar c : rest) {
        const int digit = hexDigit(c);
        if (digit < 0)
            break;
        // Above max >> 4 another digit would push bits out of the 64. Once saturated the value
        // stays there, so its low 24 bits read as white.
        value = value > (std::numeric_limits<quint64>::max() >> 4) ? std::numeric_limits<quint64>::max()
                                                                     : value * 16 + quint64(digit);
    }
    const double r = double((value >> 16) & 0xFF);
    const double g = double((value >> 8) & 0xFF);
    const double b = double(value & 0xFF);
    return 0.299 * r / 255 + 0.587 * g / 255 + 0.114 * b / 255 > 0.6;
}

bool decodePlaylist(const json::Value& value, Playlist& p)
{
    json::ObjectReader r(value);
    r.required("id", p.id)
        .required("name", p.name)
        .required("trackIDs", p.trackIDs)
        .required("dateCreated", p.dateCreated)
        .required("dateModified", p.dateModified)
        .required("symbolName", p.symbolName)
        .required("colorHex", p.colorHex)
        .required("sortByTitle", p.sortByTitle);
    return r.ok();
}

// The field names must stay equal to those in decodePlaylist(), which requires each of them.
void writePlaylist(json::Writer& w, const Playlist& p)
{
    w.startObject()
        .field("id", p.id)
        .field("name", p.name)
        .field("trackIDs", p.trackIDs)
        .field("dateCreated", p.dateCreated)
        .field("dateModified", p.dateModified)
        .field("symbolName", p.symbolName)
        .field("colorHex", p.colorHex)
        .field("sortByTitle", p.sortByTitle)
        .endObject();
}

std::optional<QList<Playlist>> decodePlaylistList(const QByteArray& bytes)
{
    return json::decodeList<Playlist>(bytes, decodePlaylist);
}

std::optional<QByteArray> encodePlaylistList(const QList<Playlist>& playlists)
{
    return json::encodeList(playlists, writePlaylist);
}

}  // namespace sondrel
