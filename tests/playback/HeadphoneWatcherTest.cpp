/*
 * Checks when playback pauses because sound would move from a private output, such as headphones,
 * to one that others hear. Most tests drive the shared HeadphoneWatcher through a fake output
 * source: it is reset with that source and two callbacks, started on a device, and then told of
 * device or source changes whose pauses are counted. Other tests cover the real
 * AudioOutputMonitor, first the functions that classify devices and ports, then hand-made sink
 * lists, then a private sound server. In the fake-driven tests the counts are read straight after
 * the signal, while the server tests wait, since news from the server arrives later.
 */
#include "playback/HeadphoneWatcher.h"
#include "platform/AudioOutputMonitor.h"
#include "platform/UserDefaults.h"
#include "support/PrivateSoundServer.h"
#include "support/TestEnvironment.h"

#include <QMap>
#include <QProcess>
#include <QStandardPaths>

using namespace sondrel;
using sondrel::test::PrivateSoundServer;

namespace {

// Output devices as a test describes them; changes are announced like the real monitor does.
class FakeOutputs : public AudioOutputSource {
public:
    // An aggregate: the brace lists in SetUp fill transport, hasDataSource and source in this
    // order, so reordering the fields would change what they mean.
    struct Device {
        OutputTransport transport = OutputTransport::unknown;
        bool hasDataSource = false;
        std::optional<OutputDataSource> source;
    };

    // 0 stands for no output device at all, which is also the state before a test picks one.
    quint32 defaultOutputDevice() const override { return current; }
    // QMap::value gives a default Device for an id that is not in the map and inserts nothing, so
    // an unknown id reads as an unknown transport without a data source.
    OutputTransport transportType(quint32 d) const override { return devices.value(d).transport; }
    bool hasDataSource(quint32 d) const override { return devices.value(d).hasDataSource; }
    std::optional<OutputDataSource> dataSource(quint32 d) const override
    {
        // A stored source is hidden while hasDataSource is false, so the two reads cannot
        // contradict each other.
        return devices.value(d).hasDataSource ? devices.value(d).source : std::nullopt;
    }

    // The new device is stored before the signal goes out, so a listener that reads
    // defaultOutputDevice() in its slot already gets the new one.
    void switchTo(quint32 device)
    {
        current = device;
        Q_EMIT defaultOutputDeviceChanged();
    }
    // Announces the change for whichever device is named, default or not;
    // TheSourceListenerFollowsTheDefaultDevice relies on that to send a change from a device no
    // longer in use.
    void selectSource(quint32 device, OutputDataSource source)
    {
        devices[device].source = source;
        Q_EMIT dataSourceChanged(device);
    }

    QMap<quint32, Device> devices;
    quint32 current = 0;
};

// Keys into FakeOutputs::devices. 0 is left out because it means no device.
enum : quint32 { kBuiltIn = 1, kBluetooth = 2, kUsb = 3, kHdmi = 4, kBluetoothLE = 5, kUsbNoSource = 6 };

class HeadphoneWatcherTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        outputs.devices[kBuiltIn] = {OutputTransport::builtIn, true, OutputDataSource::other};
        outputs.devices[kBluetooth] = {OutputTransport::bluetooth, false, std::nullopt};
        outputs.devices[kBluetoothLE] = {OutputTransport::bluetoothLE, false, std::nullopt};
        outputs.devices[kUsb] = {OutputTransport::usb, true, OutputDataSource::other};
        outputs.devices[kUsbNoSource] = {OutputTransport::usb, false, std::nullopt};
        outputs.devices[kHdmi] = {OutputTransport::other, true, OutputDataSource::other};
        // The pause callback clears `playing` as a real player would, so a further loss of private
        // output pauses again only after the test sets `playing` back to true.
        HeadphoneWatcher::resetForTesting(
            &outputs, [this] { ++playingReads; return playing; }, [this] { ++pauses; playing = false; });
    }
    void TearDown() override
    {
        // The watcher is shared and outlives a single test, while its callbacks capture this
        // fixture and its source is a member of it; it is reset here, before the fixture is
        // destroyed.
        HeadphoneWatcher::resetForTesting();
        IsolatedTest::TearDown();
    }
    HeadphoneWatcher& watcher() { return HeadphoneWatcher::shared(); }
    // Writes the starting state without any signal, so the watcher takes it as its initial state
    // and not as a change. Without a `source` the device keeps the one it had.
    void startOn(quint32 device, std::optional<OutputDataSource> source = std::nullopt)
    {
        if (source)
            outputs.devices[device].source = *source;
        outputs.current = device;
        watcher().start();
    }

    FakeOutputs outputs;
    bool playing = true;
    // Counts how often the watcher asked whether something is playing, which shows whether it got
    // as far as considering a pause. Callbacks that a test installs itself may leave it untouched.
    int playingReads = 0;
    int pauses = 0;
};

}  // namespace

// isPrivateOutput() is asked directly and the watcher is never started: the answer depends on the
// device's current readings, not on an earlier change.
TEST_F(HeadphoneWatcherTest, PrivateOutputs)
{
    struct Case {
        quint32 device;
        std::optional<OutputDataSource> source;
        bool isPrivate;
    };
    const Case cases[] = {
        {0, std::nullopt, false},
        {kBuiltIn, OutputDataSource::other, false},
        {kBuiltIn, OutputDataSource::headphones, true},
        {kBluetooth, std::nullopt, true},
        {kBluetoothLE, std::nullopt, true},
        {kUsb, OutputDataSource::other, true},  // USB is private whatever its source
        {kHdmi, OutputDataSource::headphones, false},  // only built-in devices count by their source
        {99, std::nullopt, false},  // unknown device: every read fails
    };
    for (const Case& c : cases) {
        // Only cases with a source write to the map. An unconditional write through operator[]
        // would create device 99 and spoil the case of an unknown device.
        if (c.source)
            outputs.devices[c.device].source = *c.source;
        EXPECT_EQ(watcher().isPrivateOutput(c.device), c.isPrivate) << "device " << c.device;
    }
}

TEST_F(HeadphoneWatcherTest, DeviceChangesThatPauseAndThoseThatDoNot)
{
    struct Case {
        const char* what;
        quint32 from;
        std::optional<OutputDataSource> fromSource;
        quint32 to;
        std::optional<OutputDataSource> toSource;
        int pauses;
    };
    // A pause is due only when the old output was private and the new one is not. Jack headphones
    // to HDMI goes from private to not private, so 1; jack headphones to Bluetooth stays private,
    // so 0. Ending on device 0 counts as not private.
    const Case cases[] = {
        {"Bluetooth headphones gone, speakers take over", kBluetooth, {}, kBuiltIn, OutputDataSource::other, 1},
        {"Bluetooth LE gone", kBluetoothLE, {}, kBuiltIn, OutputDataSource::other, 1},
        {"USB headset unplugged", kUsb, {}, kHdmi, {}, 1},
        {"USB headset gone and no device left", kUsbNoSource, {}, 0, {}, 1},
        {"Bluetooth to USB headset", kBluetooth, {}, kUsb, {}, 0},
        {"speakers to HDMI", kBuiltIn, OutputDataSource::other, kHdmi, {}, 0},
        {"speakers to Bluetooth", kBuiltIn, OutputDataSource::other, kBluetooth, {}, 0},
        {"jack headphones to Bluetooth", kBuiltIn, OutputDataSource::headphones, kBluetooth, {}, 0},
        {"jack headphones to HDMI", kBuiltIn, OutputDataSource::headphones, kHdmi, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new watcher for each case keeps the remembered device and privacy of the last case
        // from leaking in.
        HeadphoneWatcher::resetForTesting(&outputs, [this] { return playing; }, [this] { ++pauses; });
        // The device map is shared by the cases, and one that started on jack headphones leaves
        // that source behind; without this, a later case could find the speakers marked as
        // headphones.
        outputs.devices[kBuiltIn].source = c.fromSource.value_or(OutputDataSource::other);
        pauses = 0;
        playing = true;
        startOn(c.from, c.fromSource);
        EXPECT_EQ(pauses, 0);  // nothing is paused at start
        // Written directly, without a signal, so the device switch below is the only change the
        // watcher is told of.
        if (c.toSource)
            outputs.devices[c.to].source = *c.toSource;
        outputs.switchTo(c.to);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(watcher().watchedDevice(), c.to);
    }
}

TEST_F(HeadphoneWatcherTest, PullingHeadphonesFromTheJackPausesPluggingThemInDoesNot)
{
    // The default device stays the same throughout; only its data source changes, as with a jack
    // that shares one sound card with the speakers.
    startOn(kBuiltIn, OutputDataSource::other);
    outputs.selectSource(kBuiltIn, OutputDataSource::headphones);  // plugged in
    EXPECT_EQ(pauses, 0);
    EXPECT_TRUE(watcher().wasPrivate());
    outputs.selectSource(kBuiltIn, OutputDataSource::other);  // pulled out
    EXPECT_EQ(pauses, 1);
    EXPECT_FALSE(watcher().wasPrivate());
}

TEST_F(HeadphoneWatcherTest, UnplugWhilePausedLeavesThePlayerAloneButIsRemembered)
{
    startOn(kBuiltIn, OutputDataSource::headphones);
    playing = false;
    outputs.selectSource(kBuiltIn, OutputDataSource::other);
    EXPECT_EQ(pauses, 0);
    EXPECT_FALSE(watcher().wasPrivate());

    // Plugging in again while paused must make the output private once more, or the next unplug,
    // now with playback running, would not count as a loss.
    outputs.selectSource(kBuiltIn, OutputDataSource::headphones);
    playing = true;
    outputs.selectSource(kBuiltIn, OutputDataSource::other);
    EXPECT_EQ(pauses, 1);
}

TEST_F(HeadphoneWatcherTest, TheSettingTurnsThePauseOff)
{
    struct Case {
        QVariant stored;  // invalid: absent
        int pauses;
    };
    // Only a stored false turns the pause off. An absent value counts as on, and so does the
    // string "no", which is not read as a boolean.
    const Case cases[] = {{QVariant(), 1}, {QVariant(true), 1}, {QVariant(false), 0}, {QVariant(QStringLiteral("no")), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        UserDefaults::standard().set(QStringLiteral("pauseOnHeadphoneUnplug"), c.stored);
        HeadphoneWatcher::resetForTesting(&outputs, [this] { ++playingReads; return playing; }, [this] { ++pauses; });
        pauses = 0;
        playingReads = 0;
        startOn(kBuiltIn, OutputDataSource::headphones);
        outputs.selectSource(kBuiltIn, OutputDataSource::other);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(playingReads, c.pauses);  // with the setting off the player is not even asked
        EXPECT_FALSE(watcher().wasPrivate());
    }
}

TEST_F(HeadphoneWatcherTest, TheSourceListenerFollowsTheDefaultDevice)
{
    startOn(kBuiltIn, OutputDataSource::headphones);
    outputs.switchTo(kBluetooth);  // both private: no pause
    EXPECT_EQ(pauses, 0);
    // A change on the old device is no longer heard.
    outputs.selectSource(kBuiltIn, OutputDataSource::other);
    // Had the old device still been listened to, its switch to speakers could have been taken for
    // a loss of the headphones, though the sound now goes to Bluetooth.
    EXPECT_EQ(pauses, 0);
    EXPECT_TRUE(watcher().wasPrivate());

    // A device without a data source: only default-device changes are seen.
    outputs.switchTo(kUsbNoSource);
    // Emitted by hand, because selectSource would also store a source on a device that is meant to
    // have none.
    Q_EMIT outputs.dataSourceChanged(kUsbNoSource);
    EXPECT_EQ(pauses, 0);
    // The built-in source was set to `other` above while the device was not in use, so this goes
    // from private USB to speakers.
    outputs.switchTo(kBuiltIn);  // speakers now: pauses
    EXPECT_EQ(pauses, 1);
}

TEST_F(HeadphoneWatcherTest, StartingTwiceRegistersNothingMore)
{
    startOn(kBluetooth);
    watcher().start();
    outputs.switchTo(kBuiltIn);
    EXPECT_EQ(pauses, 1);
    // The pause callback clears `playing`, so a change handled twice could still end in one pause;
    // the number of reads catches a second handling that asks again.
    EXPECT_EQ(playingReads, 1);
}

TEST(AudioOutputMonitor, TransportAndPortClassification)
{
    struct Case {
        const char* bus;
        const char* formFactor;
        OutputTransport transport;
    };
    // A known bus decides the transport. With no bus, the form factor "internal" still gives
    // builtIn, and with neither the result is unknown, unlike "firewire", a bus that is named but
    // falls under other.
    const Case cases[] = {
        {"bluetooth", "headphone", OutputTransport::bluetooth},
        {"usb", "headset", OutputTransport::usb},
        {"pci", "internal", OutputTransport::builtIn},
        {"platform", "", OutputTransport::builtIn},
        {"", "internal", OutputTransport::builtIn},
        {"firewire", "", OutputTransport::other},
        {"", "", OutputTransport::unknown},  // a virtual or network sink
    };
    for (const Case& c : cases)
        EXPECT_EQ(transportFromProperties(QString::fromUtf8(c.bus), QString::fromUtf8(c.formFactor)), c.transport) << c.bus;

    // The port type comes first, and the name matters only when the type is 0. So type 1 gives
    // `other` even though its port name contains "headphone", while type 0 with a headphones name
    // gives `headphones`.
    EXPECT_EQ(dataSourceFromPort(3 /* headphones */, QStringLiteral("analog-output-headphones")), OutputDataSource::headphones);
    EXPECT_EQ(dataSourceFromPort(0, QStringLiteral("analog-output-headphones")), OutputDataSource::headphones);
    EXPECT_EQ(dataSourceFromPort(0, QStringLiteral("analog-output-speaker")), OutputDataSource::other);
    EXPECT_EQ(dataSourceFromPort(1 /* speaker */, QStringLiteral("x-headphone-ish")), OutputDataSource::other);
}

TEST_F(HeadphoneWatcherTest, MonitorAnnouncesDefaultDeviceAndActivePortChanges)
{
    AudioOutputMonitor monitor;  // no sound server in the isolated runtime folder: inert until pictures arrive
    EXPECT_EQ(monitor.defaultOutputDevice(), 0u);
    int defaultChanges = 0;
    QList<quint32> sourceChanges;
    QObject::connect(&monitor, &AudioOutputSource::defaultOutputDeviceChanged, [&] { ++defaultChanges; });
    QObject::connect(&monitor, &AudioOutputSource::dataSourceChanged, [&](quint32 d) { sourceChanges << d; });

    const AudioSinkInfo speakers{1, QStringLiteral("alsa.analog"), OutputTransport::builtIn, true, OutputDataSource::other};
    AudioSinkInfo headphones = speakers;
    headphones.activePort = OutputDataSource::headphones;
    const AudioSinkInfo bluetooth{8, QStringLiteral("bluez.sink"), OutputTransport::bluetooth, false, std::nullopt};

    // The default is given by name and reported by index: "bluez.sink" matches sink 8, so the
    // default moves from 0 to 8 and is announced once.
    monitor.apply(QStringLiteral("bluez.sink"), {speakers, bluetooth});
    EXPECT_EQ(monitor.defaultOutputDevice(), 8u);
    EXPECT_EQ(monitor.transportType(8), OutputTransport::bluetooth);
    EXPECT_EQ(defaultChanges, 1);
    monitor.apply(QStringLiteral("bluez.sink"), {speakers, bluetooth});  // nothing changed
    EXPECT_EQ(defaultChanges, 1);
    monitor.apply(QStringLiteral("alsa.analog"), {speakers});  // headphones gone
    EXPECT_EQ(defaultChanges, 2);
    monitor.apply(QStringLiteral("alsa.analog"), {headphones});  // jack plugged
    // The one entry comes from the port change on sink 1. The earlier move from sink 8 to sink 1
    // was announced as a change of default device only.
    EXPECT_EQ(sourceChanges, QList<quint32>{1});
    EXPECT_EQ(monitor.dataSource(1), OutputDataSource::headphones);
    EXPECT_TRUE(monitor.hasDataSource(1));
    EXPECT_FALSE(monitor.hasDataSource(8));
}


TEST_F(HeadphoneWatcherTest, BluetoothGoingAwayOnARealSoundServerPauses)
{
    PrivateSoundServer server;
    if (!server.available())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(server.isRunning());
    // A null sink plays nowhere, but its device.bus property makes the monitor classify it as
    // Bluetooth, so no hardware is needed. The reply is kept because unload-module needs it below.
    const auto bluetooth = server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                         QStringLiteral("sink_name=bt"), QStringLiteral("sink_properties=device.bus=bluetooth")});
    ASSERT_TRUE(bluetooth);
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("bt")}));

    AudioOutputMonitor monitor;
    // The monitor learns the server's state asynchronously. The watcher is started only once the
    // Bluetooth sink is seen, so that it begins on a private output.
    ASSERT_TRUE(test::waitUntil([&] { return monitor.transportType(monitor.defaultOutputDevice()) == OutputTransport::bluetooth; }));
    // This pause callback leaves `playing` true, so the second loss of the headphones is counted
    // too.
    HeadphoneWatcher::resetForTesting(&monitor, [this] { return playing; }, [this] { ++pauses; });
    watcher().start();
    EXPECT_TRUE(watcher().wasPrivate());

    // The user picks the speakers: the sound would leave the headphones.
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}));
    ASSERT_TRUE(test::waitUntil([&] { return pauses == 1; }));
    EXPECT_EQ(monitor.transportType(monitor.defaultOutputDevice()), OutputTransport::builtIn);
    EXPECT_FALSE(watcher().wasPrivate());

    // Back on the headphones, which then disconnect: the server falls back to the speakers.
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("bt")}));
    // The sink must not be unloaded before the watcher has seen the return to it; otherwise there
    // would be no private output to lose and no second pause.
    ASSERT_TRUE(test::waitUntil([&] { return watcher().wasPrivate(); }));
    EXPECT_EQ(pauses, 1);
    ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), *bluetooth}));
    ASSERT_TRUE(test::waitUntil([&] { return pauses == 2; }));
    EXPECT_EQ(monitor.transportType(monitor.defaultOutputDevice()), OutputTransport::builtIn);
}

TEST_F(HeadphoneWatcherTest, TheMonitorFollowsARestartedSoundServer)
{
    PrivateSoundServer server;
    if (!server.available())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(server.isRunning());
    AudioOutputMonitor monitor;
    // Waits for a first working connection, so that what follows tests reconnecting and not a late
    // first connect.
    ASSERT_TRUE(test::waitUntil([&] { return monitor.transportType(monitor.defaultOutputDevice()) == OutputTransport::builtIn; }));

    server.stop();
    server.start();
    ASSERT_TRUE(server.isRunning());
    // The Bluetooth sink is created only after the restart, so the monitor can report it only by
    // having reached the new server.
    ASSERT_TRUE(server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=bt"),
                              QStringLiteral("sink_properties=device.bus=bluetooth")}));
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("bt")}));
    // The wait allows for the monitor's own delay before it reconnects, plus 10 s for the
    // connection and the news of the sink.
    EXPECT_TRUE(test::waitUntil([&] { return monitor.transportType(monitor.defaultOutputDevice()) == OutputTransport::bluetooth; },
                                AudioOutputMonitor::kReconnectDelayMs + 10000));
}
