#pragma once

// Reads what a window draws: the ink of each text and icon against the colour most of its place has behind it.
// Texts are read drawn without anti-aliasing, where every pixel of a glyph is the colour the text is drawn with (its
// pen, laid over what is behind by its opacity): the strongest pixel of a text is that colour whatever the font, and
// a text that comes out in another colour than meant (faded, hidden, painted over) shows so.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace sondrel::test {

// While it lives, the application draws its texts without anti-aliasing (icons, pictures and shapes are drawn as
// always). Made before the windows to be read, so that each of their fonts takes it.
class TextInItsOwnColour {
public:
    TextInItsOwnColour();
    ~TextInItsOwnColour();
    TextInItsOwnColour(const TextInItsOwnColour&) = delete;
    TextInItsOwnColour& operator=(const TextInItsOwnColour&) = delete;

private:
    QFont m_before;
};

// One run of ink (a word, a line of text, an icon): its strongest pixel against the place's background.
struct InkReading {
    QRect where;  // in the image
    QColor ink;
    QColor back;
    double ratio = 1;
    // A picture (a cover, a colour emoji) rather than a text or symbol: a run of many colours.
    bool picture = false;
};

// The colour most of the rectangle's pixels have.
QColor dominantColor(const QImage& image, const QRect& rect);
// The runs of ink in the rectangle: pixels that stand out from its dominant colour, joined with neighbours up to two
// pixels apart across and one down, so that a word's letters form one run. Runs of a few pixels and hairlines
// (rules, frames) are left out. Each is read against the background colour it stands least apart from, of those that
// cover the place about as much as its dominant one (a face's gradient bands).
QList<InkReading> readInk(const QImage& image, const QRect& rect);

// A place the test judges: a label, a button or an item view's cell of a window, with the contrast it needs.
struct InkPlace {
    QString name;
    QRect rect;  // in the window's image
    double needed = 4.5;
    // A cell's runs of a glyph's shape (a chevron, a star, a symbol) are symbols, needing 3:1.
    bool glyphsAreSymbols = false;
    // Runs that lie within this area are symbols: where the style draws a menu button's or a combo box's arrow, a
    // menu's checks and icons.
    QRect symbolArea;
    // A text or icon is drawn there: a place without ink reads at 1:1 (a cell may be empty).
    bool mustShowInk = true;
};

// What a run of ink in the place needs.
double neededFor(const InkPlace& place, const InkReading& reading);

// The texts and icons of `root` and its children visible in their window: each label's, button's (its contents, not
// its frame), text field's (its text or placeholder), combo box's, tab's, menu item's and item view cell's rectangle,
// in the window's coordinates. Pictures (covers, shields), colour swatches and what is disabled are left out.
QList<InkPlace> inkPlaces(QWidget* root);

}  // namespace sondrel::test
