/*
 * Compares whether the sound went to a private output before and after a change, and pauses the
 * player when it no longer does. start() records the first state without pausing; from then on a
 * change of the default device, or of the watched device's data source, reaches applyPauseRule(),
 * which compares it with m_wasPrivate. The data source listener belongs to one device, so it is
 * replaced when the default device changes.
 */
#include "playback/HeadphoneWatcher.h"

#include "playback/PlayerManager.h"
#include "platform/AudioOutputMonitor.h"
#include "platform/UserDefaults.h"

namespace sondrel {

namespace {
HeadphoneWatcher* g_watcher = nullptr;
}

HeadphoneWatcher& HeadphoneWatcher::shared()
{
    if (!g_watcher)
        g_watcher = new HeadphoneWatcher(nullptr, {}, {});
    return *g_watcher;
}

void HeadphoneWatcher::resetForTesting(AudioOutputSource* source, std::function<bool()> isPlaying,
                                       std::function<void()> pause)
{
    // References taken from shared() before this call dangle afterwards.
    delete g_watcher;
    g_watcher = new HeadphoneWatcher(source, std::move(isPlaying), std::move(pause));
}

HeadphoneWatcher::HeadphoneWatcher(AudioOutputSource* source, std::function<bool()> isPlaying,
                                   std::function<void()> pause)
    : m_source(source), m_isPlaying(std::move(isPlaying)), m_pause(std::move(pause))
{
    if (!m_isPlaying)
        m_isPlaying = []() { return PlayerManager::shared().isPlaying(); };
    if (!m_pause)
        m_pause = []() { PlayerManager::shared().pause(); };
}

AudioOutputSource* HeadphoneWatcher::source() const
{
    // A QPointer turns null when its object is destroyed, so the shared monitor also takes over
    // from a given source that is gone.
    if (m_source)
        return m_source;
    return &AudioOutputMonitor::shared();
}

void HeadphoneWatcher::start()
{
    if (m_started)
        return;
    m_started = true;
    AudioOutputSource* output = source();
    m_deviceListener = connect(output, &AudioOutputSource::defaultOutputDeviceChanged, this,
                               &HeadphoneWatcher::handleDefaultDeviceChange);
    m_watchedDevice = output->defaultOutputDevice();
    m_wasPrivate = isPrivateOutput(m_watchedDevice);
    installSourceListener(m_watchedDevice);
}

bool HeadphoneWatcher::isPrivateOutput(quint32 device) const
{
    if (device == 0)
        return false;
    const AudioOutputSource* output = source();
    switch (output->transportType(device)) {
    case OutputTransport::bluetooth:
    case OutputTransport::bluetoothLE:
    case OutputTransport::usb:
        return true;
    case OutputTransport::builtIn:
        // The built-in device can play through the jack or the speakers, so its data source
        // decides.
        return output->hasDataSource(device) && output->dataSource(device) == OutputDataSource::headphones;
    default:
        return false;
    }
}

bool HeadphoneWatcher::pauseOnUnplugEnabled()
{
    return UserDefaults::standard().boolValue(QStringLiteral("pauseOnHeadphoneUnplug")).value_or(true);
}

void HeadphoneWatcher::applyPauseRule(bool nowPrivate)
{
    // Tested in this order: the setting is read only after an unplug, the player only when it is on.
    if (m_wasPrivate && !nowPrivate && pauseOnUnplugEnabled() && m_isPlaying())
        m_pause();
    // Updated even when nothing was paused. Bluetooth to USB stays private and plays on; Bluetooth
    // to built-in speakers pauses once, and a later change to another output that is not private
    // does not pause again.
    m_wasPrivate = nowPrivate;
}

void HeadphoneWatcher::installSourceListener(quint32 device)
{
    if (device == 0 || !source()->hasDataSource(device))
        return;
    m_sourceListener = connect(source(), &AudioOutputSource::dataSourceChanged, this, [this, device](quint32 changed) {
        if (changed == device)
            handleDataSourceChange();
    });
}

void HeadphoneWatcher::removeSourceListener()
{
    if (!m_sourceListener || m_watchedDevice == 0)
        return;
    disconnect(m_sourceListener);
    m_sourceListener = {};
}

void HeadphoneWatcher::handleDefaultDeviceChange()
{
    // Must come before m_watchedDevice changes: removeSourceListener() does nothing while that is
    // 0, so the old connection would stay when the new device is 0.
    removeSourceListener();
    const quint32 device = source()->defaultOutputDevice();
    applyPauseRule(isPrivateOutput(device));
    m_watchedDevice = device;
    installSourceListener(device);
}

void HeadphoneWatcher::handleDataSourceChange() { applyPauseRule(isPrivateOutput(m_watchedDevice)); }

}  // namespace sondrel
