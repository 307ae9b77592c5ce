#pragma once

#include "platform/EncoderDelay.h"

#include <QHash>
#include <QString>

#include <mutex>

typedef struct _GstElement GstElement;

namespace sondrel {

// Drops each stream's encoder priming and padding in the player's own audio path, so consecutive
// items join sample-exactly: the delays are read from each file as playbin opens it, and the decoded
// audio of that file is cut to the real samples (buffers clipped, segment moved to the first one), unless
// GStreamer's parser cuts it already.
// Called from playbin's threads; thread-safe.
class StreamTrimmer {
public:
    // playbin's "source-setup": reads the file's delays; hides an MP4 edit list it has taken over.
    void sourceCreated(GstElement* source);
    // playbin's "deep-element-added": trims the output of a decoder of a file with delays.
    void elementAdded(GstElement* element);

    // Seconds of real audio in a file opened so far (the demuxer counts priming and padding too).
    std::optional<double> trimmedDuration(const QString& path) const;

private:
    std::optional<EncoderDelay> delayOf(const QString& path) const;

    mutable std::mutex m_mutex;
    QHash<QString, std::optional<EncoderDelay>> m_delays;  // by local path
};

}  // namespace sondrel
