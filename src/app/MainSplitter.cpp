/*
 * Keeps a content column and a side pane apart with a hairline divider that is easier to grab than
 * it looks. A transparent strip laid over the divider takes the mouse and turns each drag into a
 * divider position for the splitter. Drags, resizes and programmed changes all put the strip back
 * over the divider and compare the pane's state with the last one announced, so listeners hear
 * only of real changes.
 */
#include "app/MainSplitter.h"

#include "app/MainWindowGeometry.h"
#include "shell/ShellStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace sondrel {

namespace {
constexpr int kGrabMargin = 4;

// A transparent strip over the divider that takes the drags meant for it.
class DividerGrip : public QWidget {
public:
    // A sibling of the splitter (a child would become one of its panes), kept above it.
    DividerGrip(MainSplitter* splitter, QWidget* parent) : QWidget(parent), m_splitter(splitter)
    {
        setCursor(Qt::SplitHCursor);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("divider-grip"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The offset is how far right of the divider's left edge the press landed, so the divider
        // does not jump to the pointer. A press at 6 in the strip gives 6 - 4 = 2.
        if (event->button() == Qt::LeftButton)
            m_offset = int(event->position().x()) - kGrabMargin;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // The strip moves along with the divider, so its own coordinates shift during a drag; the
        // splitter's do not.
        const int x = mapTo(m_splitter, event->position().toPoint()).x() - m_offset;
        m_splitter->dragDividerTo(x);
    }

private:
    MainSplitter* m_splitter;
    int m_offset = 0;
};
// The 1-px divider, drawn as a hairline in the theme's colours.
class HairlineHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ShellStyle::hairline()); }
};
}  // namespace

QSplitterHandle* MainSplitter::createHandle() { return new HairlineHandle(orientation(), this); }

MainSplitter::MainSplitter(QWidget* content, QWidget* pane, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("main-split"));
    setHandleWidth(int(MainWindowGeometry::kDividerThickness));
    setChildrenCollapsible(false);
    setOpaqueResize(true);
    content->setMinimumWidth(int(MainWindowGeometry::kContentMinWidth));
    pane->setMinimumWidth(int(MainWindowGeometry::kPaneMinWidth));
    pane->setMaximumWidth(int(MainWindowGeometry::kPaneMaxWidth));
    addWidget(content);
    addWidget(pane);
    setCollapsible(0, false);
    // Overrides setChildrenCollapsible(false) for the pane alone.
    setCollapsible(1, true);
    // Resizing the window changes the content column first.
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    // setSizes() does not emit splitterMoved, which is why setPaneCollapsed() repeats these three
    // steps itself.
    connect(this, &QSplitter::splitterMoved, this, [this]() {
        placeGrip();
        checkCollapsed();
        Q_EMIT layoutChanged();
    });
}

bool MainSplitter::isPaneCollapsed() const
{
    const QList<int> s = sizes();
    return s.size() == 2 && s[1] == 0;
}

int MainSplitter::paneWidth() const
{
    const QList<int> s = sizes();
    return s.size() == 2 ? s[1] : 0;
}

void MainSplitter::setPaneCollapsed(bool collapsed, int width)
{
    // With 1001 px and a 1 px handle, a width of 300 asks for 700 and 300.
    const int total = std::max(0, this->width() - handleWidth());
    if (collapsed)
        setSizes({total, 0});
    else
        setSizes({std::max(0, total - width), width});
    placeGrip();
    checkCollapsed();
    Q_EMIT layoutChanged();
}

QRect MainSplitter::grabArea() const
{
    const QList<int> s = sizes();
    const int x = s.isEmpty() ? 0 : s[0];
    // With 700 px of content and a 1 px handle, the area starts at 696 and is 9 px wide.
    return QRect(x - kGrabMargin, 0, handleWidth() + 2 * kGrabMargin, height());
}

void MainSplitter::dragDividerTo(int x) { moveSplitter(x, 1); }

void MainSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    placeGrip();
    checkCollapsed();
}

void MainSplitter::moveEvent(QMoveEvent* event)
{
    QSplitter::moveEvent(event);
    placeGrip();
}

void MainSplitter::placeGrip()
{
    QWidget* holder = parentWidget();
    if (!holder)
        return;
    // The strip belongs to the splitter's parent, so it is made again if the splitter is moved to
    // another parent.
    if (!m_grip || m_grip->parentWidget() != holder) {
        delete m_grip;
        m_grip = new DividerGrip(this, holder);
        m_grip->show();
    }
    m_grip->setGeometry(grabArea().translated(pos()));
    m_grip->raise();
}

void MainSplitter::checkCollapsed()
{
    const bool collapsed = isPaneCollapsed();
    if (collapsed == m_collapsed)
        return;
    // Stored before the signal, so a listener that changes the split again is compared with the
    // new state.
    m_collapsed = collapsed;
    Q_EMIT paneCollapsedChanged(collapsed);
}

}  // namespace sondrel
