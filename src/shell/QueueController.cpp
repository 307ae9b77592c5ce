/*
 * Keeps a snapshot of the tracks after the current one, with its texts, and turns actions on its
 * rows into calls on the shared player. Player signals go through a debouncer to reload, so the
 * snapshot can lag behind the player for a moment. Row 0 is the track right after the current one.
 * For that reason play and drop check against the player's present queue as well, and a drag
 * carries enough state for drop to notice a change.
 */
#include "shell/QueueController.h"

#include "playback/PlayerManager.h"
#include "platform/Debouncer.h"
#include "shell/ViewHelpers.h"

#include <QCoreApplication>
#include <QMimeData>

#include <algorithm>
#include <optional>

namespace sondrel {

namespace {
QString queueText(const char* text) { return QCoreApplication::translate("QueueController", text); }

// A decimal integer with an optional sign; nothing for anything else.
std::optional<qint64> parseIndex(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
}  // namespace

// Holds the whole queue and the position where the upcoming part starts; a start past the end
// gives an empty range. The clamp reads the size of m_queue, so that member has to be initialised
// before m_first.
UpcomingTracks::UpcomingTracks(QList<Track> queue, qsizetype first)
    : m_queue(std::move(queue)), m_first(std::clamp<qsizetype>(first, 0, m_queue.size()))
{
}

QueueController::QueueController(QObject* parent) : QObject(parent)
{
    // A burst of the three signals below is gathered by the debouncer instead of rebuilding the
    // list for each one.
    m_debouncer = new Debouncer(kDebounceMs, this, [this] { reload(); });
    PlayerManager& player = PlayerManager::shared();
    for (auto signal : {&PlayerManager::queueChanged, &PlayerManager::currentIndexChanged,
                        &PlayerManager::currentTrackChanged})
        connect(&player, signal, this, [this] { m_debouncer->trigger(); });
    // Fills the state before the constructor returns. Nobody can be connected to reloaded yet, so
    // an owner has to read this first state itself.
    reload();
}

void QueueController::reload()
{
    const PlayerManager& player = PlayerManager::shared();
    // With a current index of 2 the view starts at 3; with -1 it starts at 0 and covers the whole
    // queue.
    m_upcoming = UpcomingTracks(player.queue(), qsizetype(std::max<qint64>(player.currentIndex() + 1, 0)));
    m_nowText.clear();
    if (const auto& track = player.currentTrack()) {
        m_nowText = queueText("Reproduciendo ahora") + QStringLiteral(": ") + displayTitle(*track);
        if (!track->artist.isEmpty())
            m_nowText += QStringLiteral(" — ") + track->artist;
    }
    m_summaryText = m_upcoming.isEmpty()
        ? QString()
        : QString::number(m_upcoming.size()) + QStringLiteral(" · ") + formatDuration(totalDuration(m_upcoming.begin(), m_upcoming.end()));
    Q_EMIT reloaded();
}

void QueueController::play(int row)
{
    if (row < 0 || row >= m_upcoming.size())
        return;
    PlayerManager& player = PlayerManager::shared();
    // The local copy keeps the track and the list valid during the call, even if the player
    // replaces its own queue.
    const QList<Track> queue = player.queue();
    // Current index 2 and row 0 give 3. The row was checked against the snapshot, so the result is
    // checked again against the live queue.
    const qint64 index = player.currentIndex() + row + 1;
    if (index < 0 || index >= queue.size())
        return;
    player.playFromList(queue[qsizetype(index)], queue, index, std::nullopt);
}

void QueueController::remove(const QList<int>& rows)
{
    if (rows.isEmpty())
        return;
    PlayerManager::shared().removeUpcomingTracks(QList<qsizetype>(rows.begin(), rows.end()));
}

QList<int> QueueController::rowsForRemoval(int clickedRow, const QList<int>& selectedRows)
{
    // With rows 1 and 2 selected, a click on 5 gives just 5, while a click on 2, or on no row at
    // all, gives both selected rows.
    if (clickedRow >= 0 && !selectedRows.contains(clickedRow))
        return {clickedRow};
    return selectedRows;
}

void QueueController::sortByRating() { PlayerManager::shared().sortUpcomingByRating(); }

void QueueController::clear() { PlayerManager::shared().clearUpcoming(); }

QList<MenuSpec> QueueController::contextMenu(int clickedRow)
{
    if (clickedRow < 0)
        return {};
    return {MenuSpec::item(queueText("Reproducir"), playCommand), MenuSpec::item(queueText("Quitar de la cola"), removeCommand)};
}

QMimeData* QueueController::mimeData(const QList<int>& rows) const
{
    const PlayerManager& player = PlayerManager::shared();
    QStringList indexes;
    // The state opens with the current index and the queue length, followed by one track id per
    // row. A row out of range is skipped in both lists, which keeps them paired.
    QStringList state{QString::number(player.currentIndex()), QString::number(player.queue().size())};
    for (int row : rows) {
        if (row < 0 || row >= m_upcoming.size())
            continue;
        indexes << QString::number(row);
        state << m_upcoming[row].id.toString(QUuid::WithoutBraces);
    }
    // Created without a parent, so ownership passes to the caller.
    auto* data = new QMimeData;
    data->setData(rowMimeType, indexes.join(QLatin1Char('\n')).toUtf8());
    data->setData(stateMimeType, state.join(QLatin1Char('\n')).toUtf8());
    return data;
}

bool QueueController::drop(const QMimeData* data, int destination)
{
    if (!data || !data->hasFormat(rowMimeType) || !data->hasFormat(stateMimeType))
        return false;
    PlayerManager& player = PlayerManager::shared();
    const QList<Track> upcoming = player.upcomingTracks();
    // A destination equal to the size is valid and means after the last row.
    if (destination < 0 || destination > upcoming.size())
        return false;

    const QStringList rowLines = QString::fromUtf8(data->data(rowMimeType)).split(QLatin1Char('\n'));
    const QStringList state = QString::fromUtf8(data->data(stateMimeType)).split(QLatin1Char('\n'));
    // Two dragged rows make two row lines and four state lines. A drag with no valid row splits
    // into one empty line against two state lines and is refused here.
    if (rowLines.isEmpty() || state.size() != rowLines.size() + 2)
        return false;
    // An index that fails to parse is an empty optional, which equals no number, so it is refused
    // too.
    if (parseIndex(state[0]) != player.currentIndex() || parseIndex(state[1]) != qint64(player.queue().size()))
        return false;

    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < rowLines.size(); ++i) {
        const std::optional<qint64> row = parseIndex(rowLines[i]);
        if (!row || *row < 0 || *row >= upcoming.size())
            return false;
        // Index and length can still match after a reorder; the ids show whether the same tracks
        // are in those rows.
        if (upcoming[qsizetype(*row)].id != QUuid::fromString(state[i + 2]))
            return false;
        offsets << qsizetype(*row);
    }
    // Reached once every row has passed, so a refused drop leaves the queue untouched.
    player.moveUpcomingTracks(offsets, destination);
    return true;
}

}  // namespace sondrel
