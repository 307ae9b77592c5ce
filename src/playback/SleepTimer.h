#pragma once

#include "platform/Date.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace sondrel {

template <typename T>
struct SharedInstance;

// Pauses playback after a number of minutes, or at the end of the song that plays. After firing it
// reads "just finished" for 2.5 s, then returns to idle. Main thread only; time from Clock::now().
class SleepTimer : public QObject {
    Q_OBJECT
public:
    static SleepTimer& shared();
    static void resetForTesting();

    bool isActive() const { return m_isActive; }
    double remainingSeconds() const { return m_remainingSeconds; }  // -1 in end-of-song mode
    double totalSeconds() const { return m_totalSeconds; }
    bool justFinished() const { return m_justFinished; }
    bool isEndOfSongMode() const { return m_isActive && m_remainingSeconds == -1; }

    void start(qint64 minutes);
    void startAtEndOfSong();
    void tick();
    void fire();
    void cancel();
    // "Al final de la canción" in end-of-song mode, else the whole seconds left as "m:ss".
    QString remainingText() const;

    static constexpr double kJustFinishedSeconds = 2.5;
    static inline const QString endOfSongText = QStringLiteral("Al final de la canción");

Q_SIGNALS:
    void isActiveChanged(bool active);
    void remainingSecondsChanged(double seconds);
    void justFinishedChanged(bool justFinished);

private:
    friend struct SharedInstance<SleepTimer>;
    SleepTimer() = default;
    void setActive(bool active);
    void setRemainingSeconds(double seconds);
    void setJustFinished(bool justFinished);
    void stopCountdown();

    bool m_isActive = false;
    double m_remainingSeconds = 0;
    double m_totalSeconds = 0;
    bool m_justFinished = false;
    QTimer* m_timer = nullptr;
    std::optional<Date> m_endDate;
    // Bumped by every firing and every arming or cancelling: a firing's delayed reset only runs when
    // nothing happened since.
    quint64 m_generation = 0;
};

}  // namespace sondrel
