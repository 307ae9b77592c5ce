/*
 * Places a section title and its count by hand from font metrics, without a layout, so that two
 * font sizes can share one baseline. configure() fetches fonts and colours from the theme on each
 * call, so calling it again is how a theme change reaches the header.
 */
#include "stats/widgets/AchHeaderView.h"

#include "stats/widgets/AchStyle.h"

#include <QFontMetrics>
#include <QLabel>

namespace sondrel {

AchHeaderView::AchHeaderView(QWidget* parent)
    : QWidget(parent)
    , m_titleLabel(new QLabel(this))
    , m_countLabel(new QLabel(this))
{
    m_countLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
}

void AchHeaderView::configure(const QString& title, const std::optional<QString>& countText)
{
    m_titleLabel->setFont(achstyle::font(true, 17));
    achstyle::setTextColor(m_titleLabel, achstyle::primaryText());
    m_titleLabel->setText(title);
    m_countLabel->setFont(achstyle::font(false, 12));
    achstyle::setTextColor(m_countLabel, achstyle::secondaryText());
    // No count becomes an empty text, which leaves the label in place with nothing to show.
    m_countLabel->setText(countText.value_or(QString()));
    // New texts or fonts change the widths without any resize event, so the parts are placed here
    // as well.
    layoutParts();
}

void AchHeaderView::resizeEvent(QResizeEvent*) { layoutParts(); }

void AchHeaderView::layoutParts()
{
    // The title's bottom 6 above the header's; the count on the title's baseline, 22 from the right,
    // at least 12 after the title.
    const QFontMetrics title(m_titleLabel->font());
    const QFontMetrics count(m_countLabel->font());
    const int titleTop = height() - 6 - title.height();
    const int titleWidth = title.horizontalAdvance(m_titleLabel->text()) + 2;
    m_titleLabel->setGeometry(22, titleTop, titleWidth, title.height());
    const int baseline = titleTop + title.ascent();
    const int countWidth = count.horizontalAdvance(m_countLabel->text()) + 2;
    // The gap after the title wins over the right margin. At width 400 with a count 30 wide, a
    // title of 100 leaves the count at 348, while a title of 340 pushes it to 374.
    const int countLeft = std::max(22 + titleWidth + 12, width() - 22 - countWidth);
    m_countLabel->setGeometry(countLeft, baseline - count.ascent(), countWidth, count.height());
}

}  // namespace sondrel
