/*
 * Shows one achievement as a clickable card with a glyph above its name. configure() takes over
 * the entry's state and then calls layoutParts(), which resizeEvent() also runs because the name
 * has to be broken anew for each width. The child widgets show the glyph and the name, while
 * paintEvent() draws only the background and the focus ring behind them.
 */
#include "stats/widgets/AchCardView.h"

#include "stats/widgets/AchGlyphView.h"
#include "stats/widgets/AchStyle.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace sondrel {

AchCardView::AchCardView(QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(new AchGlyphView(this))
    , m_nameLabel(new QLabel(this))
    , m_tint(badgeColor(BadgeColor::Blue))
{
    m_nameLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_nameLabel->setWordWrap(true);
    m_nameLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    // Clicks on the name pass through to the card, so the whole surface acts as one button.
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    // The card takes focus by Tab but not by a click.
    setFocusPolicy(Qt::TabFocus);
}

// The detail, followed by at most one more line: an earned badge gets the congratulation even if
// it also carries progress, and one with neither shows the detail alone.
QString AchCardView::toolTipText(const AchEntry& entry)
{
    QString text = entry.badge.detail;
    if (entry.earned)
        text += QLatin1Char('\n') + QCoreApplication::translate("AchievementsView", "¡Ya lo ganaste!");
    else if (entry.progress)
        text += QLatin1Char('\n') + achProgressText(entry.progress->current, entry.progress->total);
    return text;
}

void AchCardView::configure(const AchEntry& entry, bool large)
{
    m_earned = entry.earned;
    m_tint = badgeColor(entry.badge.color);
    if (large)
        m_glyph->configure(entry.badge.icon, m_tint, m_earned, 92, 34, 28, 13);
    else
        m_glyph->configure(entry.badge.icon, m_tint, m_earned, 68, 26, 22, 10);
    m_nameLabel->setFont(achstyle::font(true, large ? 15 : 13));
    achstyle::setTextColor(m_nameLabel, m_earned ? achstyle::primaryText() : achstyle::secondaryText());
    // Kept in full, since the label may hold a shortened text and each layout has to start from
    // the whole name.
    m_name = entry.badge.name;
    setToolTip(toolTipText(entry));
    setAccessibleName(entry.badge.name + QStringLiteral(", ") +
                      (m_earned ? QCoreApplication::translate("AchievementsView", "ganado")
                                : QCoreApplication::translate("AchievementsView", "en progreso")));
    setAccessibleDescription(entry.badge.detail);
    // Comes after the glyph and the font are set, because the layout measures both.
    layoutParts();
    update();
}

void AchCardView::resizeEvent(QResizeEvent*) { layoutParts(); }

void AchCardView::layoutParts()
{
    const QSize glyph = m_glyph->sizeHint();
    m_glyph->setGeometry((width() - glyph.width()) / 2, 16, glyph.width(), glyph.height());
    // The name: at most two lines, the second cut with an ellipsis.
    const int top = 16 + glyph.height() + 8;
    const int labelWidth = std::max(0, width() - 16);
    const QFontMetricsF metrics(m_nameLabel->font());
    const double lineHeight = metrics.lineSpacing();
    // Two lines rounded up to whole pixels, so a spacing of 16.4 allows 33. A low card allows
    // less, keeping 10 pixels free below, and never a negative height.
    const int maxHeight = std::max(0, std::min(int(std::ceil(2 * lineHeight)), height() - 10 - top));
    QString text = m_name;
    // The rectangle is practically endless in height, so only the width forces breaks and the
    // result is the height the full name needs.
    const QRectF needed = metrics.boundingRect(QRectF(0, 0, labelWidth, 1e6), Qt::TextWordWrap | Qt::AlignHCenter, text);
    if (needed.height() > maxHeight + 0.5 && !text.isEmpty()) {
        // Keep what fits on the first line whole, elide the rest into the second.
        const QStringList words = text.split(QLatin1Char(' '));
        QString first;
        int used = 0;
        // Takes words while the line still fits; `used` ends as the index of the first word left
        // over. If even the first word is too wide, `first` stays empty and the whole name is
        // elided on a single line.
        for (; used < words.size(); ++used) {
            const QString candidate = first.isEmpty() ? words[used] : first + QLatin1Char(' ') + words[used];
            if (metrics.horizontalAdvance(candidate) > labelWidth)
                break;
            first = candidate;
        }
        const QString rest = QStringList(words.mid(used)).join(QLatin1Char(' '));
        text = first.isEmpty() ? metrics.elidedText(rest, Qt::ElideRight, labelWidth)
                               : first + QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideRight, labelWidth);
    }
    m_nameLabel->setText(text);
    m_nameLabel->setGeometry(8, top, labelWidth, maxHeight);
}

void AchCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // An earned card is filled with a light wash of its badge colour, any other with a fainter
    // neutral one.
    painter.setBrush(m_earned ? achstyle::withAlpha(m_tint, 0.18) : achstyle::withAlpha(achstyle::secondaryText(), 0.10));
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
    if (hasFocus()) {
        painter.setPen(QPen(achstyle::withAlpha(m_tint, 0.8), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 pixel to each side of its path, so the path is inset by 1 to keep
        // the ring inside the card; the radius shrinks from 16 to 15 to stay parallel to the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 15, 15);
    }
}

}  // namespace sondrel
