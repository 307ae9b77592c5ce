#pragma once

// Layout helpers shared by the administration window and its sheets.

#include <QList>

class QDialog;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace sondrel {

class LibraryAdminCard;
class LibraryAdminStyler;

// A vertically scrolling page whose width follows the visible area; sections go into `page` (spacing 22,
// 20 px on every side).
QScrollArea* makeScrollPage(QVBoxLayout*& page);
// Fills `container` with `content` above `bar`, which keeps its natural height.
void stackAboveBar(QWidget* container, QWidget* content, QWidget* bar);
// A row of the widgets and one flexible space, before them (buttons at the right) or after them.
QWidget* makeButtonRow(const QList<QWidget*>& widgets, bool spacerFirst);
// A card holding the rows one under the other (12 px above and below, 14 px at the sides).
LibraryAdminCard* makeCard(const QList<QWidget*>& rows, int spacing);
// Fills a sheet with its page above its buttons (at the right), themes it now and at every theme change,
// restyling the styler's labels too.
void finishSheet(QDialog* sheet, QScrollArea* page, const QList<QWidget*>& buttons, LibraryAdminStyler& styler);
// The light or dark appearance and the background of the current theme ("#EEF0E5" without a store).
void applySheetTheme(QWidget* window);

}  // namespace sondrel
