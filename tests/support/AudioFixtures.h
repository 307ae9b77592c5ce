#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstBuffer GstBuffer;

namespace sondrel::test {

// Audio files made at test time.
// A mono 16-bit WAV of a sine, samples [firstSample, firstSample + count) of one continuous wave, so two
// consecutive ranges written to two files join without a step.
bool writeSineWav(const QString& path, int sampleRate, qint64 firstSample, qint64 count, double frequency,
                  double amplitude = 0.5);
// A mono 16-bit WAV of the given samples (-1…1).
bool writeWav(const QString& path, int sampleRate, const std::vector<float>& samples);
// A tone of the given length encoded by GStreamer: extension "wav", "flac", "mp3" or "ogg".
bool encodeTone(const QString& path, double seconds, double frequency = 440.0, int sampleRate = 44100);

// Low-passed noise (peak `amplitude`), the same for the same seed: every stretch of it is unlike any
// other, so a recording can be aligned to it at any point.
std::vector<float> smoothNoise(qint64 count, quint32 seed = 5, double amplitude = 0.5);
// The shift L at which recorded[i + L] best matches source[i] for i in [at, at + window), searched within
// center ± range; nothing when the window leaves the source or nothing matches.
std::optional<qint64> alignmentOf(const std::vector<float>& source, const std::vector<float>& recorded, qint64 at,
                                  qint64 window = 2048, qint64 range = 3000, qint64 center = 0);

// The scale at which recorded[i + shift] best matches source[i] over [from, from + count) (least squares).
double gainAgainst(const std::vector<float>& source, const std::vector<float>& recorded, qint64 from, qint64 count,
                   qint64 shift = 0);

// Where a buffer that reaches `pad` starts and ends in its stream (seconds), by the pad's current time segment;
// nothing for a buffer without a time or before such a segment.
struct StreamSpan {
    double start = 0;
    double end = 0;
};
std::optional<StreamSpan> streamSpanOf(GstPad* pad, GstBuffer* buffer);
// Calls `seen` with each buffer that reaches the element's sink pad, on its streaming thread, while the pad lives.
void watchSinkBuffers(GstElement* element, std::function<void(GstPad*, GstBuffer*)> seen);
// Calls `found` with each audio sink inside `sink` (or `sink` itself) when the first buffer reaches it: an automatic
// sink makes its real one only when it gets ready.
void withAudioSinksInside(GstElement* sink, std::function<void(GstElement*)> found);

// A starved output: the thread that brings a stream to a sink stops at places in the stream set before it plays
// (a plan), each on that thread itself as it reaches the place: nothing waits for another thread to be on time.
class StreamHold {
public:
    struct Hold {
        double at = -1;  // stream seconds: the hold comes before the first buffer that reaches them; negative: any buffer
        int ms = 0;
    };
    void attach(GstElement* sink);  // on the sink's sink pad (of the element itself, or a bin's)
    // On the audio sink inside `sink` (or itself), behind the probes it has when the first buffer comes: a thread
    // held inside the output, after the stream was judged on time.
    void attachInside(GstElement* sink);
    // Holds carried out in order, each at the first buffer that reaches its place after the hold before it ended;
    // replaces the plan there was.
    void plan(std::vector<Hold> holds);
    void holdAt(double seconds, int ms) { plan({{seconds, ms}}); }
    // Where hold `index` of the plan held (the start of the buffer held) once it has ended; NaN until then.
    double heldAt(size_t index) const;
    // The last hold of the plan's.
    double heldAt() const;

private:
    struct State {
        mutable std::mutex mutex;
        std::vector<Hold> holds;
        std::vector<double> heldAt;  // one per hold
        size_t next = 0;             // the first hold not begun
        unsigned plans = 0;          // plans made so far
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The delays a player's output gave itself (see the player's output delay: a thread that came late plays on late
// rather than skip), read off the offset of the audio sinks inside a sink as each buffer reaches them.
class OutputDelays {
public:
    struct Delay {
        double at = 0;       // stream seconds of the first buffer seen placed later
        double seconds = 0;  // how much later
    };
    void attach(GstElement* sink);
    std::vector<Delay> delays() const;
    // The delays added to buffers from `from` to `to` (stream seconds), together.
    double addedBetween(double from, double to) const;

private:
    struct State {
        mutable std::mutex mutex;
        std::vector<Delay> delays;
        long long offset = 0;  // nanoseconds, as last seen
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// An audio sink that records what it is given as mono 32-bit float samples at `sampleRate`, clocked like
// a real output (sync=true) unless `clocked` is false (then as fast as the pipeline runs). Thread-safe
// reads while recording.
class RecordingSink {
public:
    explicit RecordingSink(int sampleRate = 44100, bool clocked = true);
    GstElement* makeElement();  // a new sink bin feeding this recording (floating reference)

    int sampleRate() const { return m_state->rate; }
    qint64 sampleCount() const { return m_state->count.load(); }
    std::vector<float> samples() const;

    // Where each stretch of the recording comes from: from recorded sample `index` on, the samples
    // of the stream at `seconds` (its position, as the buffer's segment tells), one entry per buffer.
    struct Stretch {
        qint64 index = 0;
        double seconds = 0;
    };
    std::vector<Stretch> stretches() const;

    // See StreamHold: on the thread that brings the stream to this recording.
    void holdAt(double seconds, int ms) { m_hold.holdAt(seconds, ms); }
    double heldAt() const { return m_hold.heldAt(); }

private:
    struct State {
        int rate = 44100;
        bool clocked = true;
        std::atomic<qint64> count{0};
        mutable std::mutex mutex;
        std::vector<float> samples;
        std::vector<Stretch> stretches;
    };
    std::shared_ptr<State> m_state;
    StreamHold m_hold;
};

// What a QueuePlayer makes of `path` alone, decoded as fast as it goes into a RecordingSink at `sampleRate`
// (unclocked): the samples it played, the length it reported, and whether the item ended or failed within 30 s.
struct PlayedFile {
    bool ended = false;   // played to its end
    bool failed = false;  // the player told the item failed
    qint64 samples = 0;
    double duration = -1;  // -1 when the player reported none
    std::vector<float> recorded;
};
PlayedFile playThrough(const QString& path, int sampleRate);

}  // namespace sondrel::test
