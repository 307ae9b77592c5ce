#pragma once

#include <memory>
#include <optional>

typedef struct _GstElement GstElement;

namespace sondrel {

// What an output has been given, as its streaming thread hands it over: the segment of the stream it takes
// now and, after a join without a gap, the one of the stream before it. An output with a buffer (a sound
// server's stream) takes the next stream's start while the end of the one before is still to be heard; the
// running time heard then tells which of the two is heard, and where.
class OutputSegments {
public:
    OutputSegments();

    // Records what reaches the sink's pad from now on.
    void watch(GstElement* sink);
    // A new load of the pipeline: nothing was given yet.
    void reset();

    struct Place {
        unsigned groupID = 0;  // the stream's group (one per file played)
        double seconds = 0;    // in the stream's own time
    };
    // Where the running time falls: in the stream taken last, or, before that stream's start, in the one
    // before it. Nothing before any segment was taken.
    std::optional<Place> placeAt(unsigned long long runningTime) const;
    // Whether the stream taken last follows another one without a gap and starts after `runningTime`.
    bool joinAhead(unsigned long long runningTime) const;

    // The running time of what the pipeline's output plays now (the moment it paused at, when paused), whose
    // samples are placed `delay` nanoseconds after their time (see OutputDelay).
    static std::optional<unsigned long long> heardRunningTime(GstElement* pipeline, unsigned long long delay = 0);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace sondrel
