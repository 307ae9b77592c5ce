/*
 * Places the rail, the split and a narrow strip with a button that asks for the now-playing pane
 * to be expanded. Positions come from MainWindowGeometry::rootLayout and are reapplied on each
 * resize and whenever the strip appears or disappears. The view does not expand the pane itself: a
 * click only calls onExpandNowPlaying, and the strip stays until setEdgeVisible() hides it.
 */
#include "app/RootView.h"

#include "app/MainSplitter.h"
#include "app/MainWindowGeometry.h"
#include "app/RailViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Icons.h"
#include "shell/ShellStyle.h"
#include "shell/widgets/ThemedView.h"

#include <QPainter>
#include <QToolButton>

namespace sondrel {

namespace {
// The 1-px separator at the strip's leading side.
class EdgeLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour is read at paint time, so applyTheme() only has to request an update.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ShellStyle::hairline()); }
};
}  // namespace

RootView::RootView(RailViewController* rail, MainSplitter* split, QWidget* parent)
    : QWidget(parent), m_rail(rail), m_split(split), m_edge(new ThemedView(ThemedView::Role::surface, this)),
      m_edgeLine(new EdgeLine(m_edge)), m_edgeButton(new QToolButton(m_edge))
{
    setObjectName(QStringLiteral("root"));
    // Reparenting makes this view the owner of the rail and the split: they are destroyed with it,
    // and their geometry is relative to it.
    rail->setParent(this);
    split->setParent(this);
    m_edge->setObjectName(QStringLiteral("edge-strip"));
    m_edgeButton->setObjectName(QStringLiteral("expand-now-playing"));
    m_edgeButton->setAutoRaise(true);
    m_edgeButton->setFixedSize(20, 56);
    m_edgeButton->setToolTip(tr("Mostrar Now Playing"));
    m_edgeButton->setAccessibleName(tr("Mostrar Now Playing"));
    m_edgeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_edgeButton, &QToolButton::clicked, this, [this]() {
        if (onExpandNowPlaying)
            onExpandNowPlaying();
    });
    m_edge->hide();
    setMinimumSize(int(MainWindowGeometry::kMinWidth), int(MainWindowGeometry::kMinHeightCollapsed));
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) { applyTheme(); });
    applyTheme();
}

void RootView::setEdgeVisible(bool visible)
{
    // An unchanged state needs no new layout; real changes do, since the split gives up or regains
    // the strip's 22 pixels.
    if (visible == m_edgeVisible)
        return;
    m_edgeVisible = visible;
    m_edge->setVisible(visible);
    // Toggling the strip does not resize this view, so no resize event would trigger the layout.
    layoutChildren();
}

void RootView::applyTheme()
{
    // The icon is made with a given colour, so it must be applied again when the theme changes; a
    // repaint alone would keep the old tint.
    Icons::apply(m_edgeButton, QStringLiteral("chevron.left"), 12, SymbolWeight::semibold, ShellStyle::secondaryText());
    m_edge->update();
    m_edgeLine->update();
    update();
}

void RootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void RootView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ShellStyle::background());
}

void RootView::layoutChildren()
{
    const auto layout = MainWindowGeometry::rootLayout(size(), m_edgeVisible);
    m_rail->setGeometry(layout.rail.toRect());
    m_split->setGeometry(layout.split.toRect());
    m_edge->setGeometry(layout.edge.toRect());
    // Coordinates are relative to the strip, the line's parent, so x = 0 is the border with the
    // split.
    m_edgeLine->setGeometry(0, 0, 1, m_edge->height());
    // Centred in the strip, half a pixel right of the middle.
    m_edgeButton->move((m_edge->width() - m_edgeButton->width() + 1) / 2,
                       (m_edge->height() - m_edgeButton->height()) / 2);
}

}  // namespace sondrel
