#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sondrel {

class SpillFile;

// One buffer for each distinct artwork: equal bytes are handed out as the same QByteArray (implicitly shared),
// so a cover repeated on every track of an album is held once. A change to one holder's bytes detaches only
// that holder. The pool keeps a buffer only while something else holds it too: buffers nobody else holds are
// let go when the pool has doubled since its last purge and at every purge(). Once spillTo() was called, the
// distinct bytes the pool adds are held in a file rather than in memory (see SpillFile): those buffers are views
// without a reference count, kept by the pool until the process ends or forget() drops them. What must be the bytes
// themselves (a file written, an upload, a picture) is read from such buffers with SpillFile::readBack() or
// SpillFile::copyOut(), which check them. Thread-safe.
class ArtworkPool {
public:
    static ArtworkPool& shared();

    // The pooled buffer equal to `bytes` (`bytes` itself, or its copy in the spill file, becomes the pooled one when
    // none was there).
    QByteArray intern(const QByteArray& bytes);
    std::optional<QByteArray> intern(const std::optional<QByteArray>& bytes);
    // The bytes of padded standard Base64 `text`, as intern() would give them; an equal text seen before is
    // not decoded again. Nothing when the text is not padded standard Base64.
    std::optional<QByteArray> decodeBase64(QByteArrayView text);

    // From now on, the bytes the pool adds are kept in a file without a name in `folder`, or in memory where that
    // cannot be (see SpillFile). Bytes spilled before stay where they are.
    void spillTo(const QString& folder);
    // From now on, the bytes the pool adds stay in memory (a spill file that failed once is not trusted again).
    void stopSpilling();
    // Whether a read back from one of the pool's spill files failed or gave other bytes than were put in.
    bool spillDamaged();
    // Drops the pooled buffers whose data lies at `spilled` (views into a spill file that can no longer be read), so
    // that equal bytes interned later are not matched against them.
    void forget(const std::vector<const char*>& spilled);
    // The spill file that takes new bytes; null before spillTo().
    SpillFile* spillFileForTesting();
    // Whether `bytes` are held in the spill file rather than in memory.
    bool isSpilled(const QByteArray& bytes);

    // Lets go of the buffers that only the pool holds, and hands the pages of spilled bytes read since the last
    // purge back to the system.
    void purge();
    // Distinct buffers held.
    qsizetype size();

private:
    QByteArray internLocked(const QByteArray& bytes, size_t hash, bool spill = false);
    void purgeLocked();

    std::mutex m_mutex;
    std::unordered_multimap<size_t, QByteArray> m_buffers;  // hash of the bytes → buffer
    std::unordered_multimap<size_t, size_t> m_texts;        // hash of a Base64 text → hash of its bytes
    size_t m_sizeAfterPurge = 0;
    std::vector<std::unique_ptr<SpillFile>> m_spills;  // the last one takes new bytes
};

}  // namespace sondrel
