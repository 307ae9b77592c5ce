#pragma once

// The up-next queue's logic: a snapshot of the player's upcoming tracks with its texts, the actions
// on rows (play, remove, sort by rating, clear), the context menu and the drag payload. The list
// widget shows `upcoming()` and forwards clicks, keys and drops here. Every edit goes to the player;
// the snapshot follows the player's queue, index and track 60 ms after a burst of changes.

#include "library/Track.h"
#include "platform/MenuSpec.h"

#include <QList>
#include <QObject>
#include <QString>

class QMimeData;

namespace sondrel {

class Debouncer;

// The upcoming part of the player's queue: the queue itself, shared with the player rather than copied (a
// queue may hold a library of tens of thousands of tracks), and where its upcoming part starts.
class UpcomingTracks {
public:
    UpcomingTracks() = default;
    UpcomingTracks(QList<Track> queue, qsizetype first);
    qsizetype size() const { return m_queue.size() - m_first; }
    bool isEmpty() const { return size() == 0; }
    const Track& operator[](qsizetype row) const { return m_queue.at(m_first + row); }
    QList<Track>::const_iterator begin() const { return m_queue.cbegin() + m_first; }
    QList<Track>::const_iterator end() const { return m_queue.cend(); }
    QList<Track> toList() const { return m_queue.mid(m_first); }

private:
    QList<Track> m_queue;
    qsizetype m_first = 0;
};

class QueueController : public QObject {
    Q_OBJECT
public:
    static inline const QString rowMimeType = QStringLiteral("com.sondrel.queue-row");
    // The queue as it stood when the drag began: current index, queue length, dragged entries' ids.
    static inline const QString stateMimeType = QStringLiteral("application/x-sondrel-queue-state");
    static inline const QString playCommand = QStringLiteral("playClicked");
    static inline const QString removeCommand = QStringLiteral("removeClicked");
    static constexpr int kDebounceMs = 60;

    explicit QueueController(QObject* parent = nullptr);

    const UpcomingTracks& upcoming() const { return m_upcoming; }
    QString nowText() const { return m_nowText; }
    QString summaryText() const { return m_summaryText; }
    bool isEmpty() const { return m_upcoming.isEmpty(); }  // the empty label shows; buttons disabled

    // Takes a new snapshot and recomputes the texts; emits reloaded().
    void reload();

    // Plays the upcoming row (position currentIndex + row + 1) with the whole queue as the list.
    void play(int row);
    void remove(const QList<int>& rows);
    // The rows "Quitar de la cola" removes: the clicked row alone when it is not selected, else the selection.
    static QList<int> rowsForRemoval(int clickedRow, const QList<int>& selectedRows);
    void sortByRating();
    void clear();

    // "Reproducir" and "Quitar de la cola" for a clicked row; nothing for a click on empty space.
    static QList<MenuSpec> contextMenu(int clickedRow);

    // The payload of a drag of these rows: their decimal indexes, one a line, and the queue's state.
    QMimeData* mimeData(const QList<int>& rows) const;
    // Moves the dragged rows to `destination` (a row of the list, or its count for the end). Refused,
    // with no call to the player, when the payload is not from this queue as it stands now (the
    // current track advanced, entries changed), an index is malformed, negative or out of range, or
    // the destination lies outside the list.
    bool drop(const QMimeData* data, int destination);

Q_SIGNALS:
    void reloaded();

private:
    UpcomingTracks m_upcoming;
    QString m_nowText;
    QString m_summaryText;
    Debouncer* m_debouncer = nullptr;
};

}  // namespace sondrel
