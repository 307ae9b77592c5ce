#pragma once

#include <QObject>

namespace sondrel {

template <typename T>
struct SharedInstance;

// Position and shown duration of the current track, written by the player twice a second while playing.
// Views that draw progress follow this instead of the whole player. Main thread only.
class PlayerProgress : public QObject {
    Q_OBJECT
public:
    static PlayerProgress& shared();
    static void resetForTesting();

    double currentTime() const { return m_currentTime; }  // seconds from the start of the file
    double duration() const { return m_duration; }        // end trim point when present, else the duration
    void setCurrentTime(double seconds);
    void setDuration(double seconds);

Q_SIGNALS:
    void currentTimeChanged(double seconds);
    void durationChanged(double seconds);
    void changed();

private:
    friend struct SharedInstance<PlayerProgress>;
    PlayerProgress() = default;
    double m_currentTime = 0;
    double m_duration = 0;
};

}  // namespace sondrel
