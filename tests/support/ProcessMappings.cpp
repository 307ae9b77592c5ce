/*
 * Makes one pass over /proc/self/smaps: header lines are tested until one has a range around the
 * address, then the detail lines below it are read for the resident size.
 */
#include "support/ProcessMappings.h"

#include <QFile>
#include <QList>

namespace sondrel::test {

std::optional<FileMapping> fileMappingAt(const void* data)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto address = quintptr(data);
    std::optional<FileMapping> found;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The header has matched, so the first "Rss:" line from here on belongs to this mapping
        // and ends the search.
        if (found) {
            if (fields.size() >= 2 && fields[0] == "Rss:") {
                found->residentKb = fields[1].toLong();
                return found;
            }
            continue;
        }
        // A mapping's first line: "start-end perms offset device inode [path]".
        const QList<QByteArray> range = fields[0].split('-');
        bool startRead = false;
        bool endRead = false;
        if (fields.size() < 5 || range.size() != 2)
            continue;
        const quintptr start = range[0].toULongLong(&startRead, 16);
        const quintptr end = range[1].toULongLong(&endRead, 16);
        // The end is exclusive: for 1000-2000, address 0x1fff matches and 0x2000 does not.
        if (!startRead || !endRead || address < start || address >= end)
            continue;
        // An inode of 0: anonymous memory, named or not ("[heap]").
        if (fields.size() < 6 || fields[4] == "0")
            return std::nullopt;
        found = FileMapping{QString::fromUtf8(fields.mid(5).join(' ')), 0};
    }
    return found;
}

}  // namespace sondrel::test
