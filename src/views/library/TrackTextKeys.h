#pragma once

// The collation of song-list texts: the locale's order (the Spanish one under the C locale), case
// ignored, digit runs compared as numbers, texts taken in NFC. Sort keys are cached per text, so a
// rebuild computes a key only for texts it has not seen; the cache is dropped past a bound.

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <unordered_map>

namespace sondrel {

class TrackTextKeys {
public:
    TrackTextKeys();

    // The cached key of a text (computed on first use).
    const QCollatorSortKey& key(const QString& text);
    // Negative, zero or positive as a sorts before, with or after b.
    int compare(const QString& a, const QString& b) const;
    const QCollator& collator() const { return m_collator; }
    qsizetype size() const { return qsizetype(m_keys.size()); }

    // The shared instance of the main thread.
    static TrackTextKeys& shared();

private:
    QCollator m_collator;
    std::unordered_map<QString, QCollatorSortKey> m_keys;
};

}  // namespace sondrel
