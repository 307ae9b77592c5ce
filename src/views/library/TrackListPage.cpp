/*
 * Puts the song list behind the content column's page interface by building a view and its
 * controller and forwarding calls to the controller. Both are held through QPointer, since the
 * view can be destroyed as a widget while the page lives on; getters then answer with defaults and
 * setters do nothing.
 */
#include "views/library/TrackListPage.h"

#include "views/library/TrackListView.h"
#include "views/library/TrackListViewController.h"
#include "views/library/TrackTableView.h"

namespace sondrel {

TrackListPage::TrackListPage()
{
    auto* controller = new TrackListViewController;
    m_view = new TrackListView(controller);
    // The view's constructor needs a finished controller, so the parent can only be set
    // afterwards; from here on the controller dies with the view.
    controller->setParent(m_view);
    m_controller = controller;
    // The page's own callback is looked up at each call, so its owner may assign or replace it
    // after construction.
    controller->onSummaryChange = [this](const QString& text) {
        if (onSummaryChange)
            onSummaryChange(text);
    };
}

QWidget* TrackListPage::widget() { return m_view; }

QString TrackListPage::summary() const { return m_controller ? m_controller->summary() : QString(); }

LibrarySource TrackListPage::source() const { return m_controller ? m_controller->source() : LibrarySource(); }

void TrackListPage::setSource(const LibrarySource& source)
{
    if (m_controller)
        m_controller->setSource(source);
}

QString TrackListPage::filterText() const { return m_controller ? m_controller->filterText() : QString(); }

void TrackListPage::setFilterText(const QString& text)
{
    if (m_controller)
        m_controller->setFilterText(text);
}

TrackSortKey TrackListPage::sortKey() const { return m_controller ? m_controller->sortKey() : TrackSortKey::natural; }

void TrackListPage::setSortKey(TrackSortKey key)
{
    if (m_controller)
        m_controller->setSortKey(key);
}

bool TrackListPage::sortAscending() const { return m_controller ? m_controller->sortAscending() : true; }

void TrackListPage::setSortAscending(bool ascending)
{
    if (m_controller)
        m_controller->setSortAscending(ascending);
}

void TrackListPage::reload()
{
    if (m_controller)
        m_controller->reload();
}

void TrackListPage::reset()
{
    if (!m_controller)
        return;
    m_controller->selectionModel()->clearSelection();
    m_controller->reload();
    // Scrolls after the reload, so that the row count tested is the one the reload left.
    if (m_view && m_controller->model()->rowCount() > 0)
        m_view->table()->scrollToTop();
}

}  // namespace sondrel
