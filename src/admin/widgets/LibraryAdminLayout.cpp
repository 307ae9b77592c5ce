/*
 * Builds the page, card and button-row pieces that the sheets share, and joins them in
 * finishSheet. A sheet first gets its page from makeScrollPage, fills it, and then hands it over
 * with its buttons. finishSheet also applies the theme and subscribes to later theme changes.
 */
#include "admin/widgets/LibraryAdminLayout.h"

#include "admin/widgets/LibraryAdminCard.h"
#include "admin/widgets/LibraryAdminStyler.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/TransparentScroll.h"
#include "shell/ShellStyle.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sondrel {

QScrollArea* makeScrollPage(QVBoxLayout*& page)
{
    auto [scroll, document] = makeTransparentScroll();
    page = new QVBoxLayout(document);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(22);
    // Keeps a short page's sections together at the top instead of spreading them over the height.
    page->setAlignment(Qt::AlignTop);
    scroll->setWidget(document);
    return scroll;
}

void stackAboveBar(QWidget* container, QWidget* content, QWidget* bar)
{
    // The container must not have a layout yet, since Qt does not replace an existing one.
    auto* stack = new QVBoxLayout(container);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(content, 1);
    // A fixed vertical policy holds the bar at its size hint, so extra height goes to the content.
    bar->setSizePolicy(bar->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    stack->addWidget(bar, 0);
}

QWidget* makeButtonRow(const QList<QWidget*>& widgets, bool spacerFirst)
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (spacerFirst)
        layout->addStretch(1);
    for (QWidget* widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    if (!spacerFirst)
        layout->addStretch(1);
    return row;
}

LibraryAdminCard* makeCard(const QList<QWidget*>& rows, int spacing)
{
    auto* card = new LibraryAdminCard();
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(14, 12, 14, 12);
    inner->setSpacing(spacing);
    for (QWidget* row : rows)
        inner->addWidget(row);
    return card;
}

void finishSheet(QDialog* sheet, QScrollArea* page, const QList<QWidget*>& buttons, LibraryAdminStyler& styler)
{
    QWidget* row = makeButtonRow(buttons, true);
    // Replaces the zero margins set by makeButtonRow, which suit a row inside a card but not one
    // at the sheet's edge.
    row->layout()->setContentsMargins(20, 10, 20, 14);
    auto* root = new ThemedView(ThemedView::Role::background);
    stackAboveBar(root, page, row);
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root);
    applySheetTheme(sheet);
    // styler is captured by reference, so it must live as long as the sheet can be notified;
    // passing a member of the sheet itself ties the two together.
    NotificationCenter::shared().observe(Notifications::themeDidChange, sheet, [sheet, &styler](const QVariant&) {
        styler.restyle();
        applySheetTheme(sheet);
    });
}

void applySheetTheme(QWidget* window)
{
    if (!window)
        return;
    window->setPalette(ShellStyle::windowPalette(ShellStyle::isDark(), ShellStyle::background()));
    window->setAutoFillBackground(true);
}

}  // namespace sondrel
