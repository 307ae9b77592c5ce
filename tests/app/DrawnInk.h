#pragma once

// Reads what a window draws: the ink of each text and icon against the colour most of its place has behind it.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace sondrel::test {

// One run of ink (a word, a line of text, an icon): its strongest pixel against the place's background.
struct InkReading {
    QRect where;  // in the image
    QColor ink;
    QColor back;
    double ratio = 1;
};

// The colour most of the rectangle's pixels have.
QColor dominantColor(const QImage& image, const QRect& rect);
// The runs of ink in the rectangle: pixels that stand out from its dominant colour, joined with neighbours up to two
// pixels apart across and one down, so that a word's letters form one run. Runs of a few pixels and hairlines
// (rules, frames) are left out.
QList<InkReading> readInk(const QImage& image, const QRect& rect);

// A place the test judges: a label, a button or an item view's cell of a window, with the contrast it needs.
struct InkPlace {
    QString name;
    QRect rect;  // in the window's image
    double needed = 4.5;
    // A cell's runs of a glyph's shape (a chevron, a star, a symbol) are symbols, needing 3:1.
    bool glyphsAreSymbols = false;
    // Runs that lie within this area are symbols: where the style draws a menu button's arrow.
    QRect symbolArea;
};

// What a run of ink in the place needs.
double neededFor(const InkPlace& place, const InkReading& reading);

// The texts and icons of `root` and its children visible in their window: each label's, button's (its contents, not
// its frame) and item view cell's rectangle, in the window's coordinates. Pictures (covers, shields) and colour
// swatches are left out.
QList<InkPlace> inkPlaces(QWidget* root);

}  // namespace sondrel::test
