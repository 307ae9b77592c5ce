#pragma once

#include "stats/AchBadge.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace sondrel {

// One block of cards in the achievements window.
struct AchSection {
    std::optional<QString> title;
    std::optional<QString> countText;
    QList<AchEntry> entries;
    bool large = false;  // big cards
};

// Every badge judged on one snapshot: earned ones with their table index, the others with their progress.
struct AchEvaluation {
    QList<QPair<int, AchEntry>> earned;  // in table order
    QList<AchEntry> inProgress;          // in table order
    QStringList earnedIds() const;
};

namespace achievements {

AchEvaluation evaluate(const AchStats& stats);

// "Ganados" (the latest unlocks first, the first three large), the other earned badges without a header,
// then "En progreso". `unlockDates`: badge id → seconds since 1970; a missing date counts as 0.
QList<AchSection> buildSections(const AchEvaluation& evaluation, const QHash<QString, double>& unlockDates);

// A text per section and per card that changes exactly when something visible changes: titles, counts,
// earned states and progress in thousandths.
QStringList signature(const QList<AchSection>& sections);

// The fraction of a card's progress: 1 when earned; current/total, 0 without a positive total or a finite result.
double progressFraction(const AchEntry& entry);

// ---- layout of the card grid ----
constexpr double kSpacing = 14;
constexpr double kSideInset = 18;
int columns(double contentWidth, bool large);
// The item size for a content width; `fontSizeName` adds height for the large type sizes.
QSizeF itemSize(double contentWidth, bool large, const std::optional<QString>& fontSizeName);
// Top inset: 0 under a header, 2 without one.
double topInset(bool hasTitle);
double headerHeight(const std::optional<QString>& fontSizeName);

// Where everything goes in a content of `contentWidth`: per section its header (empty without a title)
// and its cards, row by row; and the total height.
struct GridFrames {
    QList<QRectF> headers;
    QList<QList<QRectF>> items;
    double height = 0;
};
GridFrames gridFrames(const QList<AchSection>& sections, double contentWidth, const std::optional<QString>& fontSizeName);

}  // namespace achievements

}  // namespace sondrel
