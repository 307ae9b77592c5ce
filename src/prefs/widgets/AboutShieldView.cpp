/*
 * Keeps a seed and the design made from it in step, so that painting only has to draw the ready
 * design.
 */
#include "prefs/widgets/AboutShieldView.h"

#include <QMouseEvent>
#include <QPainter>

namespace sondrel {

AboutShieldView::AboutShieldView(std::int64_t seed, QWidget* parent)
    : QWidget(parent), m_seed(seed), m_design(ShieldDesign::fromSeed(seed))
{
    setFixedSize(ShieldDesign::kViewSize.toSize());
    setCursor(Qt::PointingHandCursor);
}

void AboutShieldView::setSeed(std::int64_t seed)
{
    m_seed = seed;
    m_design = ShieldDesign::fromSeed(seed);
    update();
}

void AboutShieldView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_design.draw(painter);
}

void AboutShieldView::mousePressEvent(QMouseEvent* event)
{
    // Accepted for every button, so a press does not go on to the parent; clicked fires on the
    // press, not the release.
    event->accept();
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
}

}  // namespace sondrel
