/*
 * Holds the rating in m_rating and redraws the stars from it: a click goes through tapped(), which
 * stores the number, refreshes the icons and then emits ratingChanged(). Each button carries its
 * star number in the "tag" property, which refresh() compares with the rating.
 */
#include "views/trackeditor/StarPickerView.h"

#include "platform/widgets/Icons.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace sondrel {

StarPickerView::StarPickerView(int rating, QWidget* parent) : QWidget(parent), m_rating(rating)
{
    setFixedSize(220, 36);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    for (int k = 1; k <= 5; ++k) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIconSize(QSize(22, 22));
        button->setProperty("tag", k);
        const QString label = tr("%1 de 5").arg(k);
        button->setToolTip(label);
        button->setAccessibleName(label);
        connect(button, &QToolButton::clicked, this, [this, k] { tapped(k); });
        layout->addWidget(button, 0, Qt::AlignVCenter);
        m_buttons.append(button);
    }
    layout->addStretch(1);
    refresh();
}

void StarPickerView::tapped(int star)
{
    m_rating = star;
    refresh();
    // Sent last, so a slot that reads rating() gets the new value; tapping the current star again
    // sends it too.
    Q_EMIT ratingChanged(m_rating);
}

void StarPickerView::refresh()
{
    const QColor label = palette().color(QPalette::WindowText);
    QColor tertiary = label;
    tertiary.setAlphaF(0.3);
    for (QToolButton* button : std::as_const(m_buttons)) {
        // A rating of 3 fills stars 1 to 3 and leaves 4 and 5 as faint outlines; a starting rating
        // of 0 fills none.
        const bool lit = button->property("tag").toInt() <= m_rating;
        Icons::apply(button, lit ? QStringLiteral("star.fill") : QStringLiteral("star"), 22, SymbolWeight::regular,
                     lit ? label : tertiary);
    }
}

}  // namespace sondrel
