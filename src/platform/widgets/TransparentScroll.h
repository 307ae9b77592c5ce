#pragma once

// A frameless, vertical-only scroll area and its document widget, neither painting a background so
// the window's shows through. Give the document its layout before `area->setWidget(document)`.

class QAbstractScrollArea;
class QScrollArea;
class QWidget;

namespace sondrel {

struct TransparentScroll {
    QScrollArea* area;
    QWidget* document;
};

TransparentScroll makeTransparentScroll(QWidget* parent = nullptr);

// Makes a list or other scroll area frameless and leaves its background unpainted, with no style sheet:
// a style sheet would cut the view and its scroll bar off from the window's palette, so they kept the
// light colours on a dark theme.
void clearBackground(QAbstractScrollArea* view);

}  // namespace sondrel
