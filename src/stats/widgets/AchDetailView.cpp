/*
 * Builds the popover's content once, in the constructor, as a single centred column: glyph, name,
 * detail and then a part that depends on the entry. Nothing is updated afterwards, so another
 * entry or date needs a new view. Colours for the neutral texts are read from this widget's
 * palette during construction, so the palette must already be right by then, normally through the
 * parent.
 */
#include "stats/widgets/AchDetailView.h"

#include "platform/widgets/Icons.h"
#include "stats/AchievementSections.h"
#include "stats/widgets/AchGlyphView.h"
#include "stats/widgets/AchProgressBar.h"
#include "stats/widgets/AchStyle.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace sondrel {

namespace {
constexpr int kTextWidth = 244;

QString detailText(const char* text) { return QCoreApplication::translate("AchievementsView", text); }
}  // namespace

// Word wrap together with the fixed width makes a long text grow downwards, so every label in the
// column wraps at the same width.
QLabel* AchDetailView::detailLabel(const QString& text, const QFont& font, const QColor& color, int width,
                                   QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    achstyle::setTextColor(label, color);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFixedWidth(width);
    return label;
}

QString AchDetailView::unlockText(Date date)
{
    // The conversion to local time has to come before the time of day is dropped: an unlock at
    // 01:30 UTC belongs to the previous day for a user at UTC-3.
    const QDate day = date.toQDateTime().toLocalTime().date();
    // The locale is fixed so that the month name matches the Spanish sentence around it whatever
    // the system language is.
    const QLocale spanish(QLocale::Spanish, QLocale::Argentina);
    QString text = spanish.toString(day, QStringLiteral("d MMM yyyy"));
    text.remove(QLatin1Char('.'));  // "dic." → "dic"
    return detailText("Desbloqueado el %1").arg(text);
}

// Keeps its own copy of the entry, so entry() stays valid after the caller's list changes.
AchDetailView::AchDetailView(const AchEntry& entry, std::optional<Date> unlockDate, QWidget* parent)
    : QWidget(parent)
    , m_entry(entry)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 22, 20, 20);
    stack->setSpacing(0);
    // Holds the widget at the size its contents ask for; the popover around it uses the same
    // constraint and so fits itself to this one.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    m_glyph = new AchGlyphView(this);
    m_glyph->configure(entry.badge.icon, badgeColor(entry.badge.color), entry.earned, 72, 28, 24, 11);
    // The size hint comes from the diameter passed to configure(), so this must follow it: 72
    // gives a widget of 72 by 80.
    m_glyph->setFixedSize(m_glyph->sizeHint());
    stack->addWidget(m_glyph, 0, Qt::AlignHCenter);
    stack->addSpacing(14);
    stack->addWidget(detailLabel(entry.badge.name, achstyle::font(true, 17), achstyle::labelColor(this), kTextWidth, this),
                     0, Qt::AlignHCenter);
    stack->addSpacing(8);
    stack->addWidget(detailLabel(entry.badge.detail, achstyle::font(false, 13), achstyle::secondaryLabelColor(this),
                                 kTextWidth, this),
                     0, Qt::AlignHCenter);

    const QColor green = badgeColor(BadgeColor::Green);
    // Being earned takes precedence: an earned entry that also carries progress gets no bar. An
    // entry that is neither earned nor in progress ends after its detail text, leaving the bar and
    // both optional labels null.
    if (entry.earned) {
        stack->addSpacing(12);
        auto* row = new QHBoxLayout();
        row->setSpacing(5);
        auto* check = new QLabel(this);
        Icons::apply(check, QStringLiteral("checkmark.circle.fill"), 14, SymbolWeight::semibold, green);
        auto* won = new QLabel(detailText("¡Ya lo ganaste!"), this);
        won->setFont(achstyle::font(true, 13));
        achstyle::setTextColor(won, green);
        row->addWidget(check, 0, Qt::AlignVCenter);
        row->addWidget(won, 0, Qt::AlignVCenter);
        stack->addLayout(row);
        // Must come after addLayout(), because the alignment can be set only for a layout the
        // stack already contains.
        stack->setAlignment(row, Qt::AlignHCenter);
        if (unlockDate) {
            stack->addSpacing(8);
            m_dateLabel = detailLabel(unlockText(*unlockDate), achstyle::font(false, 11), achstyle::tertiaryLabelColor(this),
                                      kTextWidth, this);
            stack->addWidget(m_dateLabel, 0, Qt::AlignHCenter);
        }
    } else if (entry.progress) {
        stack->addSpacing(14);
        m_bar = new AchProgressBar(this);
        m_bar->setFixedSize(kTextWidth, 8);
        m_bar->setTint(badgeColor(entry.badge.color));
        m_bar->setFraction(achievements::progressFraction(entry));
        stack->addWidget(m_bar, 0, Qt::AlignHCenter);
        stack->addSpacing(6);
        m_progressLabel = new QLabel(achProgressText(entry.progress->current, entry.progress->total), this);
        m_progressLabel->setFont(achstyle::font(true, 12));
        achstyle::setTextColor(m_progressLabel, achstyle::secondaryLabelColor(this));
        stack->addWidget(m_progressLabel, 0, Qt::AlignHCenter);
    }
}

}  // namespace sondrel
