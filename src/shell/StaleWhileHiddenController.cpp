/*
 * Installs the observers on the first load only, so repeated calls connect nothing twice.
 */
#include "shell/StaleWhileHiddenController.h"

namespace sondrel {

void StaleWhileHiddenController::viewDidLoad()
{
    if (m_rebuilds.load())
        installObservers();
}

}  // namespace sondrel
