/*
 * Judges the badge table against one set of statistics, groups the results into blocks of cards
 * and works out where each card goes. evaluate() splits the badges, buildSections() orders them
 * with their unlock dates, and the sections then serve both signature(), which reduces them to
 * comparable text, and gridFrames(), which places them. The layout functions build on one another,
 * columns() giving the count from which itemSize() derives the card width. Nothing is remembered
 * between calls.
 */
#include "stats/AchievementSections.h"

#include "settings/Fonts.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace sondrel {

QStringList AchEvaluation::earnedIds() const
{
    QStringList ids;
    ids.reserve(earned.size());
    for (const auto& [index, entry] : earned)
        ids.append(entry.badge.id);
    return ids;
}

namespace achievements {

AchEvaluation evaluate(const AchStats& stats)
{
    AchEvaluation result;
    const QList<AchBadge>& table = AchBadge::all();
    // The table index travels with each earned badge because buildSections() needs it to order
    // badges with equal dates.
    for (int i = 0; i < table.size(); ++i) {
        const AchBadge& badge = table[i];
        if (badge.check(stats))
            result.earned.append({i, AchEntry{badge, true, std::nullopt}});
        else
            result.inProgress.append(AchEntry{badge, false, badge.progress(stats)});
    }
    return result;
}

QList<AchSection> buildSections(const AchEvaluation& evaluation, const QHash<QString, double>& unlockDates)
{
    QList<QPair<int, AchEntry>> earned = evaluation.earned;
    // Latest date first; on equal dates the badge further down the table wins, so indexes 2 and 5
    // unlocked together appear as 5, 2. Dates must not be NaN, which would break the ordering
    // std::stable_sort requires.
    std::stable_sort(earned.begin(), earned.end(), [&](const auto& a, const auto& b) {
        const double da = unlockDates.value(a.second.badge.id, 0.0);
        const double db = unlockDates.value(b.second.badge.id, 0.0);
        if (da != db)
            return da > db;
        return a.first > b.first;
    });

    QList<AchSection> sections;
    if (!earned.isEmpty()) {
        AchSection top;
        top.title = QCoreApplication::translate("AchievementsView", "Ganados");
        // Counts all earned badges against the whole table, including those that go to the
        // untitled section below.
        top.countText = QString::number(earned.size()) + QLatin1Char('/') + QString::number(AchBadge::all().size());
        top.large = true;
        for (qsizetype i = 0; i < std::min<qsizetype>(3, earned.size()); ++i)
            top.entries.append(earned[i].second);
        sections.append(top);
    }
    if (earned.size() > 3) {
        AchSection rest;
        for (qsizetype i = 3; i < earned.size(); ++i)
            rest.entries.append(earned[i].second);
        sections.append(rest);
    }
    if (!evaluation.inProgress.isEmpty()) {
        AchSection progress;
        progress.title = QCoreApplication::translate("AchievementsView", "En progreso");
        progress.entries = evaluation.inProgress;
        sections.append(progress);
    }
    return sections;
}

double progressFraction(const AchEntry& entry)
{
    if (entry.earned)
        return 1.0;
    // Written as a negated comparison so that a NaN total also gives 0.
    if (!entry.progress || !(entry.progress->total > 0))
        return 0.0;
    const double fraction = entry.progress->current / entry.progress->total;
    return std::isfinite(fraction) ? fraction : 0.0;
}

QStringList signature(const QList<AchSection>& sections)
{
    QStringList out;
    for (const AchSection& section : sections) {
        // The leading # marks a section line, and a dash stands in for an absent title or count.
        out.append(QLatin1Char('#') + section.title.value_or(QStringLiteral("-")) + QLatin1Char('|') +
                   section.countText.value_or(QStringLiteral("-")));
        for (const AchEntry& entry : section.entries) {
            const double permille = progressFraction(entry) * 1000.0;
            // The range is checked first because converting a double that does not fit in qint64
            // is undefined. The conversion truncates: 1 of 3 becomes 333, so progress smaller than
            // a thousandth can leave the text unchanged.
            const qint64 value = std::isfinite(permille) && std::fabs(permille) < 9.0e18 ? qint64(permille) : 0;
            out.append(entry.badge.id + QLatin1Char('|') + (entry.earned ? QLatin1Char('1') : QLatin1Char('0')) +
                       QLatin1Char('|') + QString::number(value));
        }
    }
    return out;
}

namespace {
// Contents narrower than 300 are laid out as if 300 wide, which leaves at least 264 between the
// side insets.
double usableWidth(double contentWidth) { return std::max(contentWidth, 300.0) - 2 * kSideInset; }

double extraHeight(const std::optional<QString>& fontSizeName)
{
    if (!fontSizeName)
        return 0;
    if (*fontSizeName == QStringLiteral("Grande"))
        return 6;
    if (*fontSizeName == QStringLiteral("Muy grande"))
        return 11;
    return 0;
}
}  // namespace

int columns(double contentWidth, bool large)
{
    // A column takes 164, a card of 150 plus its gap; one gap is added to the width because the
    // last column has none. At 700 wide, (664 + 14) / 164 gives 4 columns. At 300 the quotient is
    // 1, raised to 2, so cards can get narrower than 150.
    int n = int(std::floor((usableWidth(contentWidth) + kSpacing) / 164.0));
    n = std::max(n, 2);
    if (large)
        n = std::min(n, 3);
    return n;
}

QSizeF itemSize(double contentWidth, bool large, const std::optional<QString>& fontSizeName)
{
    const int n = columns(contentWidth, large);
    // Rounded down so that a row never exceeds the usable width: at 700 with 4 columns, 622 / 4
    // gives 155.
    const double width = std::floor((usableWidth(contentWidth) - kSpacing * (n - 1)) / n);
    return QSizeF(width, (large ? 190.0 : 150.0) + extraHeight(fontSizeName));
}

double topInset(bool hasTitle) { return hasTitle ? 0.0 : 2.0; }

double headerHeight(const std::optional<QString>& fontSizeName)
{
    const double factor = fontSizeName ? fonts::scaleForName(*fontSizeName) : 1.0;
    // A scale below 1 leaves the header at 40; only larger type makes it grow.
    return std::round(40.0 * std::max(factor, 1.0));
}

GridFrames gridFrames(const QList<AchSection>& sections, double contentWidth, const std::optional<QString>& fontSizeName)
{
    GridFrames frames;
    double y = 0;
    for (const AchSection& section : sections) {
        const bool titled = section.title.has_value();
        if (titled) {
            const double height = headerHeight(fontSizeName);
            frames.headers.append(QRectF(0, y, std::max(contentWidth, 300.0), height));
            y += height;
        } else {
            // The empty rectangle keeps headers at the same indexes as the sections.
            frames.headers.append(QRectF());
        }
        y += topInset(titled);
        const int n = columns(contentWidth, section.large);
        const QSizeF item = itemSize(contentWidth, section.large, fontSizeName);
        QList<QRectF> items;
        for (qsizetype i = 0; i < section.entries.size(); ++i) {
            const qsizetype row = i / n, column = i % n;
            items.append(QRectF(kSideInset + double(column) * (item.width() + kSpacing),
                                y + double(row) * (item.height() + kSpacing), item.width(), item.height()));
        }
        // Division rounded up: 7 cards in 3 columns need 3 rows. A section without cards has 0
        // rows and must skip the next step, which would otherwise subtract a gap.
        const qsizetype rows = (section.entries.size() + n - 1) / n;
        if (rows > 0)
            y += double(rows) * item.height() + double(rows - 1) * kSpacing;
        y += 14;  // bottom inset
        frames.items.append(items);
    }
    frames.height = y;
    return frames;
}

}  // namespace achievements

}  // namespace sondrel
