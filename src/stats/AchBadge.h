#pragma once

#include "stats/AchStats.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace sondrel {

// The system colours the badges are drawn in.
enum class BadgeColor { Blue, Indigo, Teal, Cyan, Purple, Yellow, Orange, Green, Pink, Red, Mint, Brown, Gray };
QColor badgeColor(BadgeColor color);

// Progress towards a badge.
struct AchProgress {
    double current = 0;
    double total = 0;
    bool operator==(const AchProgress&) const = default;
};

// One of the 25 fixed achievement badges.
struct AchBadge {
    QString id;      // key of its unlock date
    QString icon;    // symbol name of its glyph
    QString name;    // display name
    QString detail;  // one-sentence description
    BadgeColor color = BadgeColor::Blue;
    std::function<bool(const AchStats&)> check;
    std::function<std::optional<AchProgress>(const AchStats&)> progress;

    // The table, in its fixed order; the position is the badge's index.
    static const QList<AchBadge>& all();
};

// A badge as evaluated for display: progress only for badges not earned.
struct AchEntry {
    AchBadge badge;
    bool earned = false;
    std::optional<AchProgress> progress;
};

// "37h/168h" for the three listening-time totals, otherwise the truncated integers, "12/50".
QString achProgressText(double current, double total);

}  // namespace sondrel
