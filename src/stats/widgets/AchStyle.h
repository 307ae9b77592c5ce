#pragma once

// Colours, fonts and symbols of the achievement views: badge colours from the table, neutral colours
// and fonts from the current theme, with fixed fallbacks when there is no settings store.

#include "platform/Symbols.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace sondrel::achstyle {

QColor primaryText();    // the theme's primary text, "#33402C" without a store
QColor secondaryText();  // the theme's secondary text, "#5E6B52" without a store
QColor withAlpha(QColor color, double alpha);

// The theme's font (choice and size setting) at `pixelSize`; the system font without a store.
QFont font(bool bold, double pixelSize);

// Label colours of the popover, from its palette: label, secondary label, tertiary label.
QColor labelColor(const QWidget* widget);
QColor secondaryLabelColor(const QWidget* widget);
QColor tertiaryLabelColor(const QWidget* widget);

// Sets the label's text colour.
void setTextColor(QLabel* label, const QColor& color);

// The name of the symbol to draw for a badge icon: the name itself when there is such a symbol, else
// "star.fill".
QString badgeSymbolName(const QString& name);
// Shows badgeSymbolName(name) on the label at that size, weight and tint.
void applyBadgeSymbol(QLabel* label, const QString& name, double pointSize, SymbolWeight weight, const QColor& tint);

}  // namespace sondrel::achstyle
