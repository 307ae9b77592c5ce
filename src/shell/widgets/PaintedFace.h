#pragma once

// What the application paints, for colours that must read as drawn: a push button's face is drawn lighter or darker
// than the palette's button colour, and with a gradient; a small text's thin strokes are drawn lighter than its colour
// (no pixel of them is wholly covered).

#include <QColor>
#include <QFont>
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
QColor readableOnButton(const QColor& color, const QPalette& palette, double ratio, const QFont& font = QFont());

// The contrast of text in this font and colour as drawn on the background: its strongest pixel against it.
double drawnTextContrast(const QColor& color, const QColor& background, const QFont& font);
// The colour (laid over the background by its alpha), or the nearest of its mixes towards white (on a dark
// background) or black (on a light one) whose text in this font is drawn at `ratio` against the background. Opaque.
QColor readableAsDrawn(const QColor& color, const QColor& background, const QFont& font, double ratio);

}  // namespace sondrel
