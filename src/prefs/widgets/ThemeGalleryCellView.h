#pragma once

// One card of the theme gallery: the theme's preview card under a transparent click layer and, for
// a theme with variants, a small picker of its variants. It reports clicks, variant choices and the
// context menu's "Editar…" and "Eliminar" through its model's callbacks.

#include "prefs/ThemeCardModel.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QMenu;

namespace sondrel {

class ThemePreviewCard;

// "Editar…" and "Eliminar", targeting the callbacks; no menu when both are empty.
QMenu* themeContextMenu(const std::function<void()>& onEdit, const std::function<void()>& onDelete,
                        QWidget* parent);

// The transparent layer over a preview: takes every click, and asks its provider for a context menu.
class GalleryClickOverlay : public QWidget {
    Q_OBJECT
public:
    explicit GalleryClickOverlay(QWidget* parent = nullptr);

    std::function<void()> onClick;
    std::function<QMenu*()> menuProvider;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

class ThemeGalleryCellView : public QWidget {
    Q_OBJECT
public:
    explicit ThemeGalleryCellView(ThemeCardModel model, QWidget* parent = nullptr);

    const ThemeCardModel& model() const { return m_model; }
    ThemePreviewCard* preview() const { return m_preview; }
    GalleryClickOverlay* overlay() const { return m_overlay; }
    // The variant picker's segments (empty for a theme without variants).
    QList<QAbstractButton*> variantSegments() const;
    int selectedSegment() const;
    // The context menu of the card (null when it has none); owned by the caller.
    QMenu* contextMenu();

private:
    void variantPicked(int index);

    ThemeCardModel m_model;
    ThemePreviewCard* m_preview;
    GalleryClickOverlay* m_overlay;
    QButtonGroup* m_segments = nullptr;
};

}  // namespace sondrel
