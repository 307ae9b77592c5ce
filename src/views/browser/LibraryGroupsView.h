#pragma once

// The grouped views of the library section: the groups as 76-pixel rows (albums, artists, genres)
// or as a cover grid, with the empty text over them. Logic lives in LibraryGroupsViewController.

#include "shell/ContentPages.h"
#include "shell/widgets/StaleWhileHiddenView.h"

class QLabel;
class QListView;

namespace sondrel {

class CoverGridView;
class CoverItemDelegate;
class ThumbnailRequests;
class LibraryGroupsViewController;
class RowListModel;

class LibraryGroupsView : public StaleWhileHiddenView, public GroupsPage {
    Q_OBJECT
public:
    explicit LibraryGroupsView(QWidget* parent = nullptr);

    // ---- GroupsPage ----
    QWidget* widget() override { return this; }
    QString summary() const override;
    Kind kind() const override;
    void setKind(Kind kind) override;
    QString filterText() const override;
    void setFilterText(const QString& text) override;

    LibraryGroupsViewController* controller() const { return m_controller; }
    QListView* table() const { return m_table; }
    CoverGridView* grid() const { return m_grid; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    // The size the covers have now.
    QSize coverItemSize() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuilt();
    void restyle();
    void relayoutGrid(bool force);
    void layoutEmptyLabel();

    LibraryGroupsViewController* m_controller;
    ThumbnailRequests* m_thumbnails;
    RowListModel* m_model;
    QListView* m_table;
    CoverGridView* m_grid;
    CoverItemDelegate* m_coverDelegate;
    QLabel* m_emptyLabel;
    double m_lastGridWidth = 0;
};

}  // namespace sondrel
