/*
 * Measures how clearly texts and symbols stand out in a drawn window. inkPlaces walks the widgets
 * and lists rectangles in window coordinates with the contrast wanted there; readInk takes an
 * image and such a rectangle and returns the separate runs of ink in it with their contrast
 * ratios; neededFor picks the ratio one run must meet. Coordinates pass between them unscaled, so
 * the image must hold the window at one pixel per widget unit. TextInItsOwnColour changes the
 * application font while it lives, so it has to exist before the window is drawn.
 */
#include "app/DrawnInk.h"

#include "settings/ThemeColors.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>

namespace sondrel::test {

namespace {

// Relative luminance of each 8-bit sRGB channel value, linearised.
const std::array<double, 256>& linearChannel()
{
    // Built once, on the first call: readInk asks for a luminance per pixel, and a std::pow for
    // each channel would be slow there.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            // Values 0 to 10 take the straight part (10 / 255 = 0.0392, giving about 0.0030), 11
            // and up the curve.
            t[size_t(i)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

double luminance(QRgb rgb)
{
    const auto& t = linearChannel();
    // The weights add up to 1, so black gives 0 and white 1. Alpha is ignored.
    return 0.2126 * t[size_t(qRed(rgb))] + 0.7152 * t[size_t(qGreen(rgb))] + 0.0722 * t[size_t(qBlue(rgb))];
}

// Symmetric, so callers need not know which colour is lighter. Runs from 1 for equal luminances to
// 1.05 / 0.05 = 21 for black on white.
double ratioOf(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// Pixels this far from the background are ink; gradients of a face and soft shadows stay below.
constexpr double kInkThreshold = 1.3;
// In ink pixels, not in area: a run of five pixels is dropped as a speck, one of six may stay.
constexpr int kSmallestRun = 6;
// A text drawn without anti-aliasing has one colour, an anti-aliased symbol a few dozen along its edges; a picture more.
constexpr int kPictureColours = 120;

QString shortText(QString text)
{
    text = text.simplified();
    // A text of 41 characters becomes 39 and an ellipsis, so the result never exceeds 40.
    return text.size() > 40 ? text.left(39) + QChar(0x2026) : text;
}

QString widgetName(const QWidget* widget)
{
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    else if (auto* combo = qobject_cast<const QComboBox*>(widget))
        text = combo->currentText();
    // Each fallback is tried only while the name is still empty, from what the user can read or
    // hear down to the object name.
    if (text.isEmpty())
        text = widget->accessibleName();
    if (text.isEmpty())
        text = widget->toolTip();
    if (text.isEmpty())
        text = widget->property("symbol").toString();
    if (text.isEmpty())
        text = widget->objectName();
    return QStringLiteral("%1 «%2»").arg(QString::fromLatin1(widget->metaObject()->className()), shortText(text));
}

// Text of colour pictures only (emoji), whose ink is the picture's.
bool isPictureText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Emoji outside the basic plane arrive as surrogate pairs, perhaps followed by the variation
    // selector U+FE0F. Any other character, even a space between two emoji, makes the whole a text
    // that is measured.
    for (const QChar c : trimmed)
        if (!c.isSurrogate() && c.unicode() != 0xFE0F)
            return false;
    return true;
}

bool isLarge(const QFont& font)
{
    // QFontInfo gives the size in pixels even for a font set in points, where QFont::pixelSize()
    // would return -1. At 20 pixels a bold font is large and a regular one is not.
    const int pixels = QFontInfo(font).pixelSize();
    return pixels >= 24 || (font.bold() && pixels >= 19);
}

// The widget's visible part in the window's coordinates.
QRect visibleRect(QWidget* widget, QWidget* window)
{
    // The bounding box of the region: where something covers the widget's middle, the covered part
    // is still inside the rectangle.
    const QRect local = widget->visibleRegion().boundingRect();
    if (local.isEmpty())
        return {};
    return QRect(widget->mapTo(window, local.topLeft()), local.size());
}

}  // namespace

// Without anti-aliasing the glyphs' pixels carry the text's full colour instead of blends with the
// background, which is what readInk's strongest pixel is meant to find. The former font is kept
// for the destructor; nested objects must therefore end in reverse order, or an outer font is put
// back too early.
TextInItsOwnColour::TextInItsOwnColour() : m_before(QApplication::font())
{
    QFont font = m_before;
    // Added to the strategy already set, so the font's other preferences survive.
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoAntialias));
    QApplication::setFont(font);
}

TextInItsOwnColour::~TextInItsOwnColour() { QApplication::setFont(m_before); }

namespace {

// The colours of the rectangle's pixels, most common first, with their counts.
QList<std::pair<QRgb, int>> colourCounts(const QImage& image, const QRect& rect)
{
    QHash<QRgb, int> counts;
    // Clipping keeps the scan lines in range; a rectangle wholly outside the image leaves the
    // loops without a turn and the list empty.
    const QRect r = rect & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // Reads four bytes per pixel, so the image must be in a 32-bit RGB format.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Alpha is forced to opaque so that one colour is not counted as several because of
        // differing alpha bytes.
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    QList<std::pair<QRgb, int>> list;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        list.append({it.key(), it.value()});
    // Equal counts are ordered by colour value, because QHash has no fixed order and the dominant
    // colour could otherwise differ from run to run.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return list;
}

}  // namespace

// Returns an invalid QColor when the rectangle does not meet the image.
QColor dominantColor(const QImage& image, const QRect& rect)
{
    const auto counts = colourCounts(image, rect);
    return counts.isEmpty() ? QColor() : QColor::fromRgb(counts.first().first);
}

// Works in three steps: find the background colours, compute each pixel's contrast with the
// dominant one, then flood-fill neighbouring pixels over kInkThreshold into runs. Pictures are
// flagged in the reading, not left out.
QList<InkReading> readInk(const QImage& image, const QRect& rect)
{
    QList<InkReading> runs;
    const QRect r = rect & image.rect();
    // A run must be at least three pixels each way, so nothing smaller could hold one. This also
    // guarantees that the colour counts below are not empty.
    if (r.width() < 3 || r.height() < 3)
        return runs;
    const auto counts = colourCounts(image, r);
    const QColor back = QColor::fromRgb(counts.first().first);
    const double backLuminance = luminance(back.rgb());
    // The background's colours: the dominant one and those near it that cover a good part of the place as much (the
    // bands of a face's gradient, which a text's length may make one or the other the most common). A run is read
    // against the one it stands least apart from.
    QList<QRgb> backs;
    // With 1000 pixels of the dominant colour, another needs 250 and a ratio under 1.3 to it. The
    // dominant colour itself always passes, so backs has at least one entry.
    for (const auto& [colour, count] : counts)
        if (count * 4 >= counts.first().second && ratioOf(luminance(colour), backLuminance) < kInkThreshold)
            backs << colour;
    const int w = r.width(), h = r.height();
    // One value per pixel, row by row, indexed y * w + x relative to r and not to the image.
    std::vector<float> contrast(size_t(w * h), 0.f);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(r.top() + y));
        for (int x = 0; x < w; ++x)
            contrast[size_t(y * w + x)] = float(ratioOf(luminance(line[r.left() + x]), backLuminance));
    }
    std::vector<char> seen(contrast.size(), 0);
    // An explicit stack, since recursion over a large run could exhaust the call stack.
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (seen[size_t(start)] || contrast[size_t(start)] < kInkThreshold)
            continue;
        seen[size_t(start)] = 1;
        stack.assign(1, start);
        int count = 0, best = start;
        QSet<QRgb> colours;
        // Inverted bounds, which the first pixel taken from the stack replaces.
        int left = w, right = -1, top = h, bottom = -1;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            ++count;
            const int px = p % w, py = p / w;
            // Stops growing at 121 colours: one over the limit is enough to tell a picture.
            if (colours.size() <= kPictureColours)
                colours.insert(reinterpret_cast<const QRgb*>(image.constScanLine(r.top() + py))[r.left() + px]);
            left = std::min(left, px), right = std::max(right, px), top = std::min(top, py), bottom = std::max(bottom, py);
            // The strongest pixel stands for the run's ink, as edge pixels blended with the
            // background read weaker.
            if (contrast[size_t(p)] > contrast[size_t(best)])
                best = p;
            // Reaches three pixels sideways but one up or down, so letters join into words while a
            // blank row keeps lines apart. Ink at x = 10 and x = 13 joins across two empty
            // columns; x = 14 would need ink between.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const int nx = px + dx, ny = py + dy;
                    // Tested before the index is formed, since an nx of -1 would wrap into the end
                    // of the previous row.
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    const int q = ny * w + nx;
                    if (!seen[size_t(q)] && contrast[size_t(q)] >= kInkThreshold) {
                        // Marked when pushed, not when popped, so no pixel enters the stack twice
                        // or is counted twice.
                        seen[size_t(q)] = 1;
                        stack.push_back(q);
                    }
                }
        }
        const int runWidth = right - left + 1, runHeight = bottom - top + 1;
        // Thin lines go too: an underline of 40 by 2 pixels has ink enough but is only two high.
        if (count < kSmallestRun || std::min(runWidth, runHeight) <= 2)
            continue;
        InkReading reading;
        reading.where = QRect(r.left() + left, r.top() + top, runWidth, runHeight);
        reading.ink = image.pixelColor(r.left() + best % w, r.top() + best / w);
        reading.ink.setAlpha(255);
        const QRgb ink = reading.ink.rgb();
        // The least favourable background decides, so the ratio may fall below kInkThreshold
        // although the run was found by its contrast with the dominant colour.
        const QRgb nearest = *std::min_element(backs.cbegin(), backs.cend(), [&](QRgb a, QRgb b) {
            return ratioOf(luminance(ink), luminance(a)) < ratioOf(luminance(ink), luminance(b));
        });
        reading.back = QColor::fromRgb(nearest);
        reading.ratio = ratioOf(luminance(ink), luminance(nearest));
        reading.picture = colours.size() > kPictureColours;
        runs << reading;
    }
    return runs;
}

double neededFor(const InkPlace& place, const InkReading& reading)
{
    // Whole-number arithmetic: a run 10 high counts as a symbol up to 13 wide, and at 14 as text.
    // std::min keeps the symbol figure from raising a lower need.
    if (place.glyphsAreSymbols && reading.where.width() <= reading.where.height() * 13 / 10)
        return std::min(place.needed, kSymbolContrast);
    // The run must lie wholly inside; a null area contains nothing, so places without one fall
    // through.
    if (place.symbolArea.contains(reading.where))
        return std::min(place.needed, kSymbolContrast);
    return place.needed;
}

QList<InkPlace> inkPlaces(QWidget* root)
{
    QWidget* window = root->window();
    QList<InkPlace> places;
    // `text`: the place shows a text, which must come out in ink (a symbol's thin lines or dots may make no run).
    const auto add = [&](QRect rect, double needed, const QString& name, bool cell = false, bool text = true) {
        // Slivers under 4 pixels are dropped, so a call may add nothing and places.last() may then
        // belong to another widget. Cells never demand ink, as they may be empty.
        if (rect.width() >= 4 && rect.height() >= 4)
            places << InkPlace{name, rect, needed, cell, {}, text && !cell};
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // findChildren also returns children that are windows of their own, whose coordinates do
        // not belong to this window. Disabled widgets are not measured.
        if (!widget->isVisibleTo(window) || !widget->isEnabled() || widget->window() != window)
            continue;
        const QRect shown = visibleRect(widget, window);
        if (shown.isEmpty())
            continue;
        const double textNeed = isLarge(widget->font()) ? kSymbolContrast : kTextContrast;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const bool symbol = !label->property("symbol").toString().isEmpty();
            if (!label->pixmap().isNull() && !symbol)
                continue;  // a picture
            if ((label->text().trimmed().isEmpty() || isPictureText(label->text())) && !symbol)
                continue;
            // A label partly scrolled out of view may show none of its text.
            add(shown, symbol ? kSymbolContrast : textNeed, widgetName(widget), false,
                !symbol && shown.size() == widget->size());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (widget->objectName().startsWith(QLatin1Char('#')) || isPictureText(button->text()))
                continue;  // a colour swatch, an emoji
            auto* tool = qobject_cast<QToolButton*>(button);
            // A tool button can have a text and still draw only its icon, so its style counts as
            // well as the text.
            const bool iconOnly =
                button->text().trimmed().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly);
            // Nothing would be drawn. The class is matched by its name as a string, so renaming
            // SymbolButton must be followed here.
            if (iconOnly && button->icon().isNull() && button->property("symbol").toString().isEmpty() &&
                !widget->inherits("sondrel::SymbolButton"))
                continue;
            QRect contents = shown;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            // The style's contents rectangle leaves out the check or radio indicator, whose
            // outline would otherwise be read as ink of the text.
            if (qobject_cast<QCheckBox*>(button))
                contents = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
            else if (qobject_cast<QRadioButton*>(button))
                contents = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
            else if (qobject_cast<QPushButton*>(button) && !qobject_cast<QPushButton*>(button)->isFlat())
                contents = button->style()
                               ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                               .adjusted(2, 2, -2, -2);  // clear of the bevel's light edge
            else
                contents = button->rect().adjusted(2, 2, -2, -2);
            contents = QRect(button->mapTo(window, contents.topLeft()), contents.size()) & shown;
            add(contents, iconOnly ? kSymbolContrast : textNeed, widgetName(widget), false, !iconOnly);
            // The rectangle is compared to make sure that add kept this button's place.
            if (tool && tool->menu() && tool->popupMode() != QToolButton::MenuButtonPopup && !places.isEmpty() &&
                places.last().rect == contents) {
                // The arrow of the menu, drawn in the button's bottom trailing corner.
                const int indicator = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
                // For a button of 100 by 30 and an indicator of 12 this is 6 by 6 at (92, 22);
                // grown by 2 below, it is 10 by 10 at (90, 20) and ends at the button's edge.
                const QRect arrow(button->width() + 4 - indicator, button->height() + 4 - indicator, indicator - 6,
                                  indicator - 6);
                places.last().symbolArea =
                    QRect(button->mapTo(window, arrow.topLeft()), arrow.size()).adjusted(-2, -2, 2, 2);
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // The combo box branch covers that area already.
            if (qobject_cast<QComboBox*>(edit->parentWidget()))
                continue;  // the combo box's own
            const QString shownText = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
            if (shownText.trimmed().isEmpty() || isPictureText(shownText) || edit->echoMode() != QLineEdit::Normal)
                continue;
            // Its text or placeholder, clear of the frame and of the buttons inside it (clearing, an action).
            QRect contents = edit->rect().adjusted(2, 2, -2, -2);
            for (QWidget* side : edit->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (side->isVisibleTo(edit) && side->geometry().intersects(contents)) {
                    // In a field 200 wide, contents spans 2 to 197; a button at 176 to 195 has its
                    // centre right of the middle, so the right end moves to 175.
                    if (side->geometry().center().x() > contents.center().x())
                        contents.setRight(std::min(contents.right(), side->geometry().left() - 1));
                    else
                        contents.setLeft(std::max(contents.left(), side->geometry().right() + 1));
                }
            add(QRect(edit->mapTo(window, contents.topLeft()), contents.size()) & shown, textNeed, widgetName(widget));
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.currentText = combo->currentText();
            option.subControls = QStyle::SC_All;
            // Its text (and icon) and its arrow, clear of the frame.
            const QRect arrow =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
            const QRect field =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            // One place for both, as the arrow's lower need is handled through symbolArea.
            const QRect contents = (field | arrow) & combo->rect().adjusted(2, 2, -2, -2);
            add(QRect(combo->mapTo(window, contents.topLeft()), contents.size()) & shown, textNeed, widgetName(widget));
            if (!places.isEmpty() && places.last().name == widgetName(widget))
                places.last().symbolArea = QRect(combo->mapTo(window, arrow.topLeft()), arrow.size());
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
                    continue;
                const QRect tab = tabs->tabRect(i).adjusted(2, 2, -2, -2);
                add(QRect(tabs->mapTo(window, tab.topLeft()), tab.size()) & shown, textNeed,
                    QStringLiteral("QTabBar «%1»").arg(shortText(tabs->tabText(i))));
            }
        } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
            // Each item that can be chosen; the column of checks and icons at its leading side is symbols.
            const int iconColumn = menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu) +
                                   2 * menu->style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, menu) + 8;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator() || !action->isVisible() || !action->isEnabled() || action->text().isEmpty())
                    continue;
                // A menu is normally a window of its own, so items are reached when root is the
                // menu or lies in it.
                const QRect item = menu->actionGeometry(action).adjusted(1, 1, -1, -1);
                add(QRect(menu->mapTo(window, item.topLeft()), item.size()) & shown, kTextContrast,
                    QStringLiteral("QMenu «%1»").arg(shortText(QString(action->text()).remove(QLatin1Char('&')))));
                if (!places.isEmpty())
                    places.last().symbolArea =
                        QRect(menu->mapTo(window, item.topLeft()), QSize(iconColumn, item.height()));
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            QAbstractItemModel* model = view->model();
            if (!model)
                continue;
            const QRect port = visibleRect(view->viewport(), window);
            const QPoint origin = view->viewport()->mapTo(window, QPoint(0, 0));
            // The caps bound the work on large models. Only direct children of the root index are
            // visited, so nested rows of a tree are not.
            const int rows = std::min(model->rowCount(view->rootIndex()), 400);
            const int columns = std::min(model->columnCount(view->rootIndex()), 30);
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column) {
                    const QModelIndex index = model->index(row, column, view->rootIndex());
                    // visualRect is in viewport coordinates; after the shift, cells scrolled out
                    // of view become empty and are skipped.
                    const QRect cell = view->visualRect(index).translated(origin) & port;
                    if (cell.isEmpty())
                        continue;
                    // Named by column: a place is judged by its worst row.
                    add(cell, textNeed,
                        QStringLiteral("%1 col %2").arg(QString::fromLatin1(view->metaObject()->className())).arg(column),
                        true);
                }
        }
    }
    return places;
}

}  // namespace sondrel::test
