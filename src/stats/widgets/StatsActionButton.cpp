/*
 * Forwards QToolButton's clicked signal, which mouse and keyboard both raise, to onPress; the
 * closure is read at each click, so it may be set after construction.
 */
#include "stats/widgets/StatsActionButton.h"

namespace sondrel {

StatsActionButton::StatsActionButton(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QToolButton::clicked, this, &StatsActionButton::runAction);
}

void StatsActionButton::runAction()
{
    if (onPress)
        onPress();
}

}  // namespace sondrel
