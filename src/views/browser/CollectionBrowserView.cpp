/*
 * Puts the controller's rows on screen and passes the user's actions back to it. The model and the
 * delegate read from the controller, which keeps the rows. Clicks and menu requests go from the
 * table to the controller, and an opened list comes back through its onOpen. Each `rebuilt` signal
 * resets the model and refreshes the empty text, so the table never keeps row data of its own.
 */
#include "views/browser/CollectionBrowserView.h"

#include "platform/widgets/TransparentScroll.h"
#include "shell/ShellStyle.h"
#include "views/browser/BrowserStyle.h"
#include "views/browser/CollectionBrowserViewController.h"
#include "views/browser/CollectionCellDelegate.h"
#include "views/browser/CollectionTableView.h"
#include "views/browser/RowListModel.h"

#include <QLabel>

namespace sondrel {

CollectionBrowserView::CollectionBrowserView(QWidget* parent)
    : StaleWhileHiddenView(parent), m_controller(new CollectionBrowserViewController(this))
{
    setObjectName(QStringLiteral("collection-browser"));
    const CollectionBrowserViewController* controller = m_controller;
    // The model asks the controller on every call, so a changed item list needs a model reset
    // before the table reads it again.
    m_model = new RowListModel([controller] { return int(controller->items().size()); },
                               [controller](int row) {
                                   return controller->items()[row].name + QStringLiteral(", ")
                                       + QString::number(controller->count(controller->items()[row].source));
                               },
                               this);
    m_model->canDrag = [controller](int row) { return controller->canDrag(row); };

    m_table = new CollectionTableView(m_controller, this);
    m_table->setObjectName(QStringLiteral("collection"));
    clearBackground(m_table);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setUniformItemSizes(true);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);  // a pressed row can be dragged
    m_table->setItemDelegate(new CollectionCellDelegate(m_controller, m_table));
    m_table->setModel(m_model);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);

    m_emptyLabel = new QLabel(this);
    m_emptyLabel->setObjectName(QStringLiteral("empty"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    // The label lies over the table; clicks and menu requests have to reach the table beneath it.
    m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_table, &QListView::clicked, this, [this](const QModelIndex& index) {
        // Selection serves only the press and drag, so a finished click leaves no row marked.
        m_table->clearSelection();
        m_controller->rowClicked(index.row());
    });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        browserStyle::popUpRowMenu(m_table, pos, m_controller, &CollectionBrowserViewController::contextMenu);
    });
    connect(m_controller, &CollectionBrowserViewController::rebuilt, this, &CollectionBrowserView::rebuilt);
    // Looks at the view's own onOpen when a list is opened, so the owner may set it after
    // construction.
    m_controller->onOpen = [this](const LibrarySource& source, const QString& title) {
        if (onOpen)
            onOpen(source, title);
    };

    // Last, so that the model, label and connections exist before the controller can report its
    // first rebuild.
    loadController(m_controller);
}

CollectionMode CollectionBrowserView::mode() const { return m_controller->mode(); }
// Changes the mode only; the rows stay those of the old mode until reload().
void CollectionBrowserView::setMode(CollectionMode mode) { m_controller->setMode(mode); }
void CollectionBrowserView::reload() { m_controller->reload(); }

void CollectionBrowserView::rebuilt()
{
    m_model->reset();
    // Font and colour are set again here because a theme change also arrives as a rebuild.
    m_emptyLabel->setFont(ShellStyle::font(false, 16));
    QPalette palette = m_emptyLabel->palette();
    palette.setColor(QPalette::WindowText, browserStyle::secondaryText());
    m_emptyLabel->setPalette(palette);
    const QString empty = m_controller->emptyText();
    m_emptyLabel->setText(empty);
    m_emptyLabel->setVisible(!empty.isEmpty());
    layoutEmptyLabel();
    update();
}

// With the full width as the maximum, the margin decides: a 400-pixel view gives a 352-pixel label
// with 24 free on each side.
void CollectionBrowserView::layoutEmptyLabel() { browserStyle::placeEmptyLabel(m_emptyLabel, this, width(), 48); }

void CollectionBrowserView::resizeEvent(QResizeEvent* event)
{
    StaleWhileHiddenView::resizeEvent(event);
    m_table->setGeometry(rect());
    layoutEmptyLabel();
}

}  // namespace sondrel
