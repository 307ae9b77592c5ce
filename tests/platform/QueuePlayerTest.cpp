/*
 * Plays short generated files through a QueuePlayer and checks the order of its signals, its
 * status and positions and, with a recording sink, the sound itself. The fixture puts a real-time
 * fake sink into the player's static sink factory; tests that need another output replace the
 * factory before they construct their player. Signal handlers write into local variables, and
 * waitUntil holds the test until those variables or the player's own state reach the expected
 * point, or its time limit passes.
 */
#include "platform/QueuePlayer.h"

#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

#include <gst/gst.h>

#include <QFile>

#include <cmath>

using namespace sondrel;
using namespace sondrel::test;
using Status = QueuePlayer::TimeControlStatus;

namespace {

class QueuePlayerTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // sync=true makes fakesink hold each buffer until its clock time, so a one-second file
        // takes about a second and positions and ticks move as with a real output; without it the
        // file would run through at once. TRUE gives the bin a ghost pad, through which it can be
        // linked.
        QueuePlayer::setSinkFactory([]() { return gst_parse_bin_from_description("fakesink sync=true", TRUE, nullptr); });
    }
    void TearDown() override
    {
        // The factory is static and outlives the test body, while some tests store a lambda that
        // refers to their local recorder or flag. Clearing it keeps those dead locals from being
        // reached later.
        QueuePlayer::setSinkFactory({});
        IsolatedTest::TearDown();
    }
    // EXPECT rather than ASSERT, because ASSERT returns without a value and a URL has to be
    // returned: a failed encoding marks the test as failed, but the test goes on.
    QUrl tone(const QString& name, double seconds)
    {
        const QString path = tempPath(name);
        EXPECT_TRUE(encodeTone(path, seconds)) << name.toStdString();
        return QUrl::fromLocalFile(path);
    }
};

TEST_F(QueuePlayerTest, PlaysEachFormatToItsEndWithAlignedTicks)
{
    for (const QString& name : {QStringLiteral("a.wav"), QStringLiteral("a.flac"), QStringLiteral("a.mp3")}) {
        SCOPED_TRACE(name.toStdString());
        auto item = makePlayerItem(tone(name, 1.2));
        QueuePlayer player({item});
        std::vector<double> ticks;
        std::vector<Status> statuses;
        // changedFrom starts null and changedTo starts as the item, so the checks below can tell a
        // delivered change to null from no signal at all.
        PlayerItemPtr ended, changedTo = item, changedFrom;
        QObject::connect(&player, &QueuePlayer::periodicTime, [&](double t) { ticks.push_back(t); });
        QObject::connect(&player, &QueuePlayer::timeControlStatusChanged, [&](Status s) { statuses.push_back(s); });
        QObject::connect(&player, &QueuePlayer::itemDidPlayToEnd, [&](const PlayerItemPtr& i) { ended = i; });
        QObject::connect(&player, &QueuePlayer::currentItemChanged, [&](const PlayerItemPtr& n, const PlayerItemPtr& o) {
            changedTo = n;
            changedFrom = o;
        });
        player.play();
        EXPECT_EQ(player.timeControlStatus(), Status::WaitingToPlay);
        ASSERT_TRUE(waitUntil([&] { return changedFrom != nullptr; }, 10000));
        EXPECT_EQ(ended, item);
        EXPECT_EQ(changedTo, nullptr);
        EXPECT_EQ(player.currentItem(), nullptr);
        EXPECT_EQ(player.timeControlStatus(), Status::Paused);
        ASSERT_GE(statuses.size(), 2u);
        EXPECT_EQ(statuses[0], Status::WaitingToPlay);
        EXPECT_EQ(statuses[1], Status::Playing);
        EXPECT_NEAR(item->duration(), 1.2, 0.1);
        // Ticks at the start, near 0.5 and 1.0 of media time, and at the end. A tick reports the time at
        // which the main thread got to it: on a busy machine that may be well after its moment, never before.
        ASSERT_GE(ticks.size(), 3u);
        EXPECT_LT(ticks.front(), 0.1);
        // For 0.5 the window runs from 0.44 to 0.65 and for 1.0 from 0.94 to 1.15: narrow before
        // the moment, wider after it for a late main thread. A closing tick at 1.2 falls outside
        // both, so it cannot stand in for a missing one.
        const auto near = [](double t, double moment) { return t > moment - 0.06 && t < moment + 0.15; };
        int aligned = 0;
        for (double t : ticks)
            if (near(t, 0.5) || near(t, 1.0))
                ++aligned;
        EXPECT_GE(aligned, 2);
        EXPECT_NEAR(ticks.back(), 1.2, 0.1);
    }
}

TEST_F(QueuePlayerTest, AdvancesToTheNextItemWithoutAGap)
{
    auto first = makePlayerItem(tone("1.flac", 1.0), 0);
    auto second = makePlayerItem(tone("2.flac", 1.0), 1);
    QueuePlayer player({first, second});
    std::vector<std::pair<PlayerItemPtr, PlayerItemPtr>> changes;
    std::vector<PlayerItemPtr> ended;
    QObject::connect(&player, &QueuePlayer::itemDidPlayToEnd, [&](const PlayerItemPtr& i) { ended.push_back(i); });
    QObject::connect(&player, &QueuePlayer::currentItemChanged,
                     [&](const PlayerItemPtr& n, const PlayerItemPtr& o) { changes.emplace_back(n, o); });
    player.play();
    ASSERT_TRUE(waitUntil([&] { return !changes.empty(); }, 10000));
    EXPECT_EQ(changes[0].first, second);
    EXPECT_EQ(changes[0].second, first);
    EXPECT_EQ(ended, std::vector<PlayerItemPtr>{first});
    EXPECT_EQ(player.items(), QList<PlayerItemPtr>{second});
    EXPECT_EQ(player.timeControlStatus(), Status::Playing);
    // The position restarts with the new item; one still counted from the first would read about
    // 1.0.
    EXPECT_LT(player.currentTime(), 0.5);
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 2; }, 10000));
    EXPECT_EQ(changes[1].first, nullptr);
}

TEST_F(QueuePlayerTest, AnItemInsertedLateStillPlaysNext)
{
    auto first = makePlayerItem(tone("late1.wav", 1.0));
    auto second = makePlayerItem(tone("late2.wav", 0.5));
    QueuePlayer player({first});
    std::vector<PlayerItemPtr> ended, current;
    QObject::connect(&player, &QueuePlayer::itemDidPlayToEnd, [&](const PlayerItemPtr& i) { ended.push_back(i); });
    QObject::connect(&player, &QueuePlayer::currentItemChanged,
                     [&](const PlayerItemPtr& n, const PlayerItemPtr&) { current.push_back(n); });
    player.play();
    // A short WAV is read at once, so playbin has asked for the next URI before this insert.
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.3; }));
    player.insert(second, first);
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2; }, 6000));
    EXPECT_EQ(ended, (std::vector<PlayerItemPtr>{first, second}));
    // Had the player run dry at the end of the first item, a null would stand before `second` in
    // this list.
    EXPECT_EQ(current, (std::vector<PlayerItemPtr>{second, nullptr}));
}

TEST_F(QueuePlayerTest, StartsAtASeekPointWithoutPlayingTheIntro)
{
    // One loud second, then silence: starting at 1.0 s must record silence only.
    const int rate = 44100;
    std::vector<float> samples(size_t(rate * 2), 0.0f);
    for (int n = 0; n < rate; ++n)
        samples[size_t(n)] = float(0.5 * std::sin(2 * M_PI * 440 * n / rate));
    const QString path = tempPath("intro.wav");
    ASSERT_TRUE(writeWav(path, rate, samples));
    RecordingSink recorder(rate);
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    QueuePlayer player({makePlayerItem(QUrl::fromLocalFile(path))});
    std::vector<double> ticks;
    QObject::connect(&player, &QueuePlayer::periodicTime, [&](double t) { ticks.push_back(t); });
    player.play();
    // The seek follows play() at once, before any sound is awaited, so it has to take effect
    // before the first samples reach the sink.
    player.seek(1.0);
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() > rate / 2; }, 10000));
    const auto recorded = recorder.samples();
    float peak = 0;
    for (float v : recorded)
        peak = std::max(peak, std::abs(v));
    // The tone peaks at 0.5, so even a short burst of it would exceed this limit.
    EXPECT_LT(peak, 0.01f);
    ASSERT_FALSE(ticks.empty());
    EXPECT_GE(ticks.front(), 0.99);
}

// The output (and the fader before it) goes with the player: nothing else keeps a reference to it.
TEST_F(QueuePlayerTest, TheOutputIsFreedWithThePlayer)
{
    bool freed = false;
    QueuePlayer::setSinkFactory([&] {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        // GObject calls this when the sink is disposed of, which happens as its last reference is
        // dropped. A lambda without captures converts to the C callback type, so the flag travels
        // in the data pointer.
        g_object_weak_ref(G_OBJECT(sink), [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, &freed);
        return sink;
    });
    { QueuePlayer player({}); }
    // Read straight after the scope closes, with no event loop run in between: the release has to
    // happen while the player is destroyed.
    EXPECT_TRUE(freed);
}

TEST_F(QueuePlayerTest, PausesSeeksAndResumes)
{
    QueuePlayer player({makePlayerItem(tone("p.wav", 3.0))});
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.3; }));
    player.pause();
    EXPECT_EQ(player.timeControlStatus(), Status::Paused);
    const double pausedAt = player.currentTime();
    processEventsFor(300);
    // A position still running would have moved about 0.3 s in those 300 ms, six times the
    // tolerance.
    EXPECT_NEAR(player.currentTime(), pausedAt, 0.05);
    double completed = -1;
    QObject::connect(&player, &QueuePlayer::seekCompleted, [&](double t) { completed = t; });
    player.seek(2.0);
    ASSERT_TRUE(waitUntil([&] { return completed >= 0; }));
    EXPECT_NEAR(player.currentTime(), 2.0, 0.02);
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.timeControlStatus() == Status::Playing; }));
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 2.2; }));
}

TEST_F(QueuePlayerTest, ReportsAnUndecodableFileAndStops)
{
    const QString path = tempPath("broken.mp3");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One repeated byte, 0x5a, never gives the 0xff that begins an MPEG frame header, so no frame
    // can be found despite the file's extension.
    file.write(QByteArray(4096, '\x5a'));
    file.close();
    auto item = makePlayerItem(QUrl::fromLocalFile(path));
    QueuePlayer player({item});
    PlayerItemPtr failed;
    QObject::connect(&player, &QueuePlayer::itemFailed, [&](const PlayerItemPtr& i, const QString&) { failed = i; });
    player.play();
    ASSERT_TRUE(waitUntil([&] { return failed != nullptr; }));
    EXPECT_EQ(failed, item);
    EXPECT_EQ(player.timeControlStatus(), Status::Paused);
    EXPECT_TRUE(player.hasFailed());
}

// The next file can prove undecodable while the current one is still sounding, since its URI is
// asked for ahead of time. The error has to be held back until the good file has ended and the
// broken one is current.
TEST_F(QueuePlayerTest, AnUndecodableNextItemFailsItselfAfterTheCurrentOnePlaysToItsEnd)
{
    const int rate = 44100;
    const QString goodPath = tempPath("good.wav");
    ASSERT_TRUE(writeSineWav(goodPath, rate, 0, rate, 440));
    const QString brokenPath = tempPath("broken-next.mp3");
    QFile file(brokenPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, '\x5a'));
    file.close();
    RecordingSink recorder(rate);
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    auto good = makePlayerItem(QUrl::fromLocalFile(goodPath));
    auto broken = makePlayerItem(QUrl::fromLocalFile(brokenPath));
    QueuePlayer player({good, broken});
    std::vector<std::string> events;
    PlayerItemPtr failed;
    qint64 heardAtFailure = -1;
    QObject::connect(&player, &QueuePlayer::itemDidPlayToEnd, [&](const PlayerItemPtr& i) {
        events.push_back(i == good ? "end good" : "end other");
    });
    QObject::connect(&player, &QueuePlayer::currentItemChanged, [&](const PlayerItemPtr& n, const PlayerItemPtr&) {
        events.push_back(n == broken ? "to broken" : n ? "to other" : "to none");
    });
    QObject::connect(&player, &QueuePlayer::itemFailed, [&](const PlayerItemPtr& i, const QString&) {
        events.push_back(i == broken ? "failed broken" : "failed other");
        failed = i;
        heardAtFailure = recorder.sampleCount();
    });
    player.play();
    ASSERT_TRUE(waitUntil([&] { return failed != nullptr; }, 10000));
    // The whole good file was heard before the next one was reported as unplayable.
    EXPECT_GE(heardAtFailure, rate - rate / 20);
    // The whole list is compared, so a repeated or extra signal fails too. "to none" is absent
    // because an item that fails stays current, unlike one that plays to its end.
    EXPECT_EQ(events, (std::vector<std::string>{"end good", "to broken", "failed broken"}));
    EXPECT_EQ(player.currentItem(), broken);
    EXPECT_TRUE(player.hasFailed());
    EXPECT_EQ(player.timeControlStatus(), Status::Paused);
}

// An output that refuses every seek, as a stream that cannot be moved does: the refusal reaches the seek's caller.
GstElement* seekRefusingSink()
{
    GstElement* bin = gst_parse_bin_from_description("fakesink sync=true name=out", TRUE, nullptr);
    // This call and the two pad lookups below each return a new reference, dropped again before
    // the return. The bin keeps the objects alive, and with them the event function set here.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "out");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    GstPad* inward = gst_pad_get_peer(pad);  // the ghost pad's inner side, which passes upstream events on
    gst_pad_set_event_function(inward, [](GstPad* inner, GstObject* parent, GstEvent* event) -> gboolean {
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
            // An event function owns the event it is given, so a refused one is released here.
            // FALSE tells the sender that the seek was not handled.
            gst_event_unref(event);
            return FALSE;
        }
        return gst_pad_event_default(inner, parent, event);
    });
    gst_object_unref(inward);
    gst_object_unref(pad);
    gst_object_unref(sink);
    return bin;
}

TEST_F(QueuePlayerTest, ASeekWhileTheEndIsAnnouncedLoopsTheItem)
{
    // The seekable case has to come first: once set, the refusing factory stays in place for the
    // rest of the loop.
    for (const bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "seekable" : "seeks refused");
        if (!seekable)
            QueuePlayer::setSinkFactory(seekRefusingSink);
        auto item = makePlayerItem(tone("loop.wav", 1.0));
        QueuePlayer player({item});
        int ends = 0;
        bool dropped = false;
        QObject::connect(&player, &QueuePlayer::itemDidPlayToEnd, [&](const PlayerItemPtr&) {
            // Only the first end asks for a seek; without this condition the item would loop
            // forever and never be dropped. The seek is made while the player is still announcing
            // the end, so it has to count before the queue moves on.
            if (++ends == 1)
                player.seek(0);
        });
        QObject::connect(&player, &QueuePlayer::currentItemChanged,
                         [&](const PlayerItemPtr& n, const PlayerItemPtr&) { dropped = n == nullptr; });
        player.play();
        // The item is played again, to a second end.
        ASSERT_TRUE(waitUntil([&] { return ends == 2; }, 10000));
        EXPECT_EQ(ends, 2);
        ASSERT_TRUE(waitUntil([&] { return dropped; }));
    }
}

}  // namespace
