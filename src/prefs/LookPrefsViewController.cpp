/*
 * Describes the rows of the appearance pane to the form that a rebuild hands in. The setting rows
 * carry a getter and a setter of the shared ThemeManager, so their controls read and write the
 * store themselves. The store read directly in build only decides which rows exist and what the
 * palette menu offers. Settings that such a decision depends on pass rebuilder(), which runs build
 * again on a fresh form.
 */
#include "prefs/LookPrefsViewController.h"

#include "prefs/PrefFormat.h"
#include "settings/Fonts.h"

namespace sondrel {

QString LookPrefsViewController::title() const { return tr("Apariencia"); }

void LookPrefsViewController::build(PrefForm& form)
{
    // Without a store the form gets no rows at all, because the conditions below need its values.
    const ThemeManager* store = ThemeManager::shared();
    if (!store)
        return;
    using TM = ThemeManager;

    form.section(tr("Biblioteca y listas"));
    form.toggle(tr("Portadas grandes"), &TM::largeCovers, &TM::setLargeCovers);
    form.toggle(tr("Mostrar cuenta de canciones en Biblioteca"), &TM::showLibraryCount, &TM::setShowLibraryCount);
    form.toggle(tr("Alternar color de las filas"), &TM::alternatingRows, &TM::setAlternatingRows);
    form.toggle(tr("Listas en riel de íconos"), &TM::useColumnPlaylistBrowser, &TM::setUseColumnPlaylistBrowser);
    form.note(tr("Muestra Listas e Inteligentes como un riel vertical de íconos con el detalle al lado, en vez de "
                 "la lista de filas."));
    form.toggle(tr("Mostrar nombres de listas en el riel"), &TM::playlistRailShowNames,
                &TM::setPlaylistRailShowNames);
    // The palette rows below exist only while this is on, so a change has to rebuild the pane.
    form.toggle(tr("Íconos de listas usan colores del tema"), &TM::useThemeColorForPlaylists,
                &TM::setUseThemeColorForPlaylists, rebuilder());
    form.note(tr("Si está activado, se ignora el color propio de cada lista."));
    if (store->useThemeColorForPlaylists()) {
        // The modes offered depend on the current theme and on the stored mode, both read now; the
        // menu stays as it is until the next rebuild.
        const QList<PlaylistPaletteMode> modes =
            availablePaletteModes(store->currentTheme().hasPlayerColors(), store->playlistPaletteMode());
        form.popup(tr("Paleta de listas"), PrefForm::optionsOf(modes), &TM::playlistPaletteMode, &TM::setPlaylistPaletteMode,
                   rebuilder());
        // Only the single mode has a colour to choose, which is why the palette popup above also
        // passes rebuilder().
        if (store->playlistPaletteMode() == PlaylistPaletteMode::single)
            form.popup(tr("Color de listas"), PrefForm::optionsOf(allCases<MiniPlayerDividerColorMode>()),
                       &TM::playlistColorMode, &TM::setPlaylistColorMode);
    }
    form.toggle(tr("Ocultar cantidad de reproducciones"), &TM::hidePlayCount, &TM::setHidePlayCount);

    form.section(tr("Tipografía"));
    form.popup(tr("Capitalización de títulos"), PrefForm::optionsOf(allCases<TitleCaseStyle>()), &TM::titleCaseStyle,
               &TM::setTitleCaseStyle);
    // The store keeps the font as a string, so each option pairs the shown title with the raw
    // value instead of the enum case.
    PrefForm::Options<QString> fontsOptions;
    for (FontChoice choice : fonts::allChoices())
        fontsOptions.append({fonts::title(choice), fonts::rawValue(choice)});
    form.popup(tr("Fuente"), fontsOptions, &TM::fontName, &TM::setFontName);
    PrefForm::Options<QString> sizes;
    for (FontSizeChoice size : fonts::allSizes())
        sizes.append({fonts::title(size), fonts::rawValue(size)});
    form.popup(tr("Tamaño de letra"), sizes, &TM::fontSizeName, &TM::setFontSizeName);

    form.section(tr("Ventana"));
    // The value is the window's opacity, so the text runs from 40% to 100% in steps of 5.
    form.slider(tr("Transparencia de la ventana"), &TM::windowOpacity, &TM::setWindowOpacity, 0.4, 1.0, 0.05,
                [](double value) { return prefs::percentText(value); });
}

}  // namespace sondrel
