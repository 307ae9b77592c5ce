#pragma once

// What one card of the theme gallery shows and what it reports: the theme, the theme as drawn (with
// its chosen variant), selection, the variant picked, the preview options and the card's commands.

#include "settings/AppTheme.h"
#include "settings/ThemeGalleryCard.h"

#include <QString>

#include <functional>
#include <optional>

namespace sondrel {

struct ThemeCardModel {
    AppTheme theme;
    AppTheme displayedTheme;
    bool isSelected = false;
    std::optional<QString> selectedVariantID;
    ThemeGalleryOptions options;

    std::function<void()> onClick;
    std::function<void(const QString& variantID)> onVariant;
    std::function<void()> onEdit;    // custom themes only
    std::function<void()> onDelete;  // custom themes only

    // The variants of the catalogue theme, or none.
    QList<ThemeVariant> variants() const { return theme.variants.value_or(QList<ThemeVariant>()); }
    // Index of the variant picker's selected segment: the first variant with the selected id, else 0.
    int selectedVariantIndex() const;
    // The picker's action: reports the variant at `index`; nothing outside the variants or without onVariant.
    void pickVariant(int index) const;
    // The card's context menu exists once either command is set.
    bool hasContextMenu() const { return bool(onEdit) || bool(onDelete); }
};

}  // namespace sondrel
