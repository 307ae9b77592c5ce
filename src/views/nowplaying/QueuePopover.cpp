/*
 * Builds the queue pop-up and joins its list, buttons and menu to a controller that it owns. User
 * actions go to the controller; its reloaded signal leads back to reload(), which refreshes the
 * rows, the labels and the enabled state of the buttons together. The constructor makes the
 * controller before the parts that hold it and calls reload() once at the end for the first fill.
 * showBelow() then places the window through placeBelow() and shows it.
 */
#include "views/nowplaying/QueuePopover.h"

#include "platform/widgets/Icons.h"
#include "platform/widgets/MenuRealizer.h"
#include "platform/widgets/TransparentScroll.h"
#include "settings/ThemeColors.h"
#include "shell/ShellStyle.h"
#include "shell/widgets/PaintedFace.h"
#include "shell/QueueController.h"
#include "views/nowplaying/QueueListModel.h"
#include "views/nowplaying/QueueListView.h"
#include "views/nowplaying/QueueRowDelegate.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace sondrel {

namespace {

// A note of the pop-up in the quiet grey, as it reads on the pop-up's background.
void setQuietText(QLabel* label, const QColor& background)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ShellStyle::quietText(ShellStyle::isDark(), background));
    label->setPalette(palette);
}

}  // namespace

QueuePopover::QueuePopover(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    // Closing only hides the pop-up; the object lives on until its parent or owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(kWidth, kHeight);
    // A pop-up takes the application's palette, not its window's: it is given the theme's appearance.
    setPalette(ShellStyle::popoverPalette());
    setAutoFillBackground(true);
    m_controller = new QueueController(this);

    auto* heading = new QLabel(tr("A continuación"));
    QFont headingFont = heading->font();
    headingFont.setPixelSize(15);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    m_summaryLabel = new QLabel;
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_summaryLabel->setFont(mono);
    setQuietText(m_summaryLabel, palette().color(QPalette::Window));
    auto* header = new QHBoxLayout;
    header->addWidget(heading, 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(m_summaryLabel, 0, Qt::AlignBaseline);

    m_nowLabel = new QLabel;
    QFont small = m_nowLabel->font();
    small.setPixelSize(12);
    m_nowLabel->setFont(small);
    setQuietText(m_nowLabel, palette().color(QPalette::Window));
    // Lets the label be narrower than its text, so a long title cannot push the column wider than
    // the pop-up.
    m_nowLabel->setMinimumWidth(1);

    m_sortButton = new QPushButton(tr("Ordenar por puntuación"));
    m_sortButton->setIcon(Icons::icon(QStringLiteral("star.fill"), 11, SymbolWeight::regular,
                                      palette().color(QPalette::ButtonText)));
    m_sortButton->setProperty("symbol", QStringLiteral("star.fill"));
    m_clearButton = new QPushButton(tr("Limpiar"));
    QPalette clearPalette = palette();
    // The disabled group is left out, so the button still greys when the queue is empty.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        clearPalette.setColor(group, QPalette::ButtonText,
                              readableOnButton(QColor(0xE5, 0x45, 0x3B), clearPalette, kTextContrast));
    m_clearButton->setPalette(clearPalette);
    for (QPushButton* b : {m_sortButton, m_clearButton}) {
        b->setFont(small);
        // A click on a button leaves the keyboard focus where it was, so the list goes on
        // receiving Return and Delete.
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_sortButton, &QPushButton::clicked, m_controller, &QueueController::sortByRating);
    connect(m_clearButton, &QPushButton::clicked, m_controller, &QueueController::clear);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_sortButton);
    buttons->addStretch(1);
    buttons->addWidget(m_clearButton);

    m_list = new QueueListView;
    m_model = new QueueListModel(m_controller, m_list);
    m_list->setModel(m_model);
    clearBackground(m_list);
    m_list->setItemDelegate(new QueueRowDelegate(m_controller, m_list));
    // Plays the current row if it is selected, otherwise the topmost selected one, and nothing
    // without a selection. With rows 2 and 5 selected, current row 5 plays 5, while current row 7
    // plays 2.
    m_list->onReturn = [this] {
        const QModelIndex current = m_list->currentIndex();
        const QList<int> selected = m_list->selectedRows();
        if (!selected.isEmpty())
            m_controller->play(current.isValid() && selected.contains(current.row()) ? current.row() : selected.first());
    };
    m_list->onDelete = [this] { m_controller->remove(m_list->selectedRows()); };
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        m_controller->play(index.row());
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &QueuePopover::showContextMenu);

    // The label lies over the list as its child and in no layout, so its geometry is set by hand
    // in reload() and showBelow().
    m_emptyLabel = new QLabel(tr("No hay más canciones en la cola."), m_list);
    setQuietText(m_emptyLabel, palette().color(QPalette::Window));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->hide();

    auto* top = new QVBoxLayout;
    top->setContentsMargins(16, 14, 16, 0);
    top->setSpacing(0);
    top->addLayout(header);
    top->addSpacing(4);
    top->addWidget(m_nowLabel);
    top->addSpacing(10);
    top->addLayout(buttons);
    auto* root = new QVBoxLayout(this);
    // The list reaches both edges of the pop-up, while the header column has margins of 16; the
    // row delegate insets its contents by the same 16.
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(10);
    root->addLayout(top);
    root->addWidget(m_list, 1);

    connect(m_controller, &QueueController::reloaded, this, &QueuePopover::reload);
    // Must come last, since reload() uses the model, the labels and both buttons.
    reload();
}

void QueuePopover::reload()
{
    // The rows are reset before anything else so that the view matches the controller's list; this
    // also clears the selection and the current row.
    m_model->reset();
    // The width is 400 less the two margins of 16, so 368. It comes from the constant because the
    // first call runs before the label has been laid out. The tooltip keeps the full text.
    m_nowLabel->setText(m_nowLabel->fontMetrics().elidedText(m_controller->nowText(), Qt::ElideRight,
                                                              kWidth - 32));
    m_nowLabel->setToolTip(m_controller->nowText());
    m_summaryLabel->setText(m_controller->summaryText());
    const bool empty = m_controller->isEmpty();
    m_emptyLabel->setVisible(empty);
    m_emptyLabel->setGeometry(m_list->rect());
    m_sortButton->setEnabled(!empty);
    m_clearButton->setEnabled(!empty);
}

QPoint QueuePopover::placeBelow(const QRect& anchor, const QRect& window, const QRect& screen)
{
    QRect area = screen;
    // Within the window across, where it is wide enough.
    if (window.width() >= kWidth) {
        area.setLeft(std::max(area.left(), window.left()));
        area.setRight(std::min(area.right(), window.right()));
    }
    // QRect's right() and bottom() are the last pixels inside, hence the + 1 terms. An anchor at
    // 1000, 500 of size 40 by 30 has centre 1019 and bottom 529, which gives x 1020 - 200 = 820
    // and y 534, a gap of 4.
    QPoint position(anchor.center().x() + 1 - kWidth / 2, anchor.bottom() + 1 + 4);
    // With that anchor on a screen ending at y 899, 534 + 480 passes the end, so the pop-up goes
    // above at 500 - 4 - 480 = 16.
    if (position.y() + kHeight > area.bottom())
        position.setY(anchor.top() - 4 - kHeight);
    // An area ending at x 1919 allows at most 1520. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp requires; in an area narrower than the pop-up
    // the left edge wins.
    position.setX(std::clamp(position.x(), area.left(), std::max(area.left(), area.right() + 1 - kWidth)));
    // Where it fits neither below nor above, the top edge stays visible.
    position.setY(std::max(position.y(), area.top()));
    return position;
}

void QueuePopover::showBelow(QWidget* anchor)
{
    const QRect global(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QScreen* screen = anchor->screen();
    // Without a screen there is nothing to keep within, so it goes plainly below the anchor.
    move(screen ? placeBelow(global, anchor->window()->geometry(), screen->availableGeometry())
                : QPoint(global.center().x() + 1 - kWidth / 2, global.bottom() + 1 + 4));
    show();
    // The list has its real size only once the layout has run on showing; the size used in the
    // constructor's reload() came before that.
    m_emptyLabel->setGeometry(m_list->rect());
}

void QueuePopover::playRow(int clickedRow)
{
    const QList<int> selected = m_list->selectedRows();
    // A clicked row wins over the selection; -1 reaches the controller when there is neither.
    m_controller->play(clickedRow >= 0 ? clickedRow : (selected.isEmpty() ? -1 : selected.first()));
}

void QueuePopover::removeRow(int clickedRow)
{
    const QList<int> selected = m_list->selectedRows();
    // The rows are worked out from the selection as it was before the click changes it below.
    const QList<int> rows = QueueController::rowsForRemoval(clickedRow, selected);
    // A clicked row outside the selection becomes the selection. This is done before the removal,
    // while the row number still matches the list.
    if (clickedRow >= 0 && !selected.contains(clickedRow))
        m_list->selectionModel()->select(m_model->index(clickedRow), QItemSelectionModel::ClearAndSelect);
    m_controller->remove(rows);
}

void QueuePopover::showContextMenu(const QPoint& position)
{
    // Over empty space the index is invalid and its row is -1.
    const int clicked = m_list->indexAt(position).row();
    const QList<MenuSpec> items = QueueController::contextMenu(clicked);
    if (items.isEmpty())
        return;
    // popup() returns at once and the action runs later, so the pop-up is held by a pointer that
    // turns null if it is deleted.
    QPointer<QueuePopover> self(this);
    QMenu* menu = MenuRealizer::build(items, [self, clicked](const MenuSpec& item) {
        if (!self)
            return;
        if (item.command == QueueController::playCommand)
            self->playRow(clicked);
        else if (item.command == QueueController::removeCommand)
            self->removeRow(clicked);
    }, this);
    // The signal's position is in the viewport's coordinates, so the viewport does the mapping,
    // not the list.
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

}  // namespace sondrel
