// The player's answers to its pipeline's bus: stream starts and ends, errors, a failed next item.

#include "platform/QueuePlayer.h"
#include "platform/GStreamer.h"
#include "platform/Log.h"

#include <gst/gst.h>

#include <QCoreApplication>

#include <cmath>
#include <utility>

namespace sondrel {

namespace {

// Why an item does not play, in a few words for the user, from GStreamer's error (whose own text is for the log).
QString failureReasonOf(const GError* error)
{
    if (!error)
        return QueuePlayer::kDamaged;
    if (error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN)
        return QueuePlayer::kNoDecoder;
    if (error->domain == GST_STREAM_ERROR)
        return error->code == GST_STREAM_ERROR_CODEC_NOT_FOUND ? QueuePlayer::kNoDecoder : QueuePlayer::kDamaged;
    if (error->domain == GST_RESOURCE_ERROR) {
        switch (error->code) {
        case GST_RESOURCE_ERROR_NOT_FOUND:
        case GST_RESOURCE_ERROR_OPEN_READ:
        case GST_RESOURCE_ERROR_READ:
        case GST_RESOURCE_ERROR_SEEK:
        case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
            return QueuePlayer::kUnreadable;
        default:
            return QueuePlayer::kOutputFailed;  // the sink's device
        }
    }
    return QueuePlayer::kPlayerError;
}

}  // namespace

void QueuePlayer::handleMessage(GstMessage* message, const QByteArray& streamUri, GstElement* streamBin)
{
    if (!m_pipeline)
        return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline))
            handleAsyncDone();
        break;
    case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline)) {
            GstState oldState, newState, pending;
            gst_message_parse_state_changed(message, &oldState, &newState, &pending);
            if (newState == GST_STATE_PAUSED && m_pauseTakingEffect && !m_wantPlaying) {
                m_pauseTakingEffect = false;
                applyVolume();
            }
            if (newState == GST_STATE_PLAYING) {
                m_everPlaying = true;
                m_reopenedForPlay = false;
                m_sincePaused.invalidate();
            } else if (oldState == GST_STATE_PLAYING) {
                m_sincePaused.start();
            }
            if (newState == GST_STATE_PLAYING && m_wantPlaying && !m_failed) {
                const bool changed = m_status != TimeControlStatus::Playing;
                setStatus(TimeControlStatus::Playing);
                if (changed) {
                    emitTick();
                    scheduleTick();
                }
            }
        }
        break;
    case GST_MESSAGE_STREAM_START: {
        guint group = 0;
        gst_message_parse_group_id(message, &group);
        handleStreamStart(group);
        break;
    }
    case GST_MESSAGE_DURATION_CHANGED:
        updateDuration();
        break;
    case GST_MESSAGE_EOS:
        handleEndOfStream();
        break;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString text = QString::fromUtf8(error ? error->message : "error");
        const QString reason = failureReasonOf(error);
        g_clear_error(&error);
        g_free(debug);
        handleError(reason, text, streamUri, streamBin);
        break;
    }
    default:
        break;
    }
}

void QueuePlayer::handleAsyncDone()
{
    if (m_failed)
        return;
    if (!m_prerolled) {
        m_prerolled = true;
        m_sincePrerolled.start();
        updateDuration();
    } else if (m_seekInFlight) {
        m_seekInFlight = false;
        m_lastPosition = m_seekTarget;
        if (!m_pendingSeek) {
            Q_EMIT seekCompleted(m_seekTarget);
            emitTick();
            scheduleTick();
        }
    }
    applyPendingSeekOrPlay();
}

void QueuePlayer::applyPendingSeekOrPlay()
{
    if (m_pendingSeek) {
        startSeek(*m_pendingSeek);
        return;
    }
    if (m_wantPlaying && m_prerolled && !m_seekInFlight)
        setPipelinePlaying();
}

void QueuePlayer::updateDuration()
{
    const auto item = currentItem();
    if (!item)
        return;
    if (item->url().isLocalFile())
        if (const auto trimmed = m_trimmer.trimmedDuration(item->url().toLocalFile())) {
            item->setDuration(*trimmed);
            return;
        }
    gint64 duration = 0;
    if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
        item->setDuration(nanosToSeconds(duration));
}

void QueuePlayer::handleStreamStart(unsigned groupID)
{
    // The first stream start after a URI was set belongs to that item; a short file may already have
    // asked for the next URI by then.
    if (!m_currentStreamStarted) {
        m_currentStreamStarted = true;
        m_currentGroup = groupID;
        return;
    }
    PlayerItemPtr oldItem, newItem;
    {
        std::lock_guard lock(m_mutex);
        if (m_handed.isEmpty() || m_handed.first() == m_current)
            return;
        oldItem = m_current;
        newItem = m_handed.takeFirst();
        m_items.removeOne(oldItem);
        if (!m_items.contains(newItem))
            m_items.prepend(newItem);
        m_current = newItem;
    }
    m_previousItem = oldItem;
    m_previousGroup = std::exchange(m_currentGroup, groupID);
    // The last position read of the stream that ended: within a tick of its end.
    if (oldItem)
        oldItem->setEndedAt(m_lastPosition);
    m_staleFloor = oldItem && oldItem->hasKnownDuration() ? oldItem->duration() : m_lastPosition;
    m_lastPosition = 0;
    m_positionStale = true;
    m_sinceSwitch.start();
    QPointer<QueuePlayer> self(this);
    Q_EMIT itemDidPlayToEnd(oldItem);
    if (!self)
        return;
    Q_EMIT currentItemChanged(newItem, oldItem);
    if (self)
        scheduleTick();
}

void QueuePlayer::handleEndOfStream()
{
    const auto item = currentItem();
    // An end reported before a flushing seek took effect is stale: the seek restarts the item.
    if (!item || m_seekInFlight || m_pendingSeek)
        return;
    // A stream that ends before any of its audio reached the output (a file cut before its first audio)
    // did not play: that is a failure, not the end of the item.
    if (!m_streamReachedOutput->load()) {
        handleError(kNoAudio, QStringLiteral("no hay audio que reproducir"), {}, nullptr);
        return;
    }
    QPointer<QueuePlayer> self(this);
    m_tickTimer.stop();
    item->setEndedAt(currentTime());
    if (item->hasKnownDuration())
        m_lastPosition = item->duration();
    // A seek asked for while the end is announced (a loop) keeps the item and restarts it.
    m_inEndEmission = true;
    m_restartedAtEnd = false;
    Q_EMIT itemDidPlayToEnd(item);
    if (!self)
        return;
    m_inEndEmission = false;
    if (m_restartedAtEnd)
        return;
    // An item added behind this one after playbin asked for the next URI plays now, after a short gap.
    PlayerItemPtr next;
    {
        std::lock_guard lock(m_mutex);
        const qsizetype at = m_items.indexOf(item);
        if (at >= 0 && at + 1 < m_items.size())
            next = m_items[at + 1];
        m_items.removeOne(item);
        m_current = next;
    }
    if (next) {
        loadCurrent(next);
        Q_EMIT currentItemChanged(next, item);
        return;
    }
    m_wantPlaying = false;
    setStatus(TimeControlStatus::Paused);
    emitTick();
    if (self)
        Q_EMIT currentItemChanged(nullptr, item);
}

void QueuePlayer::handleError(const QString& reason, const QString& text, const QByteArray& streamUri,
                              GstElement* streamBin)
{
    if (m_failed)
        return;
    // An error of the next item handed to playbin (or of one that failed so) is that item's.
    PlayerItemPtr next;
    {
        std::lock_guard lock(m_mutex);
        const auto isOf = [&](const PlayerItemPtr& item) {
            return item && item != m_current && !streamUri.isEmpty() && streamUri == item->url().toEncoded();
        };
        for (const auto& handed : m_handed)
            if (!next && isOf(handed))
                next = handed;
        if (!next && isOf(m_failedNext))
            next = m_failedNext;
    }
    if (next) {
        holdFailedNext(next, streamBin);
        return;
    }
    const auto item = currentItem();
    if (item && m_streamReachedOutput->load())
        item->setEndedAt(currentTime());
    m_failed = true;
    m_failureReason = reason;
    m_wantPlaying = false;
    m_tickTimer.stop();
    Log::error(QStringLiteral("No se puede reproducir %1: %2")
                   .arg(Log::escapeControl(item ? item->url().toString() : QString()), Log::escapeControl(text)));
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    QPointer<QueuePlayer> self(this);
    setStatus(TimeControlStatus::Paused);
    if (self)
        Q_EMIT itemFailed(item, reason);
}

void QueuePlayer::holdFailedNext(const PlayerItemPtr& next, GstElement* streamBin)
{
    // Out of the pipeline's state changes, so that they neither wait for it nor restart it; playbin
    // sets it up again for the next URI it is given.
    if (streamBin) {
        gst_element_set_locked_state(streamBin, TRUE);
        gst_element_set_state(streamBin, GST_STATE_NULL);
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_failedNext == next)
            return;  // a later error of the same attempt
    }
    if (!m_prerolled) {
        // Nothing of the current item reached the output yet, and now cannot: start it again. Its end
        // then comes as usual and the failed item is loaded on its own.
        const auto current = currentItem();
        const auto pendingSeek = m_pendingSeek;
        if (current)
            loadCurrent(current);
        m_pendingSeek = pendingSeek;
        std::lock_guard lock(m_mutex);
        m_failedNext = next;
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_failedNext = next;
    }
    if (m_wantPlaying && !m_seekInFlight && !m_pendingSeek)
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    if (!m_endWatch.isActive()) {
        m_watchedPosition = -1;
        m_endWatch.start();
    }
}

void QueuePlayer::watchEndBeforeFailedNext()
{
    if (!hasFailedNext() || m_failed) {
        m_endWatch.stop();
        return;
    }
    if (!m_wantPlaying || m_seekInFlight || m_pendingSeek) {
        m_watchedPosition = -1;
        return;
    }
    const auto item = currentItem();
    const double position = currentTime();
    if (position != m_watchedPosition) {
        m_watchedPosition = position;
        m_sinceWatchedMove.start();
    }
    // At the end of the item, or no longer moving (a duration that was only an estimate).
    const bool atEnd = item && item->hasKnownDuration() && position >= item->duration() - 0.05;
    if (!atEnd && m_sinceWatchedMove.elapsed() < 500)
        return;
    // Loads the failed item, which ends this watch, unless the item is restarted at its end.
    m_watchedPosition = -1;
    handleEndOfStream();
}

}  // namespace sondrel
