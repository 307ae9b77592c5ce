#pragma once

#include <QByteArray>
#include <QUuid>

#include <optional>

namespace sondrel {

// A position in a zone's change history: the zone's incarnation and the last change number seen.
// While a fetch is paging, `upTo` holds the change number that its first page saw as the last one,
// so that later pages report no change made after the fetch began.
struct CloudChangeToken {
    QUuid generation;
    qint64 after = 0;
    qint64 upTo = 0;  // 0: open

    QByteArray encode() const;
    // Nothing for bytes that are not a token.
    static std::optional<CloudChangeToken> decode(const QByteArray& bytes);
};

}  // namespace sondrel
