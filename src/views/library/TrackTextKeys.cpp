/*
 * Orders song texts through one collator, either by cached sort key or by direct comparison. Both
 * ways normalise the text first, so composed and decomposed accents sort alike.
 */
#include "views/library/TrackTextKeys.h"

#include "platform/NaturalOrder.h"

namespace sondrel {

namespace {
constexpr size_t kMaxCachedKeys = 400000;
}

TrackTextKeys::TrackTextKeys() : m_collator(naturalCollator()) {}

const QCollatorSortKey& TrackTextKeys::key(const QString& text)
{
    auto found = m_keys.find(text);
    if (found != m_keys.end())
        return found->second;
    // Clearing destroys the stored keys, so a reference returned earlier must not be held across
    // another call to key().
    if (m_keys.size() >= kMaxCachedKeys)
        m_keys.clear();
    return m_keys.emplace(text, m_collator.sortKey(text.normalized(QString::NormalizationForm_C))).first->second;
}

int TrackTextKeys::compare(const QString& a, const QString& b) const
{
    return m_collator.compare(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
}

TrackTextKeys& TrackTextKeys::shared()
{
    static TrackTextKeys keys;
    return keys;
}

}  // namespace sondrel
