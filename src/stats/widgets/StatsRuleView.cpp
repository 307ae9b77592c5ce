/*
 * Fills a strip one pixel thick with a translucent colour. The direction chosen at construction
 * fixes the thickness and lets the other dimension grow with the layout.
 */
#include "stats/widgets/StatsRuleView.h"

#include "stats/widgets/StatsStyle.h"

#include <QPainter>

namespace sondrel {

StatsRuleView::StatsRuleView(bool vertical, QWidget* parent)
    : QWidget(parent)
    , m_vertical(vertical)
{
    if (vertical) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

// The length is hinted as 0, so a rule adds nothing to the size its container asks for.
QSize StatsRuleView::sizeHint() const { return m_vertical ? QSize(1, 0) : QSize(0, 1); }

void StatsRuleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), statsstyle::withAlpha(statsstyle::secondaryText(), 0.2));
}

}  // namespace sondrel
