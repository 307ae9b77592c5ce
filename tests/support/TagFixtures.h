#pragma once

// Writes tags into fixture files with TagLib, each format in its own way (ID3v2 frames, MP4 atoms,
// Xiph fields).

#include "EncodedAudio.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace sondrel::test {

// Every member has an initializer, so that designated initializers may leave any out.
struct FixtureTags {
    QString title{}, artist{}, albumArtist{}, album{}, genre{}, year{}, track{};
    QList<QByteArray> pictures{};                 // embedded in this order
    QList<QPair<QString, QString>> replayGain{};  // e.g. {"REPLAYGAIN_TRACK_GAIN", "-6.5 dB"}
    int id3Version = 4;                          // 3 or 4, for ID3v2 tags
};

// Empty fields are not written. MP4 replay-gain items become freeform atoms
// "----:com.apple.iTunes:<lower-case name>"; ID3v2 ones become TXXX frames.
bool writeTags(const QString& path, AudioFormat format, const FixtureTags& tags);

// A few bytes that look like a JPEG picture, different for each `seed`.
QByteArray fakeJpeg(char seed);

}  // namespace sondrel::test
