#pragma once

// A rounded card on the theme's surface colour. Pressing on it does nothing (the window is not dragged).

#include "shell/widgets/ThemedView.h"

namespace sondrel {

class LibraryAdminCard : public ThemedView {
    Q_OBJECT
public:
    explicit LibraryAdminCard(QWidget* parent = nullptr);
    static constexpr double cornerRadius = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace sondrel
