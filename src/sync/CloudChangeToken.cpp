/*
 * Turns a zone position into a fixed 37-byte string and back: 5 bytes of prefix, 16 of generation,
 * then two big-endian 64-bit numbers. Decoding checks length and prefix before it reads at fixed
 * offsets, 21 and 29 for the numbers.
 */
#include "sync/CloudChangeToken.h"

#include <QtEndian>

namespace sondrel {

namespace {
constexpr char kMagic[] = "SNDT1";
constexpr qsizetype kMagicSize = 5;
constexpr qsizetype kSize = kMagicSize + 16 + 8 + 8;
}  // namespace

QByteArray CloudChangeToken::encode() const
{
    QByteArray bytes(kMagic, kMagicSize);
    bytes.append(generation.toRfc4122());
    char number[8];
    qToBigEndian<qint64>(after, number);
    bytes.append(number, 8);
    qToBigEndian<qint64>(upTo, number);
    bytes.append(number, 8);
    return bytes;
}

std::optional<CloudChangeToken> CloudChangeToken::decode(const QByteArray& bytes)
{
    if (bytes.size() != kSize || !bytes.startsWith(QByteArrayView(kMagic, kMagicSize)))
        return std::nullopt;
    CloudChangeToken token;
    token.generation = QUuid::fromRfc4122(QByteArrayView(bytes).sliced(kMagicSize, 16));
    token.after = qFromBigEndian<qint64>(bytes.constData() + kMagicSize + 16);
    token.upTo = qFromBigEndian<qint64>(bytes.constData() + kMagicSize + 24);
    // An `upTo` of 0 sets no bound, so after 40 with upTo 0 passes, while after 40 with upTo 25 is
    // refused.
    if (token.generation.isNull() || token.after < 0 || token.upTo < 0 || (token.upTo != 0 && token.upTo < token.after))
        return std::nullopt;
    return token;
}

}  // namespace sondrel
