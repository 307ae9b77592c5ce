/*
 * Turns an image file, or bytes already in memory, into the bytes to store as artwork. The file
 * path checks the size, reads the whole file and hands the bytes to the in-memory path, which
 * either returns them untouched or decodes, shrinks, flattens and encodes them. A failure at any
 * step yields nothing instead of partial data.
 */
#include "trackedit/ArtworkFileImport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace sondrel::trackedit {

namespace {

bool isStoredAsIs(const QByteArray& format)
{
    static const QList<QByteArray> formats = {"jpeg", "jpg", "png", "gif", "bmp", "tiff", "tif", "webp"};
    return formats.contains(format.toLower());
}

}  // namespace

std::optional<QByteArray> downscaledArtwork(const QByteArray& bytes, int maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    if (format.isEmpty() || !reader.canRead())
        return std::nullopt;
    if (bytes.size() <= kArtworkKeepBytes && isStoredAsIs(format)) {
        // Kept byte for byte, but only when it really decodes.
        if (reader.read().isNull())
            return std::nullopt;
        return bytes;
    }
    if (size.isValid() && std::max(size.width(), size.height()) > maxPixels)
        reader.setScaledSize(size.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Covers images whose size was not known before decoding, for which no scaled size was set.
    if (std::max(image.width(), image.height()) > maxPixels)
        image = image.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: compose over white rather than black.
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
        painter.end();
        image = opaque;
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image) || jpeg.isEmpty())
        return std::nullopt;
    return jpeg;
}

std::optional<QByteArray> artworkFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kArtworkFileReadLimit)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so only this check tells a cut-off read from a
    // whole one.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return downscaledArtwork(bytes);
}

}  // namespace sondrel::trackedit
