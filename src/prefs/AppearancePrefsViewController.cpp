/*
 * Builds the theme pane from the state of ThemeManager and writes the user's choices back to it.
 * Choosing, saving or deleting a theme goes to the store first and then calls rebuild(), so the
 * cards are made again from the stored state. The gallery appears only while automatic switching
 * is off; otherwise two popups choose the light and dark themes. The callbacks written here hold
 * the pane through QPointer and do nothing once it is gone, except that a theme finished in the
 * editor is still stored.
 */
#include "prefs/AppearancePrefsViewController.h"

#include "settings/ThemeGalleryCard.h"
#include "shell/ThemeMenuBuilder.h"

#include <QPointer>

namespace sondrel {

QString AppearancePrefsViewController::title() const { return tr("Temas"); }

QList<AppTheme> AppearancePrefsViewController::allThemes(const ThemeManager* store)
{
    QList<AppTheme> themes = AppTheme::builtInThemes();
    // A null store leaves just the built-in themes.
    if (store)
        themes += store->customThemes();
    return themes;
}

QList<AppearancePrefsViewController::GalleryGroup> AppearancePrefsViewController::galleryGroups(
    const ThemeManager* store)
{
    // The theme menu's groups; the gallery also shows "sunny" among the eccentric themes.
    const QList<ThemeMenuBuilder::Group> menu = ThemeMenuBuilder::groups(store);
    const auto ids = [](const QList<AppTheme>& themes) {
        QStringList list;
        for (const AppTheme& theme : themes)
            list << theme.id;
        return list;
    };
    // Walks the built-in catalogue and not the id list, so themes are collected in catalogue order
    // and an id listed twice still yields one theme. Appending "sunny" to a group that already has
    // it therefore adds no second card. An id missing from the catalogue is dropped.
    const auto catalogueGroup = [](const QStringList& members) {
        QList<AppTheme> themes;
        for (const AppTheme& theme : AppTheme::builtInThemes())
            if (members.contains(theme.id))
                themes << theme;
        sortThemesLightFirst(themes);
        return themes;
    };
    // The menu has the vibrant group at 0 and the basic one at 1, the reverse of the gallery's
    // order. value() gives a default group when the index is out of range.
    const QList<AppTheme> vibrant = menu.value(0).themes;
    const QList<AppTheme> basic = menu.value(1).themes;
    const QList<AppTheme> eccentric = catalogueGroup(ids(menu.value(2).themes) << QStringLiteral("sunny"));
    return {
        {tr("Básico"), basic, false},
        {tr("Vibrante"), vibrant, false},
        {tr("Estrambótico"), eccentric, false},
        {tr("Personalizados"), store ? store->customThemes() : QList<AppTheme>(), true},
    };
}

void AppearancePrefsViewController::build(PrefForm& form)
{
    const ThemeManager* store = ThemeManager::shared();
    if (!store)
        return;
    using TM = ThemeManager;

    form.section(tr("Modo de tema"));
    // rebuilder() is passed because this switch decides whether the popups or the gallery are
    // shown below.
    form.toggle(tr("Tema automático según el modo del sistema"), &TM::useAdaptiveTheme, &TM::setUseAdaptiveTheme,
                rebuilder());
    const bool adaptive = store->useAdaptiveTheme();
    if (adaptive) {
        PrefForm::Options<QString> themes;
        for (const AppTheme& theme : allThemes(store))
            themes.append({theme.displayName(), theme.id});
        form.popup(tr("Con el modo claro"), themes, &TM::adaptiveLightThemeID, &TM::setAdaptiveLightThemeID);
        form.popup(tr("Con el modo oscuro"), themes, &TM::adaptiveDarkThemeID, &TM::setAdaptiveDarkThemeID);
        form.note(tr("Mientras esto esté activado, el tema cambia solo cuando cambia el modo del sistema."));
    }
    // The colour well is offered only when the current theme brings no accent of its own.
    if (!store->currentTheme().accentHex) {
        form.section(tr("Color de acento"));
        form.colorWell(tr("Acento"), store->customAccentHex(),
                       [pane = QPointer<AppearancePrefsViewController>(this)](const QString& hex) {
                           if (pane)
                               pane->accentChanged(hex);
                       });
    }
    if (!adaptive)
        buildGallery(form);
}

void AppearancePrefsViewController::buildGallery(PrefForm& form)
{
    const QList<GalleryGroup> groups = galleryGroups(ThemeManager::shared());
    for (const GalleryGroup& group : groups)
        addGallerySection(group.title, group.themes, form, group.editable);
    // Added after the groups, so it is there even when no custom theme exists and that section is
    // skipped.
    form.button(tr("Crear tema…"), [pane = QPointer<AppearancePrefsViewController>(this)] {
        if (pane)
            pane->createTheme();
    });
}

void AppearancePrefsViewController::addGallerySection(const QString& title, const QList<AppTheme>& themes,
                                                      PrefForm& form, bool editable)
{
    const ThemeManager* store = ThemeManager::shared();
    // An empty group gets no heading either, which is why galleryGroups() can return empty ones.
    if (themes.isEmpty() || !store)
        return;
    form.section(title);
    const ThemeGalleryOptions options = ThemeGalleryOptions::current(*store);
    const QPointer<AppearancePrefsViewController> pane(this);
    // Cards go in rows of two: five themes give rows of 2, 2 and 1, with min() keeping the last
    // row inside the list.
    for (qsizetype first = 0; first < themes.size(); first += 2) {
        QList<ThemeCardModel> pair;
        for (qsizetype i = first; i < std::min(first + 2, themes.size()); ++i) {
            // The callbacks below capture this theme by value, since the list passed in may be
            // gone when they run.
            const AppTheme theme = themes[i];
            const std::optional<ThemeVariant> variant = store->selectedVariant(theme);
            ThemeCardModel card;
            card.theme = theme;
            // The card shows the theme with its variant applied, while selection and the callbacks
            // work with the base theme.
            card.displayedTheme = theme.applying(variant);
            card.isSelected = theme.id == store->selectedThemeID();
            if (variant)
                card.selectedVariantID = variant->id;
            card.options = options;
            card.onClick = [pane, theme] {
                if (pane)
                    pane->selectTheme(theme);
            };
            card.onVariant = [pane, theme](const QString& variantID) {
                if (pane)
                    pane->selectVariant(theme, variantID);
            };
            // Cards of built-in themes keep onEdit and onDelete unset; galleryGroups() marks only
            // the custom group editable.
            if (editable) {
                card.onEdit = [pane, theme] {
                    if (pane)
                        pane->editTheme(theme);
                };
                card.onDelete = [pane, theme] {
                    if (pane)
                        pane->deleteTheme(theme);
                };
            }
            pair << card;
        }
        form.cards(pair);
    }
}

void AppearancePrefsViewController::selectTheme(const AppTheme& theme)
{
    if (ThemeManager* store = ThemeManager::shared())
        store->setSelectedThemeID(theme.id);
    rebuild();
}

void AppearancePrefsViewController::selectVariant(const AppTheme& theme, const QString& variantID)
{
    if (ThemeManager* store = ThemeManager::shared()) {
        // The whole map is read, changed and written back, so variants chosen for other themes
        // survive. The variant is stored before the theme is selected, so the selection already
        // finds it.
        ThemeVariantMap variants = store->themeVariantIDs();
        variants[theme.id] = variantID;
        store->setThemeVariantIDs(variants);
        store->setSelectedThemeID(theme.id);
    }
    rebuild();
}

void AppearancePrefsViewController::editTheme(const AppTheme& theme) { openEditor(theme); }

void AppearancePrefsViewController::createTheme() { openEditor(std::nullopt); }

void AppearancePrefsViewController::openEditor(const std::optional<AppTheme>& editing)
{
    if (!presentEditor)
        return;
    // The editor may outlive the pane: saving still stores and selects the theme.
    presentEditor(editing, [pane = QPointer<AppearancePrefsViewController>(this)](const AppTheme& theme) {
        if (pane) {
            pane->saveTheme(theme);
        } else if (ThemeManager* store = ThemeManager::shared()) {
            store->saveCustomTheme(theme);
            store->setSelectedThemeID(theme.id);
        }
    });
}

void AppearancePrefsViewController::saveTheme(const AppTheme& theme)
{
    if (ThemeManager* store = ThemeManager::shared()) {
        // Stored before it is selected, so the id refers to a theme the store has already been
        // given.
        store->saveCustomTheme(theme);
        store->setSelectedThemeID(theme.id);
    }
    rebuild();
}

void AppearancePrefsViewController::deleteTheme(const AppTheme& theme)
{
    if (ThemeManager* store = ThemeManager::shared())
        store->deleteCustomTheme(theme.id);
    rebuild();
}

// Unlike the theme actions, this only stores the value and does not call rebuild().
void AppearancePrefsViewController::accentChanged(const QString& hex)
{
    if (ThemeManager* store = ThemeManager::shared())
        store->setCustomAccentHex(hex);
}

}  // namespace sondrel
