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

ColorWell::~ColorWell()
{
    // The panel may belong to a window above this well's pop-up: it goes with the well.
    deactivate();
}

void ColorWell::openPanel()
{
    if (!m_panel) {
        // A pop-up closes at the first click anywhere else, the panel included: the panel belongs to the window
        // under the pop-up, and the pop-up (with this well) stays, hidden, until the panel closes.
        QWidget* owner = window();
        QWidget* popup = nullptr;
        while (owner->windowType() == Qt::Popup && owner->parentWidget()) {
            popup = owner;
            owner = owner->parentWidget()->window();
        }
        m_panel = new QColorDialog(m_color, owner);
        m_panel->setAttribute(Qt::WA_DeleteOnClose);
        if (popup && popup->testAttribute(Qt::WA_DeleteOnClose)) {
            popup->setAttribute(Qt::WA_DeleteOnClose, false);
            connect(m_panel, &QObject::destroyed, popup, [popup] {
                if (popup->isVisible())
                    popup->setAttribute(Qt::WA_DeleteOnClose, true);
                else
                    popup->deleteLater();
            });
        }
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
