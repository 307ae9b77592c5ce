/*
 * Sorts positions rather than the texts themselves: each text gets its collation key once, up
 * front, and the sort then compares ready keys while the list stays as it was.
 */
#include "platform/NaturalOrder.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>

namespace sondrel {

QCollator naturalCollator()
{
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::Spanish, QLocale::Argentina) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

std::vector<qsizetype> naturalOrder(const QStringList& texts)
{
    std::vector<qsizetype> order(size_t(texts.size()));
    std::iota(order.begin(), order.end(), 0);
    if (texts.size() < 2)
        return order;
    const QCollator collator = naturalCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(texts.size()));
    for (const QString& text : texts)
        keys.push_back(collator.sortKey(text));
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int compared = keys[size_t(a)].compare(keys[size_t(b)]);
        // "a" and "A" have equal keys, so the plain comparison decides and puts "A" first.
        // std::sort is not stable, and without this their order could vary.
        return compared != 0 ? compared < 0 : texts[a] < texts[b];
    });
    return order;
}

}  // namespace sondrel
