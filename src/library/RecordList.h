#pragma once

#include "platform/Json.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace sondrel {

// A JSON array of records written by `writeOne(json::Writer&, const T&)`; nothing when a number cannot be encoded.
template <typename T, typename F>
std::optional<QByteArray> encodeRecordList(const QList<T>& records, F writeOne)
{
    QByteArray bytes;
    {
        json::Writer writer(&bytes);
        writer.startArray();
        for (const T& record : records)
            writeOne(writer, record);
        writer.endArray();
        if (!writer.ok())
            return std::nullopt;
    }
    return bytes;
}

}  // namespace sondrel
