/*
 * Defines the ContentPage destructor out of line, in this translation unit.
 */
#include "app/ContentPages.h"

namespace sondrel {

ContentPage::~ContentPage() = default;

}  // namespace sondrel
