#pragma once

// Pauses playback when the sound stops going to a private output: headphones pulled from the jack, or
// Bluetooth or USB audio going away so that the system falls back to another output.

#include <QObject>
#include <QPointer>

#include <functional>

namespace sondrel {

class AudioOutputSource;

class HeadphoneWatcher : public QObject {
    Q_OBJECT
public:
    static HeadphoneWatcher& shared();
    // A fresh, unstarted watcher reading `source` (the system's monitor when null) and acting on the
    // given player hooks (the shared player's when empty).
    static void resetForTesting(AudioOutputSource* source = nullptr, std::function<bool()> isPlaying = {},
                                std::function<void()> pause = {});

    // Starts watching; later calls do nothing.
    void start();

    bool isPrivateOutput(quint32 device) const;
    // The "pauseOnHeadphoneUnplug" setting: its value when it is a yes/no value, yes otherwise.
    static bool pauseOnUnplugEnabled();

    void handleDefaultDeviceChange();
    void handleDataSourceChange();
    void installSourceListener(quint32 device);
    void removeSourceListener();

    quint32 watchedDevice() const { return m_watchedDevice; }
    bool wasPrivate() const { return m_wasPrivate; }
    bool isStarted() const { return m_started; }

private:
    HeadphoneWatcher(AudioOutputSource* source, std::function<bool()> isPlaying, std::function<void()> pause);
    AudioOutputSource* source() const;
    void applyPauseRule(bool nowPrivate);

    QPointer<AudioOutputSource> m_source;
    std::function<bool()> m_isPlaying;
    std::function<void()> m_pause;
    QMetaObject::Connection m_deviceListener;
    QMetaObject::Connection m_sourceListener;
    quint32 m_watchedDevice = 0;
    bool m_wasPrivate = false;
    bool m_started = false;
};

}  // namespace sondrel
