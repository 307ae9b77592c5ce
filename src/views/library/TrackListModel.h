#pragma once

// The rows of a song list for a view: one track per row, which row shows the player's track, and
// whether a track's file can be reached (asked once per track through the owner's memo).

#include "library/Track.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

namespace sondrel {

class TrackListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TrackListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces every row (a model reset).
    void setTracks(const QList<Track>& tracks);
    // Gives the rows new values that change nothing they show (the same tracks, row for row): no reset, no
    // repaint, the selection and the scroll position stay.
    template <typename F>
    void refreshTracks(F&& change)
    {
        [[maybe_unused]] const qsizetype rows = m_tracks.size();
        change(m_tracks);
        Q_ASSERT(m_tracks.size() == rows);
    }
    const QList<Track>& tracks() const { return m_tracks; }
    const Track* track(int row) const;

    // The player's track: its rows repaint, and so do the rows that showed the previous one.
    void setCurrentTrackID(const std::optional<QUuid>& id);
    const std::optional<QUuid>& currentTrackID() const { return m_currentTrackID; }
    bool isCurrent(int row) const;

    std::function<bool(const Track&)> availability;
    bool isAvailable(int row) const;

    // Rows may be dragged (set by the owner); drags are offered only then.
    std::function<bool()> canDrag;

private:
    void repaintRowsOf(const QUuid& id);

    QList<Track> m_tracks;
    std::optional<QUuid> m_currentTrackID;
};

}  // namespace sondrel
