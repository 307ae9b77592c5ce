#pragma once

// Small files on disk for the playlist tests.

#include "library/Track.h"
#include "platform/Bookmark.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace sondrel::test {

// Writes `bytes` to `path` (its folder created); returns the path.
inline QString writeTestFile(const QString& path, const QByteArray& bytes = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

inline QByteArray readTestFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The track kept by reference to a new empty file at `path`.
inline Track withNewFile(Track track, const QString& path)
{
    writeTestFile(path);
    track.bookmarkData = Bookmark::make(path);
    EXPECT_FALSE(track.bookmarkData.isEmpty());
    return track;
}

}  // namespace sondrel::test
