/*
 * Small factories that the statistics page is put together from, the larger ones calling the
 * smaller. Widgets are created without a parent and pass to the enclosing widget when its layout
 * takes them in, so the caller must place or delete the outermost one. Text colours are handed
 * over when a label is built, so showing a new theme in the text takes a rebuild, while cards and
 * rules read their colour as they paint.
 */
#include "stats/widgets/StatsRowBuilders.h"

#include "library/Track.h"
#include "shell/ViewHelpers.h"
#include "stats/StatsPageModel.h"
#include "stats/widgets/AchStyle.h"
#include "stats/widgets/StatsCardView.h"
#include "stats/widgets/StatsElidedLabel.h"
#include "stats/widgets/StatsRuleView.h"
#include "stats/widgets/StatsStyle.h"
#include "stats/widgets/StatsThumbnailView.h"

#include <QBoxLayout>
#include <QLabel>

namespace sondrel::statsrows {

using namespace statsstyle;

// Returned as a QLabel, but really a StatsElidedLabel: a layout may shrink it to nothing, so a
// caller whose text must stay whole has to set a minimum width.
QLabel* singleLineLabel(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment)
{
    auto* label = new StatsElidedLabel(text);
    label->setFont(font);
    label->setAlignment(alignment);
    achstyle::setTextColor(label, color);
    return label;
}

QLabel* wrappingLabel(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    // Ignored leaves the text's own width out of the layout, so a long caption wraps in the space
    // it gets instead of widening the card.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    achstyle::setTextColor(label, color);
    return label;
}

// Adding a view to the layout makes it a child of the stack, which from then on owns it. The views
// must not be null, as there is no spacer case here.
QWidget* statsStack(const QList<QWidget*>& views, int spacing)
{
    auto* stack = new QWidget;
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* view : views)
        layout->addWidget(view);
    return stack;
}

// The value stays on one line and is shortened if need be, while the caption below wraps, so
// narrow columns make a tile taller.
QWidget* statsMetricTile(const QString& value, const QString& caption)
{
    auto* tile = new QWidget;
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(6, 8, 6, 8);
    layout->setSpacing(4);
    layout->addWidget(singleLineLabel(value, font(true, 22), primaryText(), Qt::AlignCenter));
    layout->addWidget(wrappingLabel(caption, font(false, 12), secondaryText(), Qt::AlignHCenter | Qt::AlignTop));
    return tile;
}

QWidget* statsColumns(const QList<QWidget*>& views)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Rules go only between neighbours: three views give two rules, one view gives none and an
    // empty list an empty row.
    for (qsizetype i = 0; i < views.size(); ++i) {
        if (i > 0) {
            // The rule stops 4 short of the top and bottom.
            auto* holder = new QWidget;
            auto* holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(0, 4, 0, 4);
            holderLayout->addWidget(new StatsRuleView(true));
            holder->setFixedWidth(1);
            layout->addWidget(holder);
        }
        // Equal widths whatever the content.
        QSizePolicy policy = views[i]->sizePolicy();
        // With the content's width ignored, the equal stretch factors alone share out the space:
        // in a row 302 wide, three views and two rules of 1 leave 100 for each view. The vertical
        // policy is kept.
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        views[i]->setSizePolicy(policy);
        layout->addWidget(views[i], 1);
    }
    return row;
}

// The arguments run top, left, bottom, right, unlike Qt's left, top, right, bottom, so take care
// when changing a call: 12, 14, 12, 14 means 14 at the sides.
StatsCardView* statsCard(QWidget* content, int top, int left, int bottom, int right)
{
    auto* card = new StatsCardView;
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(content);
    return card;
}

QWidget* statsSectionHeader(const QString& title, const std::optional<QString>& subtitle, QWidget* accessory)
{
    // Starts as the title alone; a subtitle replaces it with a block that holds both lines.
    QWidget* text = singleLineLabel(title, font(true, 13), secondaryText());
    if (subtitle) {
        auto* block = new QWidget;
        auto* layout = new QVBoxLayout(block);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        layout->addWidget(text);
        layout->addWidget(singleLineLabel(*subtitle, font(false, 11), withAlpha(secondaryText(), 0.7)));
        text = block;
    }
    // Without an accessory the text is the whole header and needs no row around it.
    if (!accessory)
        return text;
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(text, 1);
    // Overwrites whatever policy the accessory had, so it keeps its hinted size while the text
    // takes the remaining width and pushes it to the right edge.
    accessory->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(accessory, 0, Qt::AlignVCenter);
    return header;
}

StatsCardView* statsListCard(const QList<QWidget*>& rows)
{
    QList<QWidget*> items;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Three rows become five items: row, rule, row, rule, row. The stack's spacing is 0, so
        // the distance from a rule comes from the rows' own margins.
        if (i > 0)
            items << new StatsRuleView(false);
        items << rows[i];
    }
    return statsCard(statsStack(items, 0), 4, 14, 4, 14);
}

QLabel* statsCountLabel(const QString& text, double pixelSize)
{
    auto* label = new QLabel(text);
    label->setFont(digitFont(pixelSize));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The count keeps its full width when space is short, so the elided labels beside it give way
    // first. A caller may still set a fixed width to line up several rows.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    achstyle::setTextColor(label, secondaryText());
    return label;
}

QWidget* statsWeekColumn(const QString& caption, qint64 value, Qt::Alignment alignment)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* captionLabel = new QLabel(caption);
    captionLabel->setFont(font(false, 12));
    achstyle::setTextColor(captionLabel, secondaryText());
    auto* valueLabel = new QLabel(QString::number(value));
    valueLabel->setFont(font(true, 22));
    achstyle::setTextColor(valueLabel, primaryText());
    // The alignment places each label at its own width on that side of the column; without it they
    // would stretch across and their text would start at the left.
    layout->addWidget(captionLabel, 0, alignment);
    layout->addWidget(valueLabel, 0, alignment);
    return column;
}

QWidget* statsArtworkThumbnail(const Track& track) { return new StatsThumbnailView(track); }

// Joined by plain concatenation, so a title or artist that contains "%1" comes through unchanged.
QString trackRowAccessibleName(int rank, const QString& title, const QString& artist, qint64 plays)
{
    return QString::number(rank) + QStringLiteral(". ") + title + QStringLiteral(", ") + artist + QStringLiteral(", ")
        + statspage::timesText(plays);
}

namespace {
// Gives track rows and name rows the same spacing. The side margins are 0 because statsListCard
// already adds 14 on each side.
QHBoxLayout* rowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 7, 0, 7);
    layout->setSpacing(12);
    return layout;
}
}  // namespace

QWidget* statsTrackRow(int rank, const Track& track)
{
    auto* row = new QWidget;
    QHBoxLayout* layout = rowLayout(row);
    auto* rankLabel = new QLabel(QString::number(rank));
    rankLabel->setFont(digitFont(13, true));
    rankLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps titles in line whatever the rank's digits: each starts at 24 + 12 + 36 +
    // 12 = 84, counting the artwork and the two gaps.
    rankLabel->setFixedWidth(24);
    achstyle::setTextColor(rankLabel, secondaryText());
    layout->addWidget(rankLabel);
    layout->addWidget(statsArtworkThumbnail(track));
    const QString title = displayTitle(track);
    auto* text = statsStack({singleLineLabel(title, font(false, 14), primaryText()),
                             singleLineLabel(track.artist, font(false, 12), secondaryText())},
                            2);
    // The only stretching item, so title and artist take up the spare width and are shortened when
    // there is too little.
    layout->addWidget(text, 1);
    layout->addWidget(statsCountLabel(statspage::timesText(track.playCount), 12));
    // Puts the row's separate labels into one phrase for assistive tools, with the same title that
    // is shown.
    row->setAccessibleName(trackRowAccessibleName(rank, title, track.artist, track.playCount));
    return row;
}

// Follows the track row's pattern without rank and artwork: the name stretches and the count keeps
// its size.
QWidget* statsNameCountRow(const QString& name, qint64 plays)
{
    auto* row = new QWidget;
    QHBoxLayout* layout = rowLayout(row);
    layout->addWidget(singleLineLabel(name, font(false, 14), primaryText()), 1);
    layout->addWidget(statsCountLabel(statspage::timesText(plays), 12));
    return row;
}

}  // namespace sondrel::statsrows
