// Matching keys and signatures: the texts every device must compute alike.

#include "sync/SyncKeys.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sondrel;
using namespace sondrel::SyncKeys;

namespace {
// Sets an id and the four fields the keys use, leaving the rest at their defaults. FileKeys relies
// on that for a track with no stored file name, and MetadataSignatureFields for its bare track.
Track track(QString title, QString artist, QString album, double duration)
{
    Track t;
    t.id = QUuid::createUuid();
    t.title = std::move(title);
    t.artist = std::move(artist);
    t.album = std::move(album);
    t.duration = duration;
    return t;
}
// The ASCII unit separator goes between fields before hashing. Titles hardly ever hold it, so "ab"
// + "c" and "a" + "bc" do not join into the same text.
const QChar kUnit(0x1F);
}  // namespace

TEST(SyncKeys, MatchKeyFoldsCaseDiacriticsAndEnds)
{
    struct Case {
        Track t;
        QString key;
    };
    // Spaces are trimmed at the ends but kept inside, as the double space in "dos  blancos" shows.
    // Durations round to whole seconds with halves going away from zero: 211.5 gives 212, 211.49
    // gives 211 and -2.5 gives -3. NaN and a value too large for an integer both give 0 rather
    // than an undefined conversion.
    const QList<Case> cases = {
        {track(" Canción ", "Él", "Álbum", 211.5), "cancion|el|album|212"},
        {track("CANCION", "EL", "ALBUM", 211.49), "cancion|el|album|211"},
        {track("dos  blancos", "a", "b", -2.5), "dos  blancos|a|b|-3"},
        {track("", "", "", 0), "|||0"},
        {track("x", "y", "z", std::nan("")), "x|y|z|0"},
        {track("x", "y", "z", 1e300), "x|y|z|0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trackMatchKey(c.t), c.key) << c.key.toStdString();
}

TEST(SyncKeys, PlaylistItemKeyNeedsBothParts)
{
    EXPECT_EQ(playlistItemKey(QStringLiteral("Tema"), QStringLiteral("Artista")), QStringLiteral("tema|artista"));
    EXPECT_FALSE(playlistItemKey(QStringLiteral("Tema"), std::nullopt));
    // An artist of nothing but spaces counts as missing; otherwise unrelated items with the same
    // title would share a key.
    EXPECT_FALSE(playlistItemKey(QStringLiteral("Tema"), QStringLiteral("   ")));
    EXPECT_FALSE(playlistItemKey(std::nullopt, QStringLiteral("Artista")));
}

TEST(SyncKeys, FileKeys)
{
    // The prefix is a 36-character UUID and its dash, recognised in either case.
    const QString upper = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD-");
    EXPECT_EQ(fileKeyFromName(upper + "Song.MP3"), "song.mp3");
    EXPECT_EQ(fileKeyFromName(upper.toLower() + "Song.MP3"), "song.mp3");
    EXPECT_EQ(fileKeyFromName("Song.MP3"), "song.mp3");
    // One prefix is removed, not a run of them: the second stays as part of the name, in lower
    // case.
    EXPECT_EQ(fileKeyFromName(upper + upper + "Song.MP3"), (upper + "song.mp3").toLower());

    Track stored = track("a", "b", "c", 1);
    stored.localPath = upper + "Tema.FLAC";
    int resolved = 0;
    const auto resolver = [&]() -> std::optional<QUrl> {
        ++resolved;
        return QUrl::fromLocalFile("/música/Otra.OGG");
    };
    // The stored name wins, and the counter proves that the resolver was not even called. It is
    // asked when localPath gives no name, and if it finds no URL either, the track has no file
    // key.
    EXPECT_EQ(trackFileKey(stored, resolver), "tema.flac");
    EXPECT_EQ(resolved, 0) << "the stored name needs no file lookup";
    Track referenced = track("a", "b", "c", 1);
    EXPECT_EQ(trackFileKey(referenced, resolver), "otra.ogg");
    EXPECT_FALSE(trackFileKey(referenced, [] { return std::optional<QUrl>(); }));
}

TEST(SyncKeys, ShortDigestAndArtworkFingerprint)
{
    const QString empty = sha256Hex(QByteArrayView());
    EXPECT_EQ(empty, "e3b0c44298fc1c14");
    // Text is hashed as UTF-8, where ñ is the bytes C3 B1, and the first 8 bytes of the digest
    // give 16 hex digits.
    EXPECT_EQ(sha256Hex(QStringLiteral("ñ")), QString::fromLatin1(QCryptographicHash::hash("\xc3\xb1", QCryptographicHash::Sha256).left(8).toHex()));
    EXPECT_EQ(artworkFingerprint(std::nullopt), "none");
    // Empty artwork data is not the same as no artwork: it gets a length of 0 and the digest of
    // nothing.
    EXPECT_EQ(artworkFingerprint(QByteArray()), "0-" + empty);
    const QByteArray small(100, 'x');
    // The digest covers a window at the start and one at the end. At 100 bytes both windows hold
    // the whole data, so it is hashed twice over.
    EXPECT_EQ(artworkFingerprint(small), "100-" + sha256Hex(QByteArrayView(small + small)));
    QByteArray big(10000, 'a');
    big[5000] = 'b';  // outside both windows
    QByteArray same = big;
    same[5000] = 'c';
    EXPECT_EQ(artworkFingerprint(big), artworkFingerprint(same));
    // The last byte lies in the end window, so this change shows although the length is still
    // 10000.
    same[9999] = 'z';
    EXPECT_NE(artworkFingerprint(big), artworkFingerprint(same));
}

TEST(SyncKeys, MetadataSignatureFields)
{
    Track bare = track("T", "A", "Al", 211.5);
    // Unset fields keep their place in the fixed order: an empty genre, 0 for year, track number
    // and rating, and -1.0 for the start and end times.
    const QString fields = QStringList{"T", "A", "Al", "212", "", "0", "0", "0", "-1.0", "-1.0"}.join(kUnit);
    EXPECT_EQ(metadataSignature(bare), sha256Hex(fields));
    Track full = bare;
    full.genre = QStringLiteral("Rock");
    full.year = 1999;
    full.trackNumber = 3;
    full.rating = 4;
    // A start time set to zero is written as 0.0, which keeps it apart from an unset one at -1.0.
    full.startTime = 0.0;
    full.endTime = 12.5;
    EXPECT_EQ(metadataSignature(full),
              sha256Hex(QStringList{"T", "A", "Al", "212", "Rock", "1999", "3", "4", "0.0", "12.5"}.join(kUnit)));
    EXPECT_EQ(decimalText(0.1), "0.1");
    // Whole numbers keep their ".0"; a device that wrote "-1" would compute another signature for
    // the same track.
    EXPECT_EQ(decimalText(-1), "-1.0");
    const QRegularExpression hex16(QStringLiteral("^[0-9a-f]{16}$"));
    for (const QString& s : {metadataSignature(bare), metadataSignature(full), sha256Hex(QByteArrayView())})
        EXPECT_TRUE(hex16.match(s).hasMatch()) << s.toStdString();
}

TEST(SyncKeys, ListSignatures)
{
    Playlist p;
    p.id = QUuid::createUuid();
    p.name = QStringLiteral("Viaje");
    p.symbolName = QStringLiteral("music.note.list");
    p.colorHex = QStringLiteral("#5E81F4");
    EXPECT_EQ(playlistSignature(p, {}),
              sha256Hex(QStringList{"Viaje", "music.note.list", "#5E81F4", "false", ""}.join(kUnit)));
    // The member keys come from the caller, not from the playlist's trackIDs, and are joined by
    // commas into one last field. With no members that field is empty but still there.
    EXPECT_EQ(playlistSignature(p, {"A", "B"}),
              sha256Hex(QStringList{"Viaje", "music.note.list", "#5E81F4", "false", "A,B"}.join(kUnit)));
    Playlist recoloured = p;
    recoloured.colorHex = QStringLiteral("#000000");
    EXPECT_NE(playlistSignature(recoloured, {}), playlistSignature(p, {}));

    SmartPlaylist s;
    s.id = QUuid::createUuid();
    s.name = QStringLiteral("Cortas");
    s.symbolName = QStringLiteral("wand.and.stars");
    s.colorHex = QStringLiteral("#7C3AED");
    // Here the symbol and colour come last, while in an ordinary playlist they follow the name.
    // The order is part of the signature.
    EXPECT_EQ(smartPlaylistSignature(s),
              sha256Hex(QStringList{"Cortas", "[]", "true", "-1", "smart", "wand.and.stars", "#7C3AED"}.join(kUnit)));
}

TEST(SyncKeys, DeviceName)
{
    EXPECT_EQ(deviceNameFrom(QStringLiteral("Compu de Ana"), QStringLiteral("ana-pc")), "Compu de Ana");
    EXPECT_EQ(deviceNameFrom(QString(), QStringLiteral("ana-pc")), "ana-pc");
    EXPECT_EQ(deviceNameFrom(QStringLiteral("  "), QStringLiteral("ana-pc")), "ana-pc");
    // The real name depends on the machine running the test, so the check is just that there is
    // one.
    EXPECT_FALSE(currentDeviceName().isEmpty());
}
