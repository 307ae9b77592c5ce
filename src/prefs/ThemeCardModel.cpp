/*
 * Maps between the picker's segment positions and variant ids, looking both up in the catalogue
 * theme's list.
 */
#include "prefs/ThemeCardModel.h"

namespace sondrel {

int ThemeCardModel::selectedVariantIndex() const
{
    const QList<ThemeVariant> list = variants();
    if (selectedVariantID)
        for (int i = 0; i < list.size(); ++i)
            if (list[i].id == *selectedVariantID)
                return i;
    return 0;
}

void ThemeCardModel::pickVariant(int index) const
{
    const QList<ThemeVariant> list = variants();
    if (index < 0 || index >= list.size() || !onVariant)
        return;
    // Copied so that the function outlives a callback that destroys this card; the id stays valid
    // because the list is local.
    const auto callback = onVariant;
    callback(list[index].id);
}

}  // namespace sondrel
