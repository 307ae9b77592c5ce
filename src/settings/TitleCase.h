#pragma once

#include "settings/Options.h"

#include <QString>

namespace sondrel {

// The display form of a track title in a capitalisation style. Works on user-perceived characters
// with the locale-independent Unicode case mappings; only plain spaces separate words.
QString applyTitleCase(TitleCaseStyle style, const QString& text);

}  // namespace sondrel
