#pragma once

// The themed background of the smart-playlist editor: a click on its empty area neither moves the
// window nor goes any further.

#include "shell/widgets/ThemedView.h"

namespace sondrel {

class SmartSheetBackgroundView : public ThemedView {
    Q_OBJECT
public:
    using ThemedView::ThemedView;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace sondrel
