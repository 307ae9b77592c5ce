#pragma once

#include "settings/Fonts.h"

#include <QColor>
#include <QFont>

namespace sondrel {

// Colours and fonts of the track editor and its cover picker, from the current theme or, without a
// settings store, the fixed fallbacks.
class TrackEditorLook {
public:
    static QColor textColor(bool secondary);
    // The settings' font helper; `fallback` at the unscaled size without a settings store.
    static QFont font(bool bold, double size, FontChoice fallback = FontChoice::avenirNext);
};

}  // namespace sondrel
