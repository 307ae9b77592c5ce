/*
 * Gives the page interface's virtual destructor its single out-of-line definition.
 */
#include "shell/ContentPages.h"

namespace sondrel {

ContentPage::~ContentPage() = default;

}  // namespace sondrel
