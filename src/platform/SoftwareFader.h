#pragma once

#include <atomic>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstControlSource GstControlSource;

namespace sondrel {

class VolumeSchedule;

// The volume of an output without a volume of its own: a volume element whose level is driven per
// sample by a schedule over stream positions, so fades are smooth whatever the size of the decoded
// buffers. Keeps track of how far the stream has been given its volume.
class SoftwareFader {
public:
    SoftwareFader();
    ~SoftwareFader();
    SoftwareFader(const SoftwareFader&) = delete;
    SoftwareFader& operator=(const SoftwareFader&) = delete;

    // A sink made of this fader followed by `sink` (a new floating reference; `sink` is not taken).
    GstElement* wrap(GstElement* sink);
    void apply(const VolumeSchedule& schedule);          // main thread
    // The stream position (seconds) up to which samples have had their volume applied.
    double processedUpTo() const;

    struct Edge;  // the streaming thread's record of that position

private:
    GstElement* m_element = nullptr;
    GstControlSource* m_control = nullptr;
    std::shared_ptr<Edge> m_edge;
};

}  // namespace sondrel
