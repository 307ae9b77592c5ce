#pragma once

// The song list's widget: the table, the empty-state message centred over it and, for a playlist,
// the bar under it. Logic lives in TrackListViewController; this view paints and forwards events.

#include "shell/widgets/ThemedView.h"
#include "views/library/TrackListViewController.h"

#include <QList>

class QLabel;
class QToolButton;

namespace sondrel {

class TrackListViewController;
class TrackRowDelegate;
class TrackTableView;

class TrackListView : public ThemedView {
    Q_OBJECT
public:
    explicit TrackListView(TrackListViewController* controller, QWidget* parent = nullptr);

    TrackTableView* table() const { return m_table; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QWidget* playlistBar() const { return m_bar; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildPlaylistBar();
    void applyTheme();
    void rebuilt();
    void showContextMenu(const QPoint& pos);
    void layoutEmptyLabel();

    TrackListViewController* m_controller;
    TrackTableView* m_table;
    TrackRowDelegate* m_delegate;
    QLabel* m_emptyLabel;
    ThemedView* m_bar;
    QWidget* m_barSeparator;
    QToolButton* m_barAddButton;
    QList<QToolButton*> m_barIconButtons;
};

}  // namespace sondrel
