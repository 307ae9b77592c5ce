#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

namespace sondrel {

// Tabs and Unicode space separators; line breaks are not spaces here.
inline bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The text without spaces and tabs at either end.
inline QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The longest text value the library takes (tags, and fields that other devices send).
inline constexpr qsizetype kMaxTextBytes = 64 * 1024;

// Whether `text` takes more than `maxBytes` in UTF-8.
inline bool exceedsUtf8Bytes(const QString& text, qsizetype maxBytes = kMaxTextBytes)
{
    return text.size() * 3 > maxBytes && text.toUtf8().size() > maxBytes;
}

// The text cut to at most `maxBytes` of UTF-8, never inside a character.
inline QString cutToUtf8Bytes(const QString& text, qsizetype maxBytes = kMaxTextBytes)
{
    if (text.size() * 3 <= maxBytes)
        return text;
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes)
        return text;
    qsizetype end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    utf8.truncate(end);
    return QString::fromUtf8(utf8);
}

}  // namespace sondrel
