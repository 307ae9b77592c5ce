/*
 * Shows the controller's groups as rows or as a cover grid, two stacked list views over one model
 * with one visible at a time. The model reads the controller's groups live instead of copying
 * them, so each rebuild there must be followed by rebuilt() here, which resets the model. Clicks
 * go to the controller and return through its callbacks to those of the page. The cover size
 * follows the width of the grid's visible area and is recomputed by relayoutGrid().
 */
#include "views/browser/LibraryGroupsView.h"

#include "artwork/ThumbnailRequests.h"
#include "platform/widgets/TransparentScroll.h"
#include "shell/ShellStyle.h"
#include "views/browser/BrowserStyle.h"
#include "views/browser/CoverGridView.h"
#include "views/browser/CoverItemDelegate.h"
#include "views/browser/GroupRowDelegate.h"
#include "views/browser/LibraryGroupsViewController.h"
#include "views/browser/RowListModel.h"

#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QScrollBar>

#include <cmath>

namespace sondrel {

namespace {

void makeClear(QListView* view)
{
    clearBackground(view);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling by item would jump a whole tall row or cover at a time.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

}  // namespace

LibraryGroupsView::LibraryGroupsView(QWidget* parent)
    : StaleWhileHiddenView(parent), m_controller(new LibraryGroupsViewController(this)),
      m_thumbnails(new ThumbnailRequests(this))
{
    setObjectName(QStringLiteral("library-groups"));
    const LibraryGroupsViewController* controller = m_controller;
    // Both functions index the current groups on each call, so a row is valid only until the
    // controller rebuilds them.
    m_model = new RowListModel([controller] { return int(controller->groups().size()); },
                               [controller](int row) { return controller->groups()[row].title; }, this);

    m_table = new QListView(this);
    m_table->setObjectName(QStringLiteral("group-rows"));
    makeClear(m_table);
    // Lets the view measure one row and use that size for the rest.
    m_table->setUniformItemSizes(true);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setItemDelegate(new GroupRowDelegate(m_controller, m_thumbnails, m_table));
    m_table->setModel(m_model);
    // Without this policy customContextMenuRequested, which opens the row menu below, is not
    // emitted.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);

    m_grid = new CoverGridView(this);
    m_grid->setObjectName(QStringLiteral("cover-grid"));
    makeClear(m_grid);
    m_coverDelegate = new CoverItemDelegate(m_controller, m_thumbnails, m_grid);
    m_grid->setItemDelegate(m_coverDelegate);
    m_grid->setModel(m_model);
    m_grid->viewport()->installEventFilter(this);

    m_emptyLabel = new QLabel(this);
    m_emptyLabel->setObjectName(QStringLiteral("empty"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    // The label lies over the lists, so mouse events must pass through it.
    m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_table, &QListView::clicked, this, [this](const QModelIndex& index) {
        m_controller->open(index.row());
        m_table->clearSelection();
    });
    connect(m_grid, &QListView::clicked, this, [this](const QModelIndex& index) {
        m_grid->clearSelection();
        m_controller->open(index.row());
    });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        browserStyle::popUpRowMenu(m_table, pos, m_controller, &LibraryGroupsViewController::rowMenu);
    });
    // Both viewports are repainted whichever list asked for the image; Qt ignores update() on a
    // hidden one.
    connect(m_thumbnails, &ThumbnailRequests::ready, this, [this] {
        m_table->viewport()->update();
        m_grid->viewport()->update();
    });
    connect(m_controller, &LibraryGroupsViewController::rebuilt, this, &LibraryGroupsView::rebuilt);
    connect(m_controller, &LibraryGroupsViewController::restyled, this, &LibraryGroupsView::restyle);
    // The page's callback is looked up at each call, so it may be set or replaced after
    // construction.
    m_controller->onOpen = [this](const LibrarySource& source, const QString& title) {
        if (GroupsPage::onOpen)
            GroupsPage::onOpen(source, title);
    };
    m_controller->onSummaryChange = [this](const QString& text) {
        if (onSummaryChange)
            onSummaryChange(text);
    };

    // Runs after the connections so that signals sent during loading arrive. The direct rebuilt()
    // brings visibility, model and empty text in line even if loading sent none.
    restyle();
    loadController(m_controller);
    rebuilt();
}

// The view stores neither kind nor filter text; a change goes to the controller and comes back
// through rebuilt().
QString LibraryGroupsView::summary() const { return m_controller->summary(); }
GroupsPage::Kind LibraryGroupsView::kind() const { return m_controller->kind(); }
void LibraryGroupsView::setKind(Kind kind) { m_controller->setKind(kind); }
QString LibraryGroupsView::filterText() const { return m_controller->filterText(); }
void LibraryGroupsView::setFilterText(const QString& text) { m_controller->setFilterText(text); }

QSize LibraryGroupsView::coverItemSize() const { return m_coverDelegate->itemSize(); }

void LibraryGroupsView::rebuilt()
{
    const bool grid = m_controller->showsGrid();
    m_grid->setVisible(grid);
    m_table->setVisible(!grid);
    m_model->reset();
    const QString empty = m_controller->emptyText();
    m_emptyLabel->setText(empty);
    m_emptyLabel->setVisible(!empty.isEmpty());
    // Forced because the groups changed while the width may be the same, and an unforced call
    // would return early.
    if (grid)
        relayoutGrid(true);
    layoutEmptyLabel();
}

void LibraryGroupsView::restyle()
{
    m_emptyLabel->setFont(ShellStyle::font(false, 16));
    QPalette palette = m_emptyLabel->palette();
    palette.setColor(QPalette::WindowText, browserStyle::secondaryText());
    m_emptyLabel->setPalette(palette);
    m_table->viewport()->update();
    // Forced because the large covers setting can change the item size at an unchanged width.
    relayoutGrid(true);
    update();
}

void LibraryGroupsView::relayoutGrid(bool force)
{
    const double width = m_grid->visibleWidth();
    // Differences up to half a pixel are ignored: after 800, a width of 800.4 keeps the layout and
    // 801 redoes it.
    if (!force && std::abs(width - m_lastGridWidth) <= 0.5)
        return;
    // Stored before the layout, which may show or hide the scroll bar, resize the viewport and
    // come back here through eventFilter(); that call then compares with the width in use.
    m_lastGridWidth = width;
    m_coverDelegate->setItemSize(LibraryGroupsViewController::coverMetrics(width).itemSize);
    m_grid->doItemsLayout();
    m_grid->viewport()->update();
}

void LibraryGroupsView::layoutEmptyLabel() { browserStyle::placeEmptyLabel(m_emptyLabel, this, 360, 24); }

void LibraryGroupsView::resizeEvent(QResizeEvent* event)
{
    StaleWhileHiddenView::resizeEvent(event);
    // Both lists get the full area, the hidden one included, so switching kinds needs no new
    // geometry. The grid's covers follow through its viewport's own resize event.
    m_table->setGeometry(rect());
    m_grid->setGeometry(rect());
    layoutEmptyLabel();
}

bool LibraryGroupsView::eventFilter(QObject* watched, QEvent* event)
{
    // The grid's visible area changes with the view and with its scroll bar.
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        relayoutGrid(false);
    // The resize is only observed, not consumed here.
    return StaleWhileHiddenView::eventFilter(watched, event);
}

}  // namespace sondrel
