// The upload: what is sent, in which batches, and how progress is told.

#include "SyncDevice.h"

#include "platform/Bookmark.h"
#include "sync/CloudRecordTypes.h"
#include "sync/InMemoryCloudDatabase.h"

#include <QFile>

using namespace sondrel;
using namespace sondrel::test;

namespace {
using Op = InMemoryCloudDatabase::Operation;

using CloudSyncPush = InMemorySyncTest;
}  // namespace

// Checks that one pass splits its upload into calls of at most 100 saves and 100 deletions, and
// that the progress text counts saves and deletions together. Saves and deletions fill their own
// quotas side by side, so the deletions need no call of their own.
TEST_F(CloudSyncPush, BatchesOfAHundredSavesAndAHundredDeletions)
{
    SyncDevice device(connect);
    for (int i = 0; i < 249; ++i)
        device.library->trackList.append(makeTrack(QStringLiteral("T%1").arg(i), "A", "B", 100 + i));
    for (int i = 0; i < 30; ++i) {
        Playlist p;
        p.id = QUuid::createUuid();
        p.name = QStringLiteral("L%1").arg(i);
        device.library->playlistList.append(p);
    }
    device.enable();
    // The 30 lists must be recorded as uploaded before the library drops them; otherwise the pass
    // below would have no deletions to send.
    ASSERT_EQ(device.sync().state().playlistSig.size(), 30);

    // 249 edited tracks and the Device record (forced) to save, 30 deleted lists.
    for (Track& t : device.library->trackList)
        t.title += QStringLiteral(" (remaster)");
    device.library->playlistList.clear();
    // Forgets the calls made by switching on, so the counts below belong to the forced pass alone.
    db(device).clearCalls();
    QStringList progress;
    // The signal also fires when the text is cleared, and the optional is then empty, hence the
    // check before it is dereferenced.
    QObject::connect(&device.sync(), &CloudSyncManager::progressTextChanged, [&] {
        if (device.sync().progressText())
            progress.append(*device.sync().progressText());
    });
    device.pass(true);
    ASSERT_EQ(device.sync().status().kind, CloudSyncStatus::Kind::synced);
    const auto calls = db(device).callsOf(Op::modifyRecords);
    // 249 tracks plus the Device record make 250 saves, sent as 100, 100 and 50. All 30 deletions
    // ride with the first call, so progress goes from 130 (100 + 30) through 230 to 280.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].saves, 100);
    EXPECT_EQ(calls[0].deletions.size(), 30);
    EXPECT_EQ(calls[1].saves, 100);
    EXPECT_EQ(calls[1].deletions.size(), 0);
    EXPECT_EQ(calls[2].saves, 50);
    EXPECT_EQ(calls[2].deletions.size(), 0);
    EXPECT_TRUE(progress.contains(QStringLiteral("Subiendo 130 / 280")));
    EXPECT_TRUE(progress.contains(QStringLiteral("Subiendo 280 / 280")));
    EXPECT_FALSE(device.sync().progressText()) << "cleared at the end of the pass";
    // Signatures of deleted lists are dropped too, so the unforced pass below has nothing left to
    // delete.
    EXPECT_TRUE(device.sync().state().playlistSig.isEmpty());

    // Nothing changed: no call.
    db(device).clearCalls();
    device.pass();
    EXPECT_TRUE(db(device).callsOf(Op::modifyRecords).isEmpty());
}

// A save refused for one record fails the pass as a whole, yet the other record in it still
// reaches the cloud and is remembered as sent.
TEST_F(CloudSyncPush, FailedRecordIsRetriedAndTheOthersAreRecorded)
{
    SyncDevice device(connect);
    device.library->trackList = {makeTrack("Uno", "A", "B", 100, 12), makeTrack("Dos", "A", "B", 90, 5)};
    device.enable();
    const QString one = device.identityOf(0);
    const QString two = device.identityOf(1);
    device.library->trackList[0].rating = 3;
    device.library->trackList[1].rating = 4;
    db(device).failRecord(one, CloudError::make(CloudError::quotaExceeded, "lleno"));
    device.pass();
    EXPECT_EQ(device.sync().status(), CloudSyncStatus::failed(QStringLiteral("Tu almacenamiento de la nube está lleno.")));
    EXPECT_EQ(std::get<qint64>(liveRecord(store, two)->fields.value("rating")), 4);
    // The injected failure lasts until it is cleared here; the next pass can then deliver the
    // rating without a new edit.
    db(device).clearRecordFailures();
    db(device).clearCalls();
    device.pass();
    const auto calls = db(device).callsOf(Op::modifyRecords);
    ASSERT_EQ(calls.size(), 1);
    // Only the refused record goes out again: the second track is not resent, and neither is the
    // Device record.
    EXPECT_EQ(calls[0].saveNames, QStringList{one});
    EXPECT_EQ(std::get<qint64>(liveRecord(store, one)->fields.value("rating")), 3);
}

// Plays that existed when sync was switched on are left out of the uploaded counts: only what is
// added on top of that baseline is sent, per track and summed in the Device record.
TEST_F(CloudSyncPush, OwnCountsAgainstTheBaselineAndTheDeviceRecord)
{
    SyncDevice device(connect);
    device.library->trackList = {makeTrack("Uno", "A", "B", 100, 12), makeTrack("Dos", "A", "B", 90, 5)};
    device.enable(true);  // both counts set aside
    const QString deviceID = device.sync().thisDeviceID();
    EXPECT_EQ(liveRecord(store, device.identityOf(0) + "|" + deviceID), nullptr);
    device.library->trackList[0].playCount = 19;  // 7 new plays
    device.pass();
    // 19 plays minus the baseline of 12 gives 7. The other track stays at 5 - 5 = 0 and gets no
    // count record, so the device total is 7 as well.
    EXPECT_EQ(std::get<qint64>(liveRecord(store, device.identityOf(0) + "|" + deviceID)->fields.value("count")), 7);
    EXPECT_EQ(liveRecord(store, device.identityOf(1) + "|" + deviceID), nullptr);
    EXPECT_EQ(std::get<qint64>(liveRecord(store, deviceID)->fields.value("total")), 7);

    // An unchanged total is saved again only after six hours.
    db(device).clearCalls();
    device.fixedNow = Date::now() + 3600;
    device.pass();
    EXPECT_TRUE(db(device).callsOf(Op::modifyRecords).isEmpty());
    // Six hours are 21600 seconds; one more second puts the pass just past the limit, while the
    // one-hour pass above stayed inside it.
    device.fixedNow = Date::now() + 21601;
    device.pass();
    const auto calls = db(device).callsOf(Op::modifyRecords);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].saveNames, QStringList{deviceID});
}

TEST_F(CloudSyncPush, AFirstUploadBuildsEveryRecordAndCountsItsTracksAsPairedAtOnce)
{
    // Tracks referenced where they are: the file key comes from what the bookmark recorded, without
    // looking for the file (gone by now).
    SyncDevice device(connect);
    const QString referenced = tempPath(QStringLiteral("Mi Canción.FLAC"));
    {
        QFile file(referenced);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The bookmark has to be made while the file still exists; the block above has already closed
    // it, and it is removed only afterwards.
    const QByteArray bookmark = Bookmark::make(referenced);
    ASSERT_FALSE(bookmark.isEmpty());
    QFile::remove(referenced);
    for (int i = 0; i < 300; ++i) {  // enough to be built on workers
        Track t = makeTrack(QStringLiteral("T%1").arg(i), "A", "B", 100 + i, i % 3);
        t.rating = i % 6;
        // Six tracks (0, 50, ... 250) lose their path, which leaves the bookmark as the only
        // source of their file name. They all share one file key, so the checks below tell them
        // apart by title and duration.
        if (i % 50 == 0) {
            t.localPath.reset();
            t.bookmarkData = bookmark;
        }
        device.library->trackList.append(t);
    }
    device.enable();
    ASSERT_EQ(device.sync().status().kind, CloudSyncStatus::Kind::synced);
    // Read straight after switching on, with no further pass to fetch the uploaded records back.
    EXPECT_EQ(device.sync().diagnostics().matched, 300) << "paired with the cloud as soon as uploaded";
    EXPECT_EQ(device.sync().diagnostics().cloudTracks, 300);
    for (int i = 0; i < 300; ++i) {
        const Track& t = device.library->trackList[i];
        const auto* record = liveRecord(store, device.identityOf(i));
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(std::get<QString>(record->fields.value("title")), t.title);
        EXPECT_EQ(std::get<qint64>(record->fields.value("rating")), *t.rating);
        EXPECT_EQ(std::get<double>(record->fields.value("duration")), t.duration);
        const QString fileKey = std::get<QString>(record->fields.value("fileKey"));
        // File keys are lower case, accents kept: "Mi Canción.FLAC" becomes "mi canción.flac", and
        // track 51 gives "t51.mp3".
        EXPECT_EQ(fileKey, i % 50 == 0 ? QStringLiteral("mi canción.flac") : QStringLiteral("t%1.mp3").arg(i)) << i;
        // The state keeps a readable line for each uploaded track, for example "T51 — A ·
        // t51.mp3".
        EXPECT_EQ(device.sync().state().remoteTrackInfo.value(device.identityOf(i)),
                  t.title + QStringLiteral(" — A · ") + fileKey);
    }
}
