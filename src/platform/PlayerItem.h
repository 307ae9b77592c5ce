#pragma once

#include <QMetaType>
#include <QUrl>

#include <cmath>
#include <memory>

namespace sondrel {

// One entry of a QueuePlayer: a file URL with its identity (the shared pointer) and the queue position
// the item was built for, so that a queue holding one file twice still tells its entries apart.
class PlayerItem {
public:
    PlayerItem(QUrl url, qint64 queuePosition = -1) : m_url(std::move(url)), m_queuePosition(queuePosition) {}

    const QUrl& url() const { return m_url; }
    qint64 queuePosition() const { return m_queuePosition; }

    // Seconds; NaN until the player has loaded the item.
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    bool hasKnownDuration() const { return std::isfinite(m_duration) && m_duration > 0; }

    // Where its stream stopped (its end, or a failure after some of it played), in seconds; NaN until then.
    // Main thread only.
    double endedAt() const { return m_endedAt; }
    void setEndedAt(double seconds) { m_endedAt = seconds; }

    // Where the last seek took the item, in seconds; NaN while it was never moved. Main thread only.
    double seekedTo() const { return m_seekedTo; }
    void setSeekedTo(double seconds) { m_seekedTo = seconds; }

private:
    const QUrl m_url;  // immutable: read from streaming threads
    const qint64 m_queuePosition;
    double m_duration = std::nan("");  // main thread only
    double m_endedAt = std::nan("");
    double m_seekedTo = std::nan("");
};

using PlayerItemPtr = std::shared_ptr<PlayerItem>;

inline PlayerItemPtr makePlayerItem(const QUrl& url, qint64 queuePosition = -1)
{
    return std::make_shared<PlayerItem>(url, queuePosition);
}

}  // namespace sondrel

Q_DECLARE_METATYPE(sondrel::PlayerItemPtr)
