#pragma once

#include <QPointer>
#include <QSplitter>

namespace sondrel {

// The split between the content column (left) and the now-playing pane (right): a 1-px divider that
// can be grabbed 4 px to either side of it. The pane may collapse to nothing.
class MainSplitter : public QSplitter {
    Q_OBJECT
public:
    MainSplitter(QWidget* content, QWidget* pane, QWidget* parent = nullptr);

    bool isPaneCollapsed() const;
    int paneWidth() const;
    // Collapses the pane (its width goes to the content) or gives it `width` pixels.
    void setPaneCollapsed(bool collapsed, int width = 0);
    // The divider's grab area in the splitter's coordinates (the 1-px divider widened by 4 px each side).
    QRect grabArea() const;
    // Moves the divider as a drag to x (in the splitter's coordinates) would.
    void dragDividerTo(int x);

Q_SIGNALS:
    // The pane was collapsed or shown, whatever did it.
    void paneCollapsedChanged(bool collapsed);
    // The divider moved (by a drag or a program).
    void layoutChanged();

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void placeGrip();
    void checkCollapsed();

    QPointer<QWidget> m_grip;
    bool m_collapsed = false;
};

}  // namespace sondrel
