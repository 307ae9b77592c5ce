// Equal artwork held once: tracks whose artwork bytes are equal share one buffer after a load, a restore and an
// edit, and a change to one track's artwork leaves the others' as they were.

#include "LibraryFixture.h"

#include "library/ArtworkPool.h"
#include "library/LibraryBackup.h"
#include "trackedit/TrackEditForm.h"

#include <gtest/gtest.h>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// A cover of a realistic size, different for each seed.
QByteArray cover(char seed)
{
    QByteArray bytes("\xFF\xD8\xFF\xE0", 4);
    for (int i = 0; i < 30000; ++i)
        bytes.append(char(seed + i * 7));
    return bytes;
}

class ArtworkSharingTest : public LibraryTest {
protected:
    const Track& trackNamed(const QString& title)
    {
        for (const Track& t : store().tracks())
            if (t.title == title)
                return t;
        static const Track none;
        ADD_FAILURE() << "no track " << title.toStdString();
        return none;
    }
    const char* artworkBuffer(const QString& title)
    {
        const Track& t = trackNamed(title);
        return t.artworkData ? t.artworkData->constData() : nullptr;
    }
};

TEST_F(ArtworkSharingTest, EqualArtworkLoadsIntoOneBufferAndAnEditChangesOnlyItsTrack)
{
    Track a = makeTrack(QStringLiteral("A")), b = makeTrack(QStringLiteral("B")), c = makeTrack(QStringLiteral("C")),
          plain = makeTrack(QStringLiteral("Sin tapa"));
    // Separate buffers with equal bytes, as three separate decodings would give them.
    a.artworkData = cover('a');
    b.artworkData = cover('a');
    c.artworkData = cover('c');
    ASSERT_NE(a.artworkData->constData(), b.artworkData->constData());
    const std::optional<QByteArray> file = encodeTrackList({a, b, c, plain});
    ASSERT_TRUE(file);
    ASSERT_TRUE(writeLibraryFile(LibraryManager::tracksFileName, *file));

    ASSERT_EQ(reloaded().tracks().size(), 4);
    EXPECT_EQ(trackNamed(QStringLiteral("A")).artworkData, cover('a'));
    EXPECT_EQ(trackNamed(QStringLiteral("C")).artworkData, cover('c'));
    EXPECT_FALSE(trackNamed(QStringLiteral("Sin tapa")).artworkData);
    EXPECT_EQ(artworkBuffer(QStringLiteral("A")), artworkBuffer(QStringLiteral("B")));
    EXPECT_NE(artworkBuffer(QStringLiteral("A")), artworkBuffer(QStringLiteral("C")));

    // An edit of A's artwork in place, and a replacement of C's by A's.
    store().modifyTracks([&](QList<Track>& tracks) {
        for (Track& t : tracks)
            if (t.title == QStringLiteral("A"))
                t.artworkData->data()[10] = 'X';
    });
    ASSERT_TRUE(trackedit::commitTrackEdits(trackNamed(QStringLiteral("C")),
                                            {.opened = trackedit::TrackEditTexts::of(trackNamed(QStringLiteral("C"))),
                                             .now = trackedit::TrackEditTexts::of(trackNamed(QStringLiteral("C"))),
                                             .artwork = std::optional<QByteArray>(cover('a'))}));
    EXPECT_EQ(trackNamed(QStringLiteral("B")).artworkData, cover('a')) << "B keeps its artwork";
    EXPECT_EQ(trackNamed(QStringLiteral("A")).artworkData->at(10), 'X');
    EXPECT_EQ(artworkBuffer(QStringLiteral("C")), artworkBuffer(QStringLiteral("B"))) << "the edit's equal bytes";

    // The file carries each track's own bytes.
    store().save();
    ASSERT_EQ(reloaded().tracks().size(), 4);
    EXPECT_EQ(trackNamed(QStringLiteral("B")).artworkData, cover('a'));
    EXPECT_EQ(trackNamed(QStringLiteral("C")).artworkData, cover('a'));
    EXPECT_EQ(trackNamed(QStringLiteral("A")).artworkData->at(10), 'X');
    EXPECT_EQ(artworkBuffer(QStringLiteral("B")), artworkBuffer(QStringLiteral("C")));
}

TEST_F(ArtworkSharingTest, RestoredArtworkSharesTheBufferOfEqualArtwork)
{
    Track a = makeTrack(QStringLiteral("A")), b = makeTrack(QStringLiteral("B"));
    a.artworkData = cover('r');
    ASSERT_TRUE(writeLibraryFile(LibraryManager::tracksFileName, *encodeTrackList({a, b})));
    ASSERT_EQ(reloaded().tracks().size(), 2);
    LibraryBackup backup;
    TrackMeta meta;
    meta.id = b.id;
    meta.title = b.title;
    meta.artist = b.artist;
    meta.artworkData = cover('r');
    backup.trackMeta = {meta};
    BackupSelection selection;
    selection.includeTrackMeta = true;
    selection.includeArtwork = true;
    store().restoreBackup(backup, selection);
    EXPECT_EQ(trackNamed(QStringLiteral("B")).artworkData, cover('r'));
    EXPECT_EQ(artworkBuffer(QStringLiteral("B")), artworkBuffer(QStringLiteral("A")));
}

TEST_F(ArtworkSharingTest, ArtworkNoTrackHoldsIsLetGoAtTheNextSave)
{
    Track a = makeTrack(QStringLiteral("A"));
    a.artworkData = cover('g');
    ASSERT_TRUE(writeLibraryFile(LibraryManager::tracksFileName, *encodeTrackList({a})));
    ASSERT_EQ(reloaded().tracks().size(), 1);
    ArtworkPool::shared().purge();
    const qsizetype held = ArtworkPool::shared().size();
    ASSERT_GE(held, 1);
    store().setTracks({});
    store().save();
    LibraryManager::waitForPendingSaves();
    EXPECT_EQ(ArtworkPool::shared().size(), held - 1);
}

// Texts that must fail as they did before artwork was pooled, and equal texts that must give equal bytes.
TEST_F(ArtworkSharingTest, PooledBase64DecodingKeepsTheFormsRules)
{
    struct Case {
        QByteArray text;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"", QByteArray()},
        {"QQ==", QByteArray("A")},
        {"QUI=", QByteArray("AB")},
        {"QUJD", QByteArray("ABC")},
        {"QUJD", QByteArray("ABC")},  // again, from the pool
        {"QUJDRA==", QByteArray("ABCD")},
        {"QUJDRA=", std::nullopt},
        {"QUJ*", std::nullopt},
        {"QQ", std::nullopt},
        {"Q===", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArtworkPool::shared().decodeBase64(c.text), c.bytes) << c.text.toStdString();
    // Long texts equal but for their last stretch are told apart.
    QByteArray first = cover('z'), second = cover('z');
    second[second.size() - 1] = '!';
    const auto a = ArtworkPool::shared().decodeBase64(first.toBase64());
    const auto b = ArtworkPool::shared().decodeBase64(second.toBase64());
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, second);
}

}  // namespace
