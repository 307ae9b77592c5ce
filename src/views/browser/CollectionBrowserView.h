#pragma once

// The playlist browser: the list of playlists or smart playlists as 72-pixel rows, with the empty
// text over it. Logic lives in CollectionBrowserViewController.

#include "shell/ContentPages.h"
#include "shell/widgets/StaleWhileHiddenView.h"

class QLabel;

namespace sondrel {

class CollectionBrowserViewController;
class CollectionTableView;
class RowListModel;

class CollectionBrowserView : public StaleWhileHiddenView, public CollectionBrowserPage {
    Q_OBJECT
public:
    explicit CollectionBrowserView(QWidget* parent = nullptr);

    // ---- CollectionBrowserPage ----
    QWidget* widget() override { return this; }
    CollectionMode mode() const override;
    void setMode(CollectionMode mode) override;
    void reload() override;

    CollectionBrowserViewController* controller() const { return m_controller; }
    CollectionTableView* table() const { return m_table; }
    QLabel* emptyLabel() const { return m_emptyLabel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuilt();
    void layoutEmptyLabel();

    CollectionBrowserViewController* m_controller;
    RowListModel* m_model;
    CollectionTableView* m_table;
    QLabel* m_emptyLabel;
};

}  // namespace sondrel
