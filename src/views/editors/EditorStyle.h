#pragma once

// What the playlist sheets share: the theme's fonts and text colours (the fixed fallbacks without a
// settings store), the light or dark look of a sheet, the Cancel / confirm button row, and the check
// that a presenter shows no sheet yet.

#include <QColor>
#include <QFont>
#include <QPalette>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace sondrel::editorStyle {

QFont font(bool bold, double size);
QColor primaryText();
QColor secondaryText();
QColor accent();
QColor background();
bool isDark();
QColor withAlpha(QColor color, double alpha);

// `color` mixed with `other`: 0 gives `color`, 1 gives `other`.
QColor mixed(const QColor& color, const QColor& other, double fraction);
// The role's colour while enabled (active and inactive windows) and, half way to `behind`, while disabled.
void setRoleColor(QPalette& palette, QPalette::ColorRole role, const QColor& color, const QColor& behind);

// Light or dark palette after the current theme, with its background colour; disabled controls fade.
void applyThemeAppearance(QWidget* view);
// Sets the label's font and text colour.
void styleLabel(QLabel* label, double size, bool bold, bool secondary);
// The style draws a pull-down button's arrow in the window's text colour, faded, whatever the face under it: in the
// button text's colour of `sheet` instead, which reads on the face.
void setMenuArrowColor(QToolButton* button, const QPalette& sheet);

// Cancel (Escape) and confirm (Return) at the trailing end, spacing 10, `width` wide.
QWidget* sheetButtonRow(QPushButton* cancel, QPushButton* confirm, int width, QWidget* parent);

// True when the presenter already shows one of its sheets.
bool isPresenting(QWidget* presenter);

}  // namespace sondrel::editorStyle
