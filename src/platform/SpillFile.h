#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace sondrel {

// Bytes kept on disk rather than in the process's memory: appended to a file without a name in `folder` (gone with
// the process, also after a crash) and read back through read-only mappings. The pages read count in the process's
// memory until releasePages(); the bytes stay in the file. The mappings are never taken down, so the views handed
// out stay valid until the process ends, also after this object is gone. One thread stores; copyOut() may be called
// from any thread.
class SpillFile {
public:
    explicit SpillFile(QString folder);
    ~SpillFile();  // closes the file; the mappings stay
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    const QString& folder() const { return m_folder; }
    // A view (QByteArray::fromRawData) of a copy of `bytes` in the file; a change to it detaches into a copy in
    // memory. Nothing when the bytes cannot be put there: the folder lies in memory (tmpfs, ramfs) or cannot be
    // written, or a write failed (disk full). After a failure nothing more is tried.
    std::optional<QByteArray> store(QByteArrayView bytes);
    // Whether `data` points into bytes this file holds.
    bool holds(const char* data) const;
    // Nothing more is stored; the bytes stored stay readable.
    void finish();
    // Copies the `size` bytes at `data` into `out` when they lie within bytes a live spill file holds: read from
    // the file, so that the process's memory does not grow by the pages read (a save reading every cover would
    // otherwise map them all in, and mapping pages in and handing them back is slow on some virtual machines).
    // False when they lie in no spill file or the read failed: read them through `data` then.
    static bool copyOut(const char* data, size_t size, char* out);
    // Hands the pages read so far back to the system: they are read from the file again when touched.
    void releasePages();
    // The bytes stored.
    qint64 storedBytes() const { return m_stored; }

private:
    bool open();
    void fail(const QString& reason);
    struct Chunk {
        char* base = nullptr;
        size_t size = 0;  // mapped
        size_t used = 0;  // written
        off_t offset = 0;
    };
    // The mapping whose stored bytes `data` points into; null for none.
    const Chunk* chunkHolding(const char* data) const;

    QString m_folder;
    int m_fd = -1;
    bool m_failed = false;
    qint64 m_stored = 0;
    std::vector<Chunk> m_chunks;
};

}  // namespace sondrel
