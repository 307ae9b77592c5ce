/*
 * Serves a flat list of tracks to a Qt view and remembers which track is current. Row lookups go
 * through track(), which answers null outside the list, so data(), isCurrent() and isAvailable()
 * need no range check of their own. setTracks() swaps the rows under a model reset, while a new
 * current track only emits dataChanged for the rows concerned.
 */
#include "views/library/TrackListModel.h"

#include "shell/ViewHelpers.h"

namespace sondrel {

TrackListModel::TrackListModel(QObject* parent) : QAbstractListModel(parent) {}

int TrackListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_tracks.size()); }

QVariant TrackListModel::data(const QModelIndex& index, int role) const
{
    const Track* t = track(index.row());
    if (!t || index.column() != 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayTitle(*t);
    case Qt::AccessibleTextRole:
        return displayTitle(*t) + QStringLiteral(", ") + t->artist;
    case Qt::ToolTipRole:  // the row cuts long titles and artists, narrow lists even short ones
        return t->artist.isEmpty() ? displayTitle(*t) : displayTitle(*t) + QLatin1Char('\n') + t->artist;
    default:
        return {};
    }
}

Qt::ItemFlags TrackListModel::flags(const QModelIndex& index) const
{
    // The invalid index is the list's root: drops are accepted there, between or after rows, and
    // no row is itself a drop target.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (canDrag && canDrag())
        f |= Qt::ItemIsDragEnabled;
    return f;
}

void TrackListModel::setTracks(const QList<Track>& tracks)
{
    beginResetModel();
    m_tracks = tracks;
    endResetModel();
}

const Track* TrackListModel::track(int row) const
{
    return row >= 0 && row < m_tracks.size() ? &m_tracks[row] : nullptr;
}

void TrackListModel::setCurrentTrackID(const std::optional<QUuid>& id)
{
    if (id == m_currentTrackID)
        return;
    // Kept before the overwrite, since the rows that lose the mark must repaint as well.
    const std::optional<QUuid> previous = m_currentTrackID;
    m_currentTrackID = id;
    if (previous)
        repaintRowsOf(*previous);
    if (id)
        repaintRowsOf(*id);
}

void TrackListModel::repaintRowsOf(const QUuid& id)
{
    // Runs to the end without stopping at a match, because a playlist can list one track in
    // several rows.
    for (int row = 0; row < m_tracks.size(); ++row)
        if (m_tracks.at(row).id == id)
            Q_EMIT dataChanged(index(row), index(row));
}

bool TrackListModel::isCurrent(int row) const
{
    const Track* t = track(row);
    return t && m_currentTrackID && t->id == *m_currentTrackID;
}

bool TrackListModel::isAvailable(int row) const
{
    const Track* t = track(row);
    if (!t)
        return false;
    return availability ? availability(*t) : t->isAvailable();
}

}  // namespace sondrel
