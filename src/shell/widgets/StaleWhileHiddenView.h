#pragma once

// A page on the theme's background whose controller rebuilds its content only while the page is on
// screen: the page loads the controller as hidden, and showing and hiding it tell the controller.

#include "shell/widgets/ThemedView.h"

namespace sondrel {

class StaleWhileHiddenController;

class StaleWhileHiddenView : public ThemedView {
    Q_OBJECT
public:
    explicit StaleWhileHiddenView(QWidget* parent = nullptr);

protected:
    // The first rebuild, then the controller follows the page's showing; called once by the subclass's
    // constructor. The controller is the page's child.
    void loadController(StaleWhileHiddenController* controller);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    StaleWhileHiddenController* m_controller = nullptr;
};

}  // namespace sondrel
