/*
 * Builds a frameless scroll area with a separate document widget, and strips frame and background
 * fill from other scroll views.
 */
#include "platform/widgets/TransparentScroll.h"

#include <QAbstractScrollArea>
#include <QScrollArea>

namespace sondrel {

TransparentScroll makeTransparentScroll(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    // Has no parent until setWidget() gives it to the area; until then the caller must own it.
    auto* document = new QWidget;
    document->setAutoFillBackground(false);
    return {area, document};
}

void clearBackground(QAbstractScrollArea* view)
{
    view->setFrameShape(QFrame::NoFrame);
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
}

}  // namespace sondrel
