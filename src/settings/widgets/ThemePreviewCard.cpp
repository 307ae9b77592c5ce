/*
 * Paints one gallery card and describes it to assistive technology. The layout starts from the
 * height of the name's line: previewArea reserves it, fits the miniature into the rest and centres
 * the pair, and paintEvent then draws miniature, border and name from that rectangle. Both the
 * painting and the accessible object read the same m_card, so replacing it through setCard changes
 * what each of them reports.
 */
#include "settings/widgets/ThemePreviewCard.h"

#include "settings/ThemeManager.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace sondrel {

namespace {

constexpr double kCalloutSize = 12;
constexpr double kMinimumScale = 0.8;

QFont baseNameFont(double size)
{
    // Sizes are in pixels; without a shared manager the default font takes over, with the size set
    // by hand.
    QFont font = ThemeManager::shared() ? ThemeManager::shared()->font(false, size) : QFont();
    if (!ThemeManager::shared())
        font.setPixelSize(int(size));
    font.setWeight(QFont::DemiBold);
    return font;
}

// The card is one accessible button named by the theme, selected when it is the current theme.
class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(ThemePreviewCard* card) : QAccessibleWidget(card, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return card()->card().theme.displayName();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        // The base state is kept and only selection is added, so what QAccessibleWidget reports,
        // such as focus, survives.
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = card()->card().isSelected;
        return s;
    }
    int childCount() const override { return 0; }

private:
    ThemePreviewCard* card() const { return static_cast<ThemePreviewCard*>(widget()); }
};

QAccessibleInterface* accessibleCard(const QString& className, QObject* object)
{
    // Qt asks the factory about objects of other classes too; null tells it to look elsewhere. The
    // name check also makes the static_cast below valid.
    if (className == QLatin1String(ThemePreviewCard::staticMetaObject.className()) && object && object->isWidgetType())
        return new CardAccessible(static_cast<ThemePreviewCard*>(object));
    return nullptr;
}

}  // namespace

ThemePreviewCard::ThemePreviewCard(ThemeGalleryCard card, QWidget* parent) : QWidget(parent), m_card(std::move(card))
{
    // A function-local static runs its initialiser once, so the factory is registered with the
    // first card and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleCard);
        return true;
    }();
    Q_UNUSED(installed);
}

void ThemePreviewCard::setCard(const ThemeGalleryCard& card)
{
    if (card == m_card)
        return;
    m_card = card;
    update();
}

QFont ThemePreviewCard::nameFont(const QString& text, double width) const
{
    QFont font = baseNameFont(kCalloutSize);
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural > width && natural > 0) {
        // At 12 px, a name 100 wide in a width of 90 gets scale 0.9, and 10.8 truncates to 10 px.
        // In a width of 50 the floor of 0.8 applies, and 9.6 truncates to 9 px.
        const double scale = std::max(kMinimumScale, width / natural);
        font.setPixelSize(std::max(1, int(kCalloutSize * scale)));
    }
    return font;
}

double ThemePreviewCard::nameHeight() const { return QFontMetricsF(baseNameFont(kCalloutSize)).height(); }

QRectF ThemePreviewCard::previewArea() const
{
    // The reserved height is that of the unshrunk font, so the miniature keeps its place whatever
    // the length of the name.
    const double nameBlock = nameHeight() + ThemeGalleryCard::kSpacing;
    const QRectF available(0, 0, width(), std::max(0.0, height() - nameBlock));
    QRectF preview = ThemeGalleryCard::previewRect(available);
    // The stack is centred vertically.
    const double used = preview.height() + nameBlock;
    preview.moveTop((height() - used) / 2);
    return preview;
}

void ThemePreviewCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF preview = previewArea();

    QPainterPath shape;
    shape.addRoundedRect(preview, ThemeGalleryCard::kCornerRadius, ThemeGalleryCard::kCornerRadius);
    // The clip must end before the border and the name are drawn: it would cut the outline's edge
    // and hide the name, which lies below the shape.
    p.save();
    p.setClipPath(shape);
    m_card.drawPreview(p, preview);
    p.restore();

    const double border = m_card.borderWidth();
    // A stroke is centred on its path, so moving the path in by half the width keeps the whole
    // border inside the preview. The radius shrinks by the same half to keep the corners
    // concentric: a border of 2 insets by 1 and takes 1 off the radius.
    const QRectF inset = preview.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath outline;
    outline.addRoundedRect(inset, ThemeGalleryCard::kCornerRadius - border / 2, ThemeGalleryCard::kCornerRadius - border / 2);
    p.strokePath(outline, QPen(m_card.borderColor(), border));

    const QString name = m_card.theme.displayName();
    const QFont font = nameFont(name, width());
    p.setFont(font);
    // The name lies on the window's background, not on the theme's: it takes the window's text colour.
    QColor nameColor = palette().color(QPalette::WindowText);
    if (!m_card.isSelected)
        nameColor.setAlphaF(0.7f);
    p.setPen(nameColor);
    const QRectF nameRect(0, preview.bottom() + ThemeGalleryCard::kSpacing, width(), QFontMetricsF(font).height());
    // Elision deals with what is still too wide once nameFont has reached its smallest size.
    const QString shown = QFontMetricsF(font).elidedText(name, Qt::ElideRight, width());
    p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
}

}  // namespace sondrel
