#include "library/ArtworkPool.h"

#include "platform/Json.h"
#include "platform/SpillFile.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sondrel {

namespace {

constexpr size_t kPurgeSlack = 64;

// The spill file's checksum: the pooled buffers' keys are the checksums the spill file keeps.
size_t hashOf(QByteArrayView bytes) { return SpillFile::checksum(bytes); }

// Whether `text` is the padded standard Base64 form of `bytes`: encoded a stretch at a time and compared, so
// nothing is allocated.
bool isBase64Of(QByteArrayView text, QByteArrayView bytes)
{
    constexpr qsizetype kChunk = 3 * 1024;
    std::array<char, kChunk / 3 * 4> encoded;
    qsizetype at = 0;
    for (qsizetype from = 0; from < bytes.size(); from += kChunk) {
        const qsizetype written = json::encodeBase64(bytes.sliced(from, std::min(kChunk, bytes.size() - from)), encoded.data());
        if (at + written > text.size() || std::memcmp(encoded.data(), text.data() + at, size_t(written)) != 0)
            return false;
        at += written;
    }
    return at == text.size();
}

}  // namespace

ArtworkPool& ArtworkPool::shared()
{
    // Never destroyed: the library's writer and the tracks of statics destroyed at exit, in whatever order,
    // still read the covers and purge the pool. The spill file goes with the process.
    static ArtworkPool* const pool = new ArtworkPool;
    return *pool;
}

QByteArray ArtworkPool::intern(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return bytes;
    const size_t hash = hashOf(bytes);
    std::lock_guard lock(m_mutex);
    return internLocked(bytes, hash, true);
}

std::optional<QByteArray> ArtworkPool::intern(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return std::nullopt;
    return intern(*bytes);
}

QByteArray ArtworkPool::internLocked(const QByteArray& bytes, size_t hash, bool spill)
{
    const auto [first, last] = m_buffers.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second.size() == bytes.size()
            && (it->second.constData() == bytes.constData()
                || std::memcmp(it->second.constData(), bytes.constData(), size_t(bytes.size())) == 0))
            return it->second;
    }
    // A buffer that does not own its bytes (raw data) must not outlive them: the pool's only such buffers are views
    // into its spill files, which live until the process ends.
    std::optional<QByteArray> spilled;
    if (spill && !m_spills.empty())
        spilled = m_spills.back()->store(bytes, hash);
    QByteArray owned = spilled ? *spilled : bytes;
    if (!owned.data_ptr()->isMutable() && !spilled)
        owned = QByteArray(bytes.constData(), bytes.size());
    m_buffers.emplace(hash, owned);
    if (m_buffers.size() >= 2 * m_sizeAfterPurge + kPurgeSlack)
        purgeLocked();
    return owned;
}

std::optional<QByteArray> ArtworkPool::decodeBase64(QByteArrayView text)
{
    const qsizetype size = json::decodedBase64Size(text);
    if (size <= 0)
        return size == 0 ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    const size_t textHash = hashOf(text);
    {
        std::lock_guard lock(m_mutex);
        const auto [first, last] = m_texts.equal_range(textHash);
        for (auto text_ = first; text_ != last; ++text_) {
            const auto [bufferFirst, bufferLast] = m_buffers.equal_range(text_->second);
            for (auto it = bufferFirst; it != bufferLast; ++it) {
                if (it->second.size() == size && isBase64Of(text, it->second))
                    return it->second;
            }
        }
    }
    // Decoded outside the lock: other threads' look-ups go on meanwhile.
    std::optional<QByteArray> bytes = json::decodeBase64(text);
    if (!bytes)
        return std::nullopt;
    const size_t hash = hashOf(*bytes);
    std::lock_guard lock(m_mutex);
    const QByteArray pooled = internLocked(*bytes, hash, true);
    const auto [first, last] = m_texts.equal_range(textHash);
    if (std::none_of(first, last, [&](const auto& entry) { return entry.second == hash; }))
        m_texts.emplace(textHash, hash);
    return pooled;
}

void ArtworkPool::spillTo(const QString& folder)
{
    std::lock_guard lock(m_mutex);
    if (!m_spills.empty() && m_spills.back()->folder() == folder)
        return;
    if (!m_spills.empty())
        m_spills.back()->finish();
    m_spills.push_back(std::make_unique<SpillFile>(folder));
}

void ArtworkPool::stopSpilling()
{
    std::lock_guard lock(m_mutex);
    if (!m_spills.empty())
        m_spills.back()->finish();
}

bool ArtworkPool::spillDamaged()
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_spills.begin(), m_spills.end(), [](const auto& spill) { return spill->damaged(); });
}

void ArtworkPool::forget(const std::vector<const char*>& spilled)
{
    std::vector<const char*> sorted = spilled;
    std::sort(sorted.begin(), sorted.end());
    std::lock_guard lock(m_mutex);
    std::erase_if(m_buffers, [&](const auto& entry) {
        return std::binary_search(sorted.begin(), sorted.end(), entry.second.constData());
    });
    std::erase_if(m_texts, [this](const auto& entry) { return !m_buffers.contains(entry.second); });
}

SpillFile* ArtworkPool::spillFileForTesting()
{
    std::lock_guard lock(m_mutex);
    return m_spills.empty() ? nullptr : m_spills.back().get();
}

bool ArtworkPool::isSpilled(const QByteArray& bytes)
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_spills.begin(), m_spills.end(),
                       [&](const auto& spill) { return !bytes.isEmpty() && spill->holds(bytes.constData()); });
}

void ArtworkPool::purge()
{
    std::lock_guard lock(m_mutex);
    purgeLocked();
    for (const auto& spill : m_spills)
        spill->releasePages();
}

qsizetype ArtworkPool::size()
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_buffers.size());
}

void ArtworkPool::purgeLocked()
{
    // Held by the pool alone: nobody can take another reference to it but through the pool, under the lock. A view
    // into a spill file has no reference count and never counts as detached: it is kept.
    std::erase_if(m_buffers, [](const auto& entry) { return entry.second.isDetached(); });
    std::erase_if(m_texts, [this](const auto& entry) { return !m_buffers.contains(entry.second); });
    m_sizeAfterPurge = m_buffers.size();
}

}  // namespace sondrel
