#pragma once

// Readable failure messages for Qt texts, bytes and variants in GoogleTest assertions: control characters written
// as escapes (U+0000 as \u0000), bytes outside printable ASCII as \xNN.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    QString shown;
    for (const QChar c : text)
        shown += c.unicode() < 0x20 ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')) : QString(c);
    *os << '"' << shown.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(byte));
            *os << escape;
        } else {
            *os << c;
        }
    }
    *os << '"';
}

inline void PrintTo(const QVariant& value, std::ostream* os)
{
    *os << (value.isValid() ? value.typeName() : "invalid") << '(';
    PrintTo(value.toString(), os);
    *os << ')';
}
QT_END_NAMESPACE
