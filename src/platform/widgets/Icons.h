#pragma once

// Symbol images by name, drawn from the bundled vector files and tinted. A name that is not in the
// symbol table gives a null image. Widgets that show a symbol keep its name in the "symbol" property.

#include "platform/Symbols.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

class QAbstractButton;
class QAction;
class QLabel;

namespace sondrel {

class Icons {
public:
    // The symbol in a square of `pointSize` pixels (times the device pixel ratio), filled with
    // `tint` wherever the drawing has ink. Safe on any thread.
    static QImage symbol(const QString& name, double pointSize, SymbolWeight weight = SymbolWeight::regular,
                         const QColor& tint = QColor(Qt::black), qreal devicePixelRatio = 1.0);
    // The same as an icon (null for an unknown name).
    static QIcon icon(const QString& name, double pointSize, SymbolWeight weight = SymbolWeight::regular,
                      const QColor& tint = QColor(Qt::black));

    // Show a symbol on a widget or action and record its name in the "symbol" property (an unknown
    // name clears the image but still records the name).
    static void apply(QAbstractButton* button, const QString& name, double pointSize,
                      SymbolWeight weight = SymbolWeight::regular, const QColor& tint = QColor(Qt::black));
    static void apply(QAction* action, const QString& name, double pointSize,
                      SymbolWeight weight = SymbolWeight::regular, const QColor& tint = QColor(Qt::black));
    static void apply(QLabel* label, const QString& name, double pointSize,
                      SymbolWeight weight = SymbolWeight::regular, const QColor& tint = QColor(Qt::black));
};

}  // namespace sondrel
