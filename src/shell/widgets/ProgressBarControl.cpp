/*
 * Draws the scrub bar and turns mouse positions into a fraction. Painting takes its layout from
 * ScrubGeometry, computed from the current fields each time, while a press, its moves and the
 * release go through takePosition, which stores the value, repaints, tells assistive technologies
 * and calls onScrub. m_dragging links the three mouse handlers: moves and releases count only
 * after a left press.
 */
#include "shell/widgets/ProgressBarControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace sondrel {

namespace {

// A slider for assistive technologies; its value is the bar's value × 100, truncated.
class ProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBarAccessible(ProgressBarControl* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast picks the value-interface base; callers get a void*, so returning plain this
        // could point at the wrong subobject.
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return bar()->accessibilityValue(); }
    // Assistive technologies can read the value but not move the bar.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    ProgressBarControl* bar() const { return static_cast<ProgressBarControl*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    // This must match the meta-object's class name, namespace included, so renaming the class
    // means changing it here. Returning null leaves the object to other factories.
    if (className == QLatin1String("sondrel::ProgressBarControl") && object && object->isWidgetType())
        return new ProgressBarAccessible(static_cast<ProgressBarControl*>(object));
    return nullptr;
}

}  // namespace

ProgressBarControl::ProgressBarControl(QWidget* parent) : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize ProgressBarControl::sizeHint() const { return QSize(-1, int(ScrubGeometry::kHeight)); }
QSize ProgressBarControl::minimumSizeHint() const { return QSize(0, int(ScrubGeometry::kHeight)); }

ScrubGeometry ProgressBarControl::geometryNow() const
{
    // The values are matched by position, so their order must follow the fields of compute's
    // parameter.
    return ScrubGeometry::compute({QSizeF(size()), value, thickness, isEnabled, m_dragging, showMilestone, milestone});
}

void ProgressBarControl::paintEvent(QPaintEvent*)
{
    const ScrubGeometry g = geometryNow();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    QPainterPath trackPath;
    trackPath.addRoundedRect(g.track, g.radius, g.radius);
    p.fillPath(trackPath, trackColor);
    // Without a thumb only the bare track is drawn; the code below dereferences g.thumb and relies
    // on this return.
    if (!g.thumb)
        return;

    if (g.played) {
        QPainterPath playedPath;
        playedPath.addRoundedRect(*g.played, g.radius, g.radius);
        if (lineStyle == ProgressLineStyle::solid) {
            p.fillPath(playedPath, fillColor);
        } else {
            QLinearGradient gradient(g.played->topLeft(), g.played->topRight());
            // Same colour at zero alpha, so only the opacity rises towards the right end.
            QColor clear = fillColor;
            clear.setAlphaF(0);
            gradient.setColorAt(0, clear);
            gradient.setColorAt(1, fillColor);
            p.fillPath(playedPath, gradient);
        }
    }

    if (g.milestone)
        p.fillPath(ScrubGeometry::milestonePath(milestoneShape, *g.milestone), milestoneColor);

    const double s = g.thumbSize;
    // Braces are drawn as text and return early, so they get neither shadow nor border. A thumb
    // size of 12 gives 11 pixels (11.4 rounded); the floor of 1 keeps the pixel size valid.
    if (shape == ProgressIndicatorShape::braces) {
        QFont font = this->font();
        font.setBold(true);
        font.setPixelSize(std::max(1, int(std::lround(s * 0.95))));
        p.setFont(font);
        p.setPen(fillColor);
        const QFontMetricsF metrics(font);
        const QString text = QStringLiteral("{}");
        const QSizeF box(metrics.horizontalAdvance(text), metrics.height());
        p.drawText(QRectF(g.thumb->x() - box.width() / 2, g.thumb->y() - box.height() / 2, box.width(), box.height()),
                   Qt::AlignCenter, text);
        return;
    }
    const QPainterPath thumbPath = ScrubGeometry::thumbPath(shape, *g.thumb, s);
    if (thumbShadow) {
        // A soft shadow one point below: a few widening translucent copies.
        for (int i = 2; i >= 1; --i) {
            // The wider copy goes first: width 4 reaches 2 beyond the outline at alpha 0.1, then
            // width 2 reaches 1 beyond it at alpha 0.15.
            QPainterPathStroker stroker;
            stroker.setWidth(i * 2.0);
            const QPainterPath blur = stroker.createStroke(thumbPath).united(thumbPath).translated(0, 1);
            p.fillPath(blur, QColor::fromRgbF(0, 0, 0, 0.3f / (i + 1)));
        }
    }
    p.fillPath(thumbPath, fillColor);
    if (thumbBorder) {
        p.setPen(QPen(ScrubGeometry::borderColor(fillColor), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(thumbPath);
    }
}

void ProgressBarControl::takePosition(double x)
{
    const double f = ScrubGeometry::fractionAt(x, width());
    // The repaint and the accessibility event need a change, but onScrub is called for every
    // position taken.
    const bool changed = f != value;
    value = f;
    if (changed) {
        update();
        QAccessibleValueChangeEvent event(this, accessibilityValue());
        QAccessible::updateAccessibility(&event);
    }
    if (onScrub)
        onScrub(value);
}

void ProgressBarControl::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled || event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    takePosition(event->position().x());
}

void ProgressBarControl::mouseMoveEvent(QMouseEvent* event)
{
    if (!isEnabled || !m_dragging)
        return;
    takePosition(event->position().x());
}

void ProgressBarControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isEnabled || !m_dragging || event->button() != Qt::LeftButton)
        return;
    takePosition(event->position().x());
    // Cleared before onCommit, so its handler sees isDragging() false, unlike the last onScrub.
    // The drag state feeds the geometry, so update() is needed even when the value stayed the
    // same.
    m_dragging = false;
    update();
    if (onCommit)
        onCommit(value);
}

}  // namespace sondrel
