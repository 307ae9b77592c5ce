#pragma once

// What the application paints, for colours that must read as drawn: a push button's face is drawn lighter or darker
// than the palette's button colour, and with a gradient.

#include <QColor>
#include <QPalette>

namespace sondrel {

struct FaceRange {
    QColor lightest;
    QColor darkest;
};

// The lightest and darkest colours of a push button's face as the style paints it with `palette` (frame left out).
FaceRange paintedButtonFace(const QPalette& palette);

// The colour, or the nearest of its mixes towards white or black, that stands at `ratio` against every colour of a
// push button's face as the style paints it with `palette`.
QColor readableOnButton(const QColor& color, const QPalette& palette, double ratio);

}  // namespace sondrel
