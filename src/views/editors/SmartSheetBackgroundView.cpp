/*
 * Accepting the press keeps it from reaching the parent widget.
 */
#include "views/editors/SmartSheetBackgroundView.h"

#include <QMouseEvent>

namespace sondrel {

void SmartSheetBackgroundView::mousePressEvent(QMouseEvent* event) { event->accept(); }

}  // namespace sondrel
