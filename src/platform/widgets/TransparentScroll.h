#pragma once

// A frameless, vertical-only scroll area and its document widget, neither painting a background so
// the window's shows through. Give the document its layout before `area->setWidget(document)`.

class QScrollArea;
class QWidget;

namespace sondrel {

struct TransparentScroll {
    QScrollArea* area;
    QWidget* document;
};

TransparentScroll makeTransparentScroll(QWidget* parent = nullptr);

}  // namespace sondrel
