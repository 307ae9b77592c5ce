/*
 * Reads an asset's local file into memory.
 */
#include "sync/CloudRecord.h"

#include <QFile>

namespace sondrel {

std::optional<QByteArray> CloudAsset::readAll() const
{
    if (fileName.isEmpty())
        return std::nullopt;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // A read can fail partway and still return bytes; this check keeps truncated content from
    // passing as whole.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

}  // namespace sondrel
