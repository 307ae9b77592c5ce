#pragma once

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

namespace sondrel {

// A sound server's stream plays each sample at the moment its timestamp sets, and drops what comes after
// that moment has passed. When the thread that feeds it is held (a busy machine), what comes late is played
// late instead: the output's offset grows by the lateness, on that thread, before the sample is placed. Any
// place read from the clock is then this much behind.
class OutputDelay {
public:
    OutputDelay();

    // Watches the audio sinks in `sink` (itself or inside it); each is watched once.
    void watch(GstElement* sink);
    // Nothing delayed: a new load of the pipeline (stopped), or a flush.
    void reset();
    // Nanoseconds by which what is heard lags the clock beyond the pipeline's latency.
    unsigned long long nanos() const;
    // Called on the streaming thread each time the delay grows. Set before the pipeline plays.
    void onDelayed(std::function<void()> delayed);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace sondrel
