/*
 * Passes the page's show and hide events to its controller as setShown, once loadController has
 * run viewDidLoad.
 */
#include "shell/widgets/StaleWhileHiddenView.h"

#include "shell/StaleWhileHiddenController.h"

namespace sondrel {

StaleWhileHiddenView::StaleWhileHiddenView(QWidget* parent) : ThemedView(Role::background, parent) {}

void StaleWhileHiddenView::loadController(StaleWhileHiddenController* controller)
{
    m_controller = controller;
    m_controller->viewDidLoad();
    m_controller->setShown(false);  // until the page comes on screen
}

void StaleWhileHiddenView::showEvent(QShowEvent* event)
{
    ThemedView::showEvent(event);
    // The null check covers a page that is shown before loadController has run.
    if (m_controller)
        m_controller->setShown(true);
}

void StaleWhileHiddenView::hideEvent(QHideEvent* event)
{
    ThemedView::hideEvent(event);
    if (m_controller)
        m_controller->setShown(false);
}

}  // namespace sondrel
