#pragma once

#include "platform/OutputDelay.h"
#include "platform/OutputSegments.h"
#include "platform/PlayerItem.h"
#include "platform/SoftwareFader.h"
#include "platform/StreamTrimmer.h"
#include "platform/VolumeSchedule.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace sondrel {

// A player of a list of items on one GStreamer playbin. Advances to the next item at the end of an item
// without a gap (the next URI is handed to playbin before the current stream ends). Everything here
// runs and signals on the main thread; bus messages are relayed to it.
//
// Starts paused: play() waits for the preroll, applies a seek asked for meanwhile (accurate), and only
// then plays, so a start point never lets the beginning of the file be heard.
class QueuePlayer : public QObject {
    Q_OBJECT
public:
    enum class TimeControlStatus { Paused, WaitingToPlay, Playing };
    Q_ENUM(TimeControlStatus)

    // Makes the audio sink of every new player. Default: $SONDREL_AUDIO_SINK (a gst-launch description,
    // e.g. "fakesink sync=true") when set, else autoaudiosink. An empty function restores the default.
    using SinkFactory = std::function<GstElement*()>;
    static void setSinkFactory(SinkFactory factory);
    static GstElement* makeAudioSink();

    static constexpr double kPeriodicInterval = 0.5;  // seconds of media time between periodic ticks

    explicit QueuePlayer(const QList<PlayerItemPtr>& items, QObject* parent = nullptr);
    ~QueuePlayer() override;

    void play();
    // Plays so that the first sample is heard `seconds` from now, or as soon as it can be when that is
    // too soon (a track that follows another one's end). The pipeline starts as soon as it is ready,
    // without waiting for the main thread; a start point asked for before it is ready still applies.
    void playIn(double seconds);
    void pause();
    TimeControlStatus timeControlStatus() const { return m_status; }

    // Linear, 0…1. The player scales every sample before a short output buffer (the output's own volume,
    // a sound server's stream volume, is left alone). A volume asked for while a pause is taking effect
    // is applied once paused.
    float volume() const;
    void setVolume(float volume);
    // From the volume heard now to `volume` over the next `seconds` of playback: a line over positions
    // from the first one that can still take it. volume() then follows the line.
    void fadeVolume(float volume, double seconds);
    // The volume as a line over the current item's positions: fromVolume up to `from`, toVolume from `to`.
    void setVolumeLine(double from, float fromVolume, double to, float toVolume);
    // Seconds until the volume last asked for is heard.
    double volumeLatency() const;
    // The output is a sound server's stream (with a volume of its own the player leaves alone).
    bool outputHasVolume() const { return m_outputHasVolume; }

    // After a pause taken once a line to 0 was heard (a fade-out), play() goes on from where the line
    // reached 0, the last place heard: what the output had already taken past it was never heard.

    // Seconds from the start of the current item's file. Flushing and accurate; queued until prerolled.
    void seek(double seconds);
    // The position in the current item; the target of a seek that has not completed yet.
    double currentTime() const;

    // The item heard now with the position in it, taken together. An output with a buffer takes the next
    // item's start while the end of the one before is still to be heard: until the join is heard, the place
    // is in that end, though currentItem() is the next item already (or not yet, until its start is told).
    struct Place {
        PlayerItemPtr item;
        double seconds = 0;
    };
    Place heardPlace() const;

    PlayerItemPtr currentItem() const;
    QList<PlayerItemPtr> items() const;
    // Inserts after `after` (at the end when null or not in the list). Items behind the current one can
    // still change until playbin asks for the next one, shortly before the current item ends.
    void insert(const PlayerItemPtr& item, const PlayerItemPtr& after = {});
    void remove(const PlayerItemPtr& item);
    void removeAllItems();

    // Periodic ticks on multiples of the interval in media time while playing, plus one after every
    // completed seek, every play/pause change and at the end of the last item. On by default.
    void setPeriodicTicksEnabled(bool enabled);

    bool hasFailed() const { return m_failed; }
    // Why the item failed, in a few words (one of the texts below); empty before a failure.
    const QString& failureReason() const { return m_failureReason; }
    static inline const QString kDamaged = QStringLiteral("el archivo está dañado o no es de audio");
    static inline const QString kNoDecoder = QStringLiteral("falta el decodificador de su formato");
    static inline const QString kUnreadable = QStringLiteral("no se pudo leer el archivo");
    static inline const QString kNoAudio = QStringLiteral("el archivo no tiene audio");
    static inline const QString kOutputFailed = QStringLiteral("no se pudo usar la salida de audio");
    static inline const QString kPlayerError = QStringLiteral("el reproductor dio un error");

    // Seconds by which what is heard lags the clock: the sum of what outputDelayed told since the current
    // item was loaded (or last moved).
    double outputDelay() const { return nanosToSeconds(qint64(m_outputDelay.nanos())); }

Q_SIGNALS:
    void timeControlStatusChanged(sondrel::QueuePlayer::TimeControlStatus status);
    // new item, old item (null at the end of the list).
    void currentItemChanged(const sondrel::PlayerItemPtr& newItem, const sondrel::PlayerItemPtr& oldItem);
    void itemDidPlayToEnd(const sondrel::PlayerItemPtr& item);
    // The item cannot be played (missing plugin, undecodable data, a stream that ends before any audio);
    // the player has stopped. `reason`: failureReason().
    void itemFailed(const sondrel::PlayerItemPtr& item, const QString& reason);
    void periodicTime(double seconds);
    void seekCompleted(double seconds);
    // A held thread brought samples to a sound server's stream late: what follows is heard that much later
    // than the clock said (currentTime() tells it).
    void outputDelayed();

private:
    static double nanosToSeconds(qint64 ns) { return double(ns) / 1e9; }  // GStreamer times to seconds
    friend struct QueuePlayerRelay;
    // streamUri/streamBin: for an error, the item's decoding bin it comes from, if any.
    void handleMessage(GstMessage* message, const QByteArray& streamUri = {}, GstElement* streamBin = nullptr);
    void handleAsyncDone();
    void handleStreamStart(unsigned groupID);
    void handleEndOfStream();
    // `reason` for the user (failureReason()), `text` for the log.
    void handleError(const QString& reason, const QString& text, const QByteArray& streamUri, GstElement* streamBin);
    void holdFailedNext(const PlayerItemPtr& next, GstElement* streamBin);
    bool hasFailedNext() const;
    void watchEndBeforeFailedNext();
    void setStatus(TimeControlStatus status);
    void applyVolume();
    static void onDeepElementAdded(GstElement*, GstElement*, GstElement* element, void* self);
    void applyPendingSeekOrPlay();
    void setPipelinePlaying();
    bool hasStaleOutput() const;
    bool hasPausedOutput() const;  // paused long enough to be opened again to play on
    void reopenOutput(std::optional<double> at = std::nullopt);  // at `at`, else where it is now
    void handleLatency();  // the pipeline's latency is set by onDoLatency from now on
    // The running time of what the output plays now (see OutputSegments::heardRunningTime).
    std::optional<unsigned long long> heardRunningTime() const;
    static int onDoLatency(GstElement* pipeline, void* self);  // a gboolean; on a streaming thread
    void startSeek(double seconds);
    void updateDuration();
    void loadCurrent(const PlayerItemPtr& item);  // the pipeline over this item, from its start
    void watchOutput(GstElement* sink);
    void emitTick();
    void scheduleTick();
    void onAboutToFinish();  // streaming thread
    static void aboutToFinishCallback(GstElement*, void* self);

    StreamTrimmer m_trimmer;  // used by the streaming threads until the pipeline is stopped
    std::unique_ptr<SoftwareFader> m_fader;
    bool m_outputHasVolume = false;
    GstElement* m_pipeline = nullptr;
    TimeControlStatus m_status = TimeControlStatus::Paused;
    VolumeSchedule m_volume;
    bool m_volumeFollowsPosition = false;  // a line over positions, not a ramp in playback time
    double m_volumeLead = 0;  // a fade laid out past what the output holds: how far ahead volume() reads
    bool m_pauseTakingEffect = false;
    bool m_wantPlaying = false;
    bool m_prerolled = false;
    bool m_everPlaying = false;  // the output has played since it was opened
    bool m_reopenedForPlay = false;
    QElapsedTimer m_sincePrerolled;
    QElapsedTimer m_sincePaused;  // since the output last stopped playing
    // A start at a set moment (see playIn): the monotonic time in µs it is due at, taken by the pipeline
    // as it starts; then the latency that places the first sample there, kept until the next flush so
    // that a pause and resume do not move what is queued.
    std::atomic<qint64> m_startDueUs{0};
    std::atomic<quint64> m_startLatencyNs{0};
    std::atomic<quint64> m_latencyNs{0};  // the latency onDoLatency gave the pipeline last
    bool m_latencyHandled = false;
    bool m_failed = false;
    QString m_failureReason;
    // Whether the current stream's audio has reached the output; written by the streaming thread.
    std::shared_ptr<std::atomic<bool>> m_streamReachedOutput = std::make_shared<std::atomic<bool>>(false);
    bool m_seekInFlight = false;
    double m_seekTarget = 0;
    std::optional<double> m_pendingSeek;
    std::optional<double> m_resumeAt;  // see pause()
    mutable double m_lastPosition = 0;
    mutable bool m_positionStale = false;  // right after a gapless switch, until the new stream reports
    double m_staleFloor = 0;
    QElapsedTimer m_sinceSwitch;
    bool m_currentStreamStarted = false;
    OutputSegments m_output;
    OutputDelay m_outputDelay;  // a sound server's stream only
    unsigned m_currentGroup = 0;    // the stream group of the current item, once its start was told
    PlayerItemPtr m_previousItem;   // the item before a gapless switch, and its group
    unsigned m_previousGroup = 0;
    bool m_inEndEmission = false;
    bool m_restartedAtEnd = false;
    bool m_ticksEnabled = true;
    QTimer m_tickTimer;
    // The next item handed to playbin failed to start. playbin, still waiting for it, reports no end
    // of the current stream, so the end is watched here; the failed item is then loaded on its own.
    QTimer m_endWatch;
    double m_watchedPosition = -1;
    QElapsedTimer m_sinceWatchedMove;

    // Shared with the streaming thread that asks for the next URI.
    mutable std::mutex m_mutex;
    QList<PlayerItemPtr> m_items;  // the current item first
    PlayerItemPtr m_current;
    QList<PlayerItemPtr> m_handed;  // handed to playbin in this order, not yet started
    PlayerItemPtr m_failedNext;    // handed to playbin, failed to start; not handed again
};

}  // namespace sondrel
