#pragma once

#include <QObject>
#include <QUuid>

#include <optional>

namespace sondrel {

template <typename T>
struct SharedInstance;

// The current track's identifier and the playing flag, for lists that mark the playing row without
// following every change of the player. Main thread only.
class PlayerStateProxy : public QObject {
    Q_OBJECT
public:
    static PlayerStateProxy& shared();
    static void resetForTesting();

    std::optional<QUuid> currentTrackID() const { return m_currentTrackID; }
    bool isPlaying() const { return m_isPlaying; }
    void setCurrentTrackID(std::optional<QUuid> id);
    void setIsPlaying(bool playing);

Q_SIGNALS:
    void currentTrackIDChanged();
    void isPlayingChanged(bool playing);
    void changed();

private:
    friend struct SharedInstance<PlayerStateProxy>;
    PlayerStateProxy() = default;
    std::optional<QUuid> m_currentTrackID;
    bool m_isPlaying = false;
};

}  // namespace sondrel
