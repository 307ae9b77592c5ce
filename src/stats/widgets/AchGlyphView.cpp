/*
 * Composes a badge glyph from four stacked children: a large circle with the icon on it, and a
 * small dot with its own symbol on that. configure() picks colours and symbols from the earned
 * flag and stores the two diameters; layoutParts() then places everything from those diameters and
 * the widget's real size. It runs after each configure() and each resize, since either can move
 * the parts.
 */
#include "stats/widgets/AchGlyphView.h"

#include "stats/AchBadge.h"
#include "stats/widgets/AchCircleView.h"
#include "stats/widgets/AchStyle.h"

#include <QLabel>

#include <cmath>

namespace sondrel {

// Siblings created later are drawn on top, so the order circle, icon, dot, dot icon is the
// stacking order. The members are declared in that same order, which is what decides the order of
// initialisation.
AchGlyphView::AchGlyphView(QWidget* parent)
    : QWidget(parent)
    , m_circle(new AchCircleView(this))
    , m_iconView(new QLabel(this))
    , m_dot(new AchCircleView(this))
    , m_dotIcon(new QLabel(this))
{
    for (QLabel* label : {m_iconView, m_dotIcon}) {
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Lets clicks fall through to the widget beneath, so a glyph placed on a button doesn't
    // swallow them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AchGlyphView::configure(const QString& icon, const QColor& color, bool earned, double diameter,
                             double iconPointSize, double dotDiameter, double dotIconPointSize)
{
    m_diameter = diameter;
    m_dotDiameter = dotDiameter;
    QString dotSymbol;
    if (earned) {
        m_circle->setColors({achstyle::withAlpha(color, 0.95), achstyle::withAlpha(color, 0.40)});
        achstyle::applyBadgeSymbol(m_iconView, icon, iconPointSize, SymbolWeight::semibold, Qt::white);
        m_dot->setColors({badgeColor(BadgeColor::Green)});
        dotSymbol = QStringLiteral("checkmark");
    } else {
        const QColor secondary = achstyle::secondaryText();
        m_circle->setColors({achstyle::withAlpha(secondary, 0.2)});
        achstyle::applyBadgeSymbol(m_iconView, icon, iconPointSize, SymbolWeight::semibold,
                                   achstyle::withAlpha(secondary, 0.55));
        m_dot->setColors({badgeColor(BadgeColor::Gray)});
        dotSymbol = QStringLiteral("lock.fill");
    }
    achstyle::applyBadgeSymbol(m_dotIcon, dotSymbol, dotIconPointSize, SymbolWeight::bold, Qt::white);
    // The size hint depends on the diameter, so any surrounding layout has to be told. The parts
    // are also placed directly, because a new icon or dot size at an unchanged widget size
    // triggers no resize event.
    updateGeometry();
    layoutParts();
}

QSize AchGlyphView::sizeHint() const
{
    // The extra 8 is the room by which the dot hangs below the circle. With diameter 72 and dot 24
    // the height is 80, so the dot spans 56 to 80 and overlaps the circle by 16.
    return QSize(int(std::lround(m_diameter)), int(std::lround(m_diameter + 8)));
}

void AchGlyphView::resizeEvent(QResizeEvent*) { layoutParts(); }

void AchGlyphView::layoutParts()
{
    const double w = width();
    const double d = m_diameter;
    m_circle->setGeometry(QRectF(0, 0, w, d).toRect());
    const QSize icon = m_iconView->sizeHint();
    // The icon is centred across the width but sits 2 above the circle's middle, away from the
    // dot.
    m_iconView->setGeometry(QRectF((w - icon.width()) / 2, d / 2 - 2 - icon.height() / 2.0, icon.width(),
                                   icon.height()).toRect());
    // Measured from the widget's bottom edge, not from the circle, so the overlap described by
    // sizeHint() holds when the widget has that height.
    const QRectF dot((w - m_dotDiameter) / 2, height() - m_dotDiameter, m_dotDiameter, m_dotDiameter);
    m_dot->setGeometry(dot.toRect());
    const QSize dotIcon = m_dotIcon->sizeHint();
    m_dotIcon->setGeometry(QRectF(dot.center().x() - dotIcon.width() / 2.0, dot.center().y() - dotIcon.height() / 2.0,
                                  dotIcon.width(), dotIcon.height()).toRect());
}

}  // namespace sondrel
