#pragma once

// The song list as a page of the content column: the view (which owns its controller) behind the
// column's song-list interface.

#include "shell/ContentPages.h"
#include "views/library/TrackListView.h"
#include "views/library/TrackListViewController.h"

#include <QPointer>

namespace sondrel {

class TrackListPage : public SongListPage {
public:
    TrackListPage();

    QWidget* widget() override;
    QString summary() const override;
    LibrarySource source() const override;
    void setSource(const LibrarySource& source) override;
    QString filterText() const override;
    void setFilterText(const QString& text) override;
    TrackSortKey sortKey() const override;
    void setSortKey(TrackSortKey key) override;
    bool sortAscending() const override;
    void setSortAscending(bool ascending) override;
    void reload() override;
    void reset() override;

    TrackListViewController* controller() const { return m_controller; }

private:
    QPointer<TrackListView> m_view;
    QPointer<TrackListViewController> m_controller;
};

}  // namespace sondrel
