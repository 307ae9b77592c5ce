#include "views/editors/ColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

namespace sondrel {

ColorWell::ColorWell(QWidget* parent) : QPushButton(parent)
{
    setFixedSize(48, 26);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &ColorWell::openPanel);
}

void ColorWell::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ColorWell::pick(const QColor& color)
{
    setColor(color);
    Q_EMIT colorPicked(color);
}

bool ColorWell::isActive() const { return m_panel && m_panel->isVisible(); }

void ColorWell::deactivate()
{
    if (m_panel)
        m_panel->close();
}

void ColorWell::openPanel()
{
    if (!m_panel) {
        m_panel = new QColorDialog(m_color, window());
        m_panel->setAttribute(Qt::WA_DeleteOnClose);
        m_panel->setWindowTitle(tr("Colores"));
        m_panel->setOption(QColorDialog::NoButtons);
        connect(m_panel, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
            if (color.isValid())
                pick(color);
        });
    }
    m_panel->setCurrentColor(m_color);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outer;
    outer.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(outer, palette().color(QPalette::Button));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(outer);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 3, 3);
    painter.fillPath(inner, m_color);
}

}  // namespace sondrel
