/*
 * Shows one gallery card and turns mouse input into calls of its model's callbacks. A click layer
 * covers the preview and reports to the card through two functions, while the variant buttons
 * report through a button group. Such a callback can delete the card, so the handlers hold a
 * guarded pointer or a copy of what they run. The context menu builder is a free function that the
 * theme swatch uses as well.
 */
#include "prefs/widgets/ThemeGalleryCellView.h"

#include "settings/widgets/ThemePreviewCard.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sondrel {

QMenu* themeContextMenu(const std::function<void()>& onEdit, const std::function<void()>& onDelete,
                        QWidget* parent)
{
    // With only one callback set the menu still has both entries, and the other entry does
    // nothing.
    if (!onEdit && !onDelete)
        return nullptr;
    auto* menu = new QMenu(parent);
    // The callbacks are captured by copy, because the menu is shown after this function returns
    // and the references may be gone by then.
    QObject::connect(menu->addAction(QObject::tr("Editar…")), &QAction::triggered, menu, [onEdit] {
        if (onEdit)
            onEdit();
    });
    QObject::connect(menu->addAction(QObject::tr("Eliminar")), &QAction::triggered, menu, [onDelete] {
        if (onDelete)
            onDelete();
    });
    return menu;
}

GalleryClickOverlay::GalleryClickOverlay(QWidget* parent) : QWidget(parent)
{
    // Nothing is filled behind this widget, so the preview below stays visible.
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
}

void GalleryClickOverlay::mousePressEvent(QMouseEvent* event)
{
    // Accepted for every button, so no press travels on to the parent widgets. The callback runs
    // on the press, not on the release, and comes last because it may delete this layer.
    event->accept();
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
}

void GalleryClickOverlay::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // Without a provider, or when the provider has no menu, the event is consumed and nothing
    // appears.
    QMenu* menu = menuProvider ? menuProvider() : nullptr;
    if (!menu)
        return;
    // popup() returns at once, so the menu cannot be deleted here; it deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

ThemeGalleryCellView::ThemeGalleryCellView(ThemeCardModel model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model))
{
    // The preview and the click layer share this fixed box without a layout. Both get its full
    // rectangle, 250 by 136, so the layer covers the preview exactly.
    auto* container = new QWidget(this);
    container->setFixedSize(250, 136);
    m_preview = new ThemePreviewCard(ThemeGalleryCard{m_model.displayedTheme, m_model.isSelected, m_model.options},
                                     container);
    m_preview->setGeometry(container->rect());
    m_overlay = new GalleryClickOverlay(container);
    m_overlay->setGeometry(container->rect());
    // The layer has to lie above the preview to receive the mouse events first.
    m_overlay->raise();
    // Lets the two functions below notice that the card is gone.
    const QPointer<ThemeGalleryCellView> cell(this);
    m_overlay->onClick = [cell] {
        if (cell && cell->m_model.onClick) {
            // Running a copy keeps the function alive even if the callback deletes the card and
            // the model that holds the original.
            const auto callback = cell->m_model.onClick;
            callback();
        }
    };
    m_overlay->menuProvider = [cell]() -> QMenu* { return cell ? cell->contextMenu() : nullptr; };

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(container, 0, Qt::AlignHCenter);

    const QList<ThemeVariant> variants = m_model.variants();
    // Without variants m_segments stays null, and the accessors then answer with an empty list and
    // -1.
    if (!variants.isEmpty()) {
        auto* picker = new QWidget(this);
        picker->setToolTip(tr("Variante del tema"));
        auto* row = new QHBoxLayout(picker);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_segments = new QButtonGroup(this);
        m_segments->setExclusive(true);
        for (int i = 0; i < variants.size(); ++i) {
            auto* segment = new QToolButton(picker);
            segment->setText(variants[i].name);
            segment->setCheckable(true);
            segment->setAutoRaise(false);
            segment->setMinimumWidth(28);
            QFont font = segment->font();
            font.setPixelSize(11);
            segment->setFont(font);
            // The button id is the position in the variants list, which is the number
            // variantPicked() passes on to the model.
            m_segments->addButton(segment, i);
            row->addWidget(segment);
        }
        // An index with no matching segment gives null here and leaves every segment unchecked.
        if (QAbstractButton* selected = m_segments->button(m_model.selectedVariantIndex()))
            selected->setChecked(true);
        connect(m_segments, &QButtonGroup::idClicked, this, &ThemeGalleryCellView::variantPicked);
        stack->addWidget(picker, 0, Qt::AlignHCenter);
    }
    setAccessibleName(m_model.displayedTheme.displayName());
}

QList<QAbstractButton*> ThemeGalleryCellView::variantSegments() const
{
    return m_segments ? m_segments->buttons() : QList<QAbstractButton*>();
}

int ThemeGalleryCellView::selectedSegment() const { return m_segments ? m_segments->checkedId() : -1; }

// The card becomes the menu's parent, so a menu that was never closed goes away with the card.
QMenu* ThemeGalleryCellView::contextMenu() { return themeContextMenu(m_model.onEdit, m_model.onDelete, this); }

void ThemeGalleryCellView::variantPicked(int index)
{
    // The callback may rebuild the pane and delete this card: work on a copy.
    const ThemeCardModel model = m_model;
    model.pickVariant(index);
}

}  // namespace sondrel
