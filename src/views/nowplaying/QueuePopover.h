#pragma once

// The up-next popover: "A continuación" with the count and total time, the track playing now, the
// sort and clear buttons and the list of upcoming tracks. Closes when the user clicks outside it.
// A new one (with a new controller) is made for every opening.

#include <QFrame>

class QLabel;
class QPushButton;

namespace sondrel {

class QueueController;
class QueueListModel;
class QueueListView;

class QueuePopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 480;

    explicit QueuePopover(QWidget* parent = nullptr);

    // Shows the popover under the anchor, centred on it, kept on its screen.
    void showBelow(QWidget* anchor);
    // Where it goes for an anchor (global rectangles): under it, centred, within the window across where that is
    // wide enough and on the screen; above it where the screen ends below.
    static QPoint placeBelow(const QRect& anchor, const QRect& window, const QRect& screen);

    QueueController* controller() const { return m_controller; }
    QueueListView* list() const { return m_list; }
    QLabel* nowLabel() const { return m_nowLabel; }
    QLabel* summaryLabel() const { return m_summaryLabel; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QPushButton* sortButton() const { return m_sortButton; }
    QPushButton* clearButton() const { return m_clearButton; }

    // The context menu's action for a row (what "Reproducir" and "Quitar de la cola" do).
    void playRow(int clickedRow);
    void removeRow(int clickedRow);

private:
    void reload();
    void showContextMenu(const QPoint& position);

    QueueController* m_controller = nullptr;
    QueueListModel* m_model = nullptr;
    QueueListView* m_list = nullptr;
    QLabel* m_nowLabel = nullptr;
    QLabel* m_summaryLabel = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QPushButton* m_sortButton = nullptr;
    QPushButton* m_clearButton = nullptr;
};

}  // namespace sondrel
