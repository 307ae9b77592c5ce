#pragma once

// Cheap looks at an audio file before a library reads it in earnest: whether the path names a regular
// file (a FIFO, socket or device would block or never end), whether the structures that TagLib parses
// recursively nest no deeper than any real file does, and whether the file's first audio frames are there
// to read. Each reads only headers, iteratively, and never blocks on a special file.

#include <QByteArray>
#include <QString>

#include <optional>

namespace sondrel {
class FileWindow;
class RegularFile;
}

namespace sondrel::MediaFileCheck {

// Deeper nesting than this of MP4 container atoms, or of ID3v2 chapter and table-of-contents frames
// inside each other, is refused. Real files stay below 12.
constexpr int kMaxNesting = 64;

// An MPEG audio or ADTS stream begins right after its ID3v2 tags, or at the file's start; encoders and taggers
// may leave some padding or junk before the first frame. The first frame is looked for no further than this
// past where the stream begins.
constexpr qint64 kFirstFrameWindow = 1024 * 1024;

// Whether `path`, its links resolved, is a regular file.
bool isRegularFile(const QString& path);

// Whether `file` (opened from `path`) is a regular file whose MP4 atoms and ID3v2 embedded frames nest at most
// kMaxNesting deep. Structures that do not parse are left to the reader; only their depth is judged here.
bool nestingWithinLimits(const RegularFile& file, const QString& path);

// Both checks and the first bytes of `file`, opened from `path` (whose name tells some formats apart).
struct Screening {
    bool regular = false;              // the other fields are false and empty when not
    bool nestingWithinLimits = false;
    // False where the first audio cannot be read (a file cut after or inside its headers, or with no audio
    // where its format puts it): no whole FLAC frame or Ogg page with audio; after ID3v2 tags (or in a file
    // named .mp3, .mp2, .aac or, without a FLAC marker, .flac) no run of MPEG audio or ADTS frames that begins
    // within a short way of where the stream must begin; no first whole block of a WAV, AIFF or CAF file's audio chunk; no movie box in an
    // MP4 file, or a first sample of its sound track's first chunk that is not whole. True for anything else.
    bool holdsAudio = false;
    QByteArray head;                   // the first 12 bytes, fewer for a shorter file
    // For an MPEG audio or ADTS stream that holds audio: where the stream begins (past its ID3v2 tags) and
    // where its first frame is (see firstFrame).
    qint64 streamStart = 0;
    std::optional<qint64> firstFrame;
};
Screening screen(const RegularFile& file, const QString& path);

// Where the first run of MPEG audio or ADTS frames begins within kFirstFrameWindow of `start`: kFramesInRun
// consecutive whole frames of one stream, or a shorter run up to the file's end or a trailing tag, as a parser
// that lost its sync checks the frames that follow a header. An encoder's information frame (Xing, Info, VBRI)
// counts in the run, but at least one audio frame must follow it whole.
constexpr int kFramesInRun = 4;
std::optional<qint64> firstFrame(FileWindow& source, qint64 start);

// The MPEG audio frame (layer I, II or III) whose 4-byte header is at `header`: all zero when it is no valid
// header (a free-format frame, whose length no header gives, included).
struct MpegFrame {
    int length = 0;   // bytes, header included
    int samples = 0;  // per channel
    int rate = 0;     // samples per second
    int bitrate = 0;  // bits per second
};
MpegFrame mpegFrame(const unsigned char* header);

// The length of the ADTS (raw AAC) frame whose 7-byte header is at `header` (sampling rates 0–12 only),
// or 0 when it is no valid header.
int adtsFrameLength(const unsigned char* header);

}  // namespace sondrel::MediaFileCheck
