/*
 * Checks the desktop entry and the icon in the source tree's resources, without launching the
 * application. The entry is read into a map of keys to values, which is held against the type,
 * command and icon expected and against the extensions the library imports. The icon is drawn from
 * its SVG and judged on two pixels.
 */
#include "library/LibraryManager.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMap>
#include <QSvgRenderer>
#include <QPainter>

namespace {

QMap<QString, QString> desktopEntry()
{
    QFile file(QStringLiteral(SONDREL_SOURCE_DIR "/resources/sondrel.desktop"));
    QMap<QString, QString> fields;
    // A file that can't be opened gives an empty map, which the caller's first assertion turns
    // into a failure.
    if (!file.open(QIODevice::ReadOnly))
        return fields;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const int equals = line.indexOf(QLatin1Char('='));
        // Group headers and blank lines have no "=", so indexOf gives -1 and they are dropped.
        if (equals > 0 && !line.startsWith(QLatin1Char('#')))
            fields.insert(line.left(equals), line.mid(equals + 1));
    }
    return fields;
}

TEST(DesktopEntry, LaunchesSondrelWithFilesAndNamesItsIcon)
{
    const auto entry = desktopEntry();
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_EQ(entry.value("Type"), QStringLiteral("Application"));
    EXPECT_EQ(entry.value("Exec"), QStringLiteral("sondrel %F"));
    EXPECT_EQ(entry.value("Icon"), QStringLiteral("sondrel"));
    // Every type is audio, and each importable extension has a type.
    const QStringList types = entry.value("MimeType").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& type : types)
        EXPECT_TRUE(type.startsWith(QStringLiteral("audio/"))) << type.toStdString();
    const QMap<QString, QString> typeOf{{"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"}, {"aac", "audio/aac"},
                                        {"wav", "audio/x-wav"}, {"flac", "audio/flac"}, {"aiff", "audio/x-aiff"},
                                        {"aif", "audio/x-aiff"}, {"caf", "audio/x-caf"}, {"opus", "audio/ogg"}};
    // An importable extension missing from typeOf looks up an empty string, which the types never
    // contain, so a new extension fails here until it is mapped.
    for (const QString& extension : sondrel::LibraryManager::supportedImportExtensions())
        EXPECT_TRUE(types.contains(typeOf.value(extension))) << extension.toStdString();
}

TEST(DesktopEntry, TheIconIsADrawing)
{
    QSvgRenderer renderer(QStringLiteral(SONDREL_SOURCE_DIR "/resources/sondrel.svg"));
    ASSERT_TRUE(renderer.isValid());
    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage's pixels are uninitialised; cleared first, the corner's alpha comes from the
    // drawing alone.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    EXPECT_GT(qAlpha(image.pixel(32, 32)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);  // rounded corners
}

}  // namespace
