#include "support/CraftedFiles.h"

#include <vector>

namespace sondrel::test {

namespace {

void appendBigEndian(QByteArray& out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void appendSynchsafe(QByteArray& out, quint32 value)
{
    out.append(char((value >> 21) & 0x7F)).append(char((value >> 14) & 0x7F)).append(char((value >> 7) & 0x7F)).append(char(value & 0x7F));
}

}  // namespace

QByteArray nestedChapterTag(int depth, bool tableOfContents)
{
    // Each level: a frame header, the element identifier and what the frame kind puts before its
    // embedded frames (times and offsets for a chapter; flags and an empty entry list for a table).
    const QByteArray prefix = tableOfContents ? QByteArray("c\0\x03\x00", 4) : QByteArray("c\0", 2) + QByteArray(16, '\0');
    QByteArray title("TIT2");
    appendSynchsafe(title, 5);
    title.append("\0\0\x03" "Deep", 7);
    std::vector<quint32> sizes(size_t(depth) + 1);
    sizes[0] = quint32(title.size());
    for (int level = 1; level <= depth; ++level)
        sizes[size_t(level)] = 10 + quint32(prefix.size()) + sizes[size_t(level) - 1];

    QByteArray tag("ID3\x04\x00\x00", 6);
    appendSynchsafe(tag, sizes[size_t(depth)]);
    tag.reserve(tag.size() + qsizetype(sizes[size_t(depth)]));
    for (int level = depth; level >= 1; --level) {
        tag.append(tableOfContents ? "CTOC" : "CHAP");
        appendSynchsafe(tag, sizes[size_t(level)] - 10);
        tag.append("\0\0", 2);
        tag.append(prefix);
    }
    tag.append(title);
    return tag;
}

QByteArray nestedAtoms(int depth)
{
    QByteArray out;
    appendBigEndian(out, 20);
    out.append("ftypM4A ");
    appendBigEndian(out, 0);
    out.append("M4A ");
    out.reserve(out.size() + 8 * qsizetype(depth));
    for (int level = 0; level < depth; ++level) {
        appendBigEndian(out, quint32(8 * (depth - level)));
        out.append(level % 2 == 0 ? "moov" : "udta");
    }
    return out;
}

}  // namespace sondrel::test
