#pragma once

// The cover grid: a wrapping icon-mode list inside 18-pixel side and 14-pixel top insets, whose
// items (each with its spacing) all take the size the visible width gives.

#include <QListView>

namespace sondrel {

class CoverGridView : public QListView {
    Q_OBJECT
public:
    explicit CoverGridView(QWidget* parent = nullptr);

    // The width the cover size is computed from: the visible area, insets included.
    double visibleWidth() const;
};

}  // namespace sondrel
