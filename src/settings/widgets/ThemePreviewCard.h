#pragma once

#include "settings/ThemeGalleryCard.h"

#include <QWidget>

namespace sondrel {

// One card of the theme gallery: the theme's miniature, clipped to a rounded rectangle with a
// border (accent and thicker when selected), and the theme's name under it.
class ThemePreviewCard : public QWidget {
    Q_OBJECT
public:
    explicit ThemePreviewCard(ThemeGalleryCard card = {}, QWidget* parent = nullptr);

    const ThemeGalleryCard& card() const { return m_card; }
    // Repaints only when the new card differs in something it draws.
    void setCard(const ThemeGalleryCard& card);

    QSize sizeHint() const override { return {250, 136}; }

    // The name's font: a callout size, semibold, shrunk down to 80 % to fit before eliding.
    QFont nameFont(const QString& text, double width) const;
    QRectF previewArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double nameHeight() const;

    ThemeGalleryCard m_card;
};

}  // namespace sondrel
