#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace sondrel {

// Bytes kept on disk rather than in the process's memory: appended to a file without a name in `folder` (gone with
// the process, also after a crash) and read back through read-only mappings. The pages read count in the process's
// memory until releasePages(); the bytes stay in the file. The mappings are never taken down, so the views handed
// out stay valid until the process ends, also after this object is gone. One thread stores; the static readers may
// be called from any thread.
//
// The file can fail under the views (a disk that returns errors, a cache folder changed by someone else). Whatever
// must be the bytes stored (a file written from them, an upload, a picture shown) is read with readBack() or
// copyOut(): from the file, never through the mapping, and checked against the checksum kept in memory for each
// stored value. A touch of a mapped page that can no longer be read does not end the process: that page reads as
// zeros from then on (see mappingFaults()).
class SpillFile {
public:
    explicit SpillFile(QString folder);
    ~SpillFile();  // closes the file; the mappings stay
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // The checksum kept for stored bytes: a 64-bit hash of the content.
    static size_t checksum(QByteArrayView bytes);
    // Whether `bytes` has no bytes of its own (QByteArray::fromRawData), as the views store() hands out.
    static bool isView(const QByteArray& bytes)
    {
        return !bytes.isEmpty() && !const_cast<QByteArray&>(bytes).data_ptr()->isMutable();
    }

    const QString& folder() const { return m_folder; }
    // A view (QByteArray::fromRawData) of a copy of `bytes` in the file; a change to it detaches into a copy in
    // memory. `sum` is checksum(bytes). Nothing when the bytes cannot be put there: the folder lies in memory (tmpfs,
    // ramfs) or cannot be written, or a write failed (disk full). After a failure nothing more is tried.
    std::optional<QByteArray> store(QByteArrayView bytes, size_t sum);
    // Whether `data` points into bytes this file holds.
    bool holds(const char* data) const;
    // Nothing more is stored; the bytes stored stay readable.
    void finish();
    // Whether a read back from this file failed or gave other bytes than were stored.
    bool damaged() const;

    enum class Read {
        notHeld,  // the bytes lie in no spill file: read them where they are
        done,     // read from the file and equal to what was stored
        failed,   // the file could not be read, or gave other bytes than were stored
    };
    // Copies the `size` bytes at `data` into `out` when they lie within one value a live spill file holds: read from
    // the file and checked, so that nothing but the stored bytes comes out, and so that the process's memory does not
    // grow by the pages read (a save reading every cover would otherwise map them all in).
    static Read copyOut(const char* data, size_t size, char* out);
    // `bytes` as they were stored: `bytes` itself when it lies in no spill file, else a copy in memory read with
    // copyOut(); nothing when that read failed.
    static std::optional<QByteArray> readBack(const QByteArray& bytes);
    // The checksum kept for the value that starts at `data` and has `size` bytes; nothing when no live spill file
    // holds such a value.
    static std::optional<size_t> storedChecksum(const char* data, size_t size);
    // Mapped pages that could not be read when touched, since the process began.
    static size_t mappingFaults();
    // Reads back that failed or gave other bytes, in any spill file, since the process began.
    static size_t damageCount();
    // Called after each such read, on the thread that read, with no lock held.
    static void setDamageObserver(std::function<void()> observer);

    // Hands the pages read so far back to the system: they are read from the file again when touched.
    void releasePages();
    // The bytes stored.
    qint64 storedBytes() const { return m_stored; }
    // The file's descriptor (-1 before the first store), for tests that make it fail.
    int descriptorForTesting() const { return m_fd; }

private:
    bool open();
    void fail(const QString& reason);
    struct Value {
        size_t from = 0;  // within the mapping
        size_t size = 0;
        size_t sum = 0;
    };
    struct Chunk {
        char* base = nullptr;
        size_t size = 0;  // mapped
        size_t used = 0;  // written
        off_t offset = 0;
        std::vector<Value> values;  // in the order written
    };
    // The mapping whose stored bytes `data` points into; null for none.
    const Chunk* chunkHolding(const char* data) const;
    // The value of `chunk` that holds `data`; null for none.
    static const Value* valueHolding(const Chunk& chunk, const char* data);
    static Read copyOutLocked(const char* data, size_t size, char* out);
    // Reads `size` bytes at `at` of the file into `out`; false when the file could not give them all.
    bool readAt(off_t at, size_t size, char* out) const;

    QString m_folder;
    int m_fd = -1;
    bool m_failed = false;
    mutable bool m_damaged = false;  // under the registry lock
    qint64 m_stored = 0;
    std::vector<Chunk> m_chunks;
};

}  // namespace sondrel
