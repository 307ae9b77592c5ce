/*
 * Runs a pane's build on a fresh form, swaps it in and then announces it.
 */
#include "prefs/PrefPaneViewController.h"

#include <QPointer>

namespace sondrel {

PrefPaneViewController::PrefPaneViewController(QObject* parent)
    : QObject(parent), m_form(std::make_shared<PrefForm>())
{
}

void PrefPaneViewController::rebuild()
{
    auto form = std::make_shared<PrefForm>();
    build(*form);
    // Swapped before the signal, so listeners already read the new rows.
    m_form = std::move(form);
    Q_EMIT rebuilt();
}

std::function<void()> PrefPaneViewController::rebuilder()
{
    // Rows can outlive the pane; the callback then does nothing.
    return [pane = QPointer<PrefPaneViewController>(this)] {
        if (pane)
            pane->rebuild();
    };
}

}  // namespace sondrel
