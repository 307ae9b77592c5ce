/*
 * Keeps one process-wide settings object; a reset overwrites it in place, so references stay
 * valid.
 */
#include "platform/WebServices.h"

namespace sondrel {

WebServices& WebServices::current()
{
    static WebServices settings;
    return settings;
}

void WebServices::resetForTesting() { current() = WebServices{}; }

}  // namespace sondrel
