/*
 * Describes the rows for the now-playing pane, the mini player and the progress bar. Controls are
 * bound to the shared ThemeManager through getter and setter pairs, while build itself reads the
 * store to decide which dependent rows follow their parent. A parent setting passes rebuilder(),
 * so changing it describes the whole pane again; settings that no other row depends on leave it
 * out.
 */
#include "prefs/NowPlayingPrefsViewController.h"

#include "prefs/PrefFormat.h"

namespace sondrel {

QString NowPlayingPrefsViewController::title() const { return tr("Now Playing"); }

void NowPlayingPrefsViewController::build(PrefForm& form)
{
    // With no store there is nothing to base the conditional rows on, and the form stays empty.
    const ThemeManager* store = ThemeManager::shared();
    if (!store)
        return;
    using TM = ThemeManager;

    form.section(tr("Estilo del Now Playing"));
    // Both the note under this popup and the theme toggle after it are picked from the chosen
    // style, so they would go stale without the rebuild.
    form.popup(tr("Estilo"), PrefForm::optionsOf(allCases<NowPlayingStyle>()), &TM::nowPlayingStyle,
               &TM::setNowPlayingStyle, rebuilder());
    form.note(detailText(store->nowPlayingStyle()));
    if (store->nowPlayingStyle() == NowPlayingStyle::standard)
        form.toggle(tr("Now Playing usa colores del tema"), &TM::nowPlayingUsesTheme, &TM::setNowPlayingUsesTheme);

    form.section(tr("Miniplayer flotante"));
    // No rebuild here: no row of this pane depends on the mini player's style.
    form.popup(tr("Estilo"), PrefForm::optionsOf(allCases<MiniPlayerStyle>()), &TM::miniPlayerStyle,
               &TM::setMiniPlayerStyle);
    form.toggle(tr("Miniplayer usa colores del tema"), &TM::playerUsesTheme, &TM::setPlayerUsesTheme);
    form.note(tr("Se abre con Ctrl+Mayús+M o con el botón de la esquina de Now Playing. Clic derecho sobre él para "
                 "cambiar el estilo o dejar de mantenerlo encima."));

    form.section(tr("Elementos visibles"));
    form.toggle(tr("Calificación"), &TM::npShowRating, &TM::setNpShowRating);
    form.toggle(tr("Agregar a lista"), &TM::npShowAddToPlaylist, &TM::setNpShowAddToPlaylist);
    form.toggle(tr("Info de canción"), &TM::npShowEditInfo, &TM::setNpShowEditInfo);
    form.toggle(tr("Botón anterior"), &TM::npShowBack, &TM::setNpShowBack);
    form.toggle(tr("Botón siguiente"), &TM::npShowNext, &TM::setNpShowNext);

    form.section(tr("Fila secundaria"));
    // Switching this off drops the four toggles below from the form but writes none of their
    // settings, so they show their stored values when the row is switched on again.
    form.toggle(tr("Fila secundaria"), &TM::npShowSecondaryRow, &TM::setNpShowSecondaryRow, rebuilder());
    if (store->npShowSecondaryRow()) {
        form.toggle(tr("Shuffle"), &TM::npShowShuffle, &TM::setNpShowShuffle);
        form.toggle(tr("Repetir"), &TM::npShowRepeat, &TM::setNpShowRepeat);
        form.toggle(tr("Temporizador de sueño"), &TM::npShowSleepTimer, &TM::setNpShowSleepTimer);
        form.toggle(tr("Cola de reproducción"), &TM::npShowQueue, &TM::setNpShowQueue);
    }

    form.section(tr("Barra de progreso"));
    form.toggle(tr("Barra de progreso debajo de los controles"), &TM::npProgressBelowControls,
                &TM::setNpProgressBelowControls);
    form.popup(tr("Indicador"), PrefForm::optionsOf(allCases<ProgressIndicatorShape>()),
               &TM::progressIndicatorShape, &TM::setProgressIndicatorShape);

    form.section(tr("Línea"));
    form.popup(tr("Estilo"), PrefForm::optionsOf(allCases<ProgressLineStyle>()), &TM::progressLineStyle,
               &TM::setProgressLineStyle);
    // Whole steps from 2 to 19; unitText cuts off any fraction, so 4.6 would read "4 pt".
    form.slider(tr("Grosor"), &TM::progressLineThickness, &TM::setProgressLineThickness, 2, 19, 1,
                [](double value) { return prefs::unitText(value, QStringLiteral(" pt")); });

    form.section(tr("Aspecto del indicador"));
    form.toggle(tr("Sombra"), &TM::scrubShadow, &TM::setScrubShadow);
    form.toggle(tr("Borde"), &TM::scrubBorder, &TM::setScrubBorder);

    form.section(tr("Contadores"));
    // The rebuild adds or removes the popup for the right-hand counter, which is described only
    // while the counters show.
    form.toggle(tr("Mostrar contadores de tiempo"), &TM::progressShowTimeLabels, &TM::setProgressShowTimeLabels,
                rebuilder());
    // A flag shown as a two-entry menu: index 0 writes true (time remaining) and index 1 writes
    // false (total length).
    if (store->progressShowTimeLabels())
        form.popup(tr("Contador de la derecha"),
                   PrefForm::Options<bool>{{tr("Tiempo restante"), true}, {tr("Duración total"), false}},
                   &TM::progressRightShowsRemaining, &TM::setProgressRightShowsRemaining);

    form.section(tr("Punto de escuchado"));
    // The shape and colour popups exist only while the dot is shown, hence the rebuild.
    form.toggle(tr("Mostrar punto de escuchado"), &TM::showMilestoneDot, &TM::setShowMilestoneDot, rebuilder());
    if (store->showMilestoneDot()) {
        form.popup(tr("Forma"), PrefForm::optionsOf(allCases<MilestoneDotShape>()), &TM::milestoneDotShape,
                   &TM::setMilestoneDotShape);
        form.popup(tr("Color"), PrefForm::optionsOf(allCases<MiniPlayerDividerColorMode>()),
                   &TM::milestoneDotColorMode, &TM::setMilestoneDotColorMode);
    }
    form.note(tr("Marca en la barra el punto hasta donde ya la escuchaste antes."));
}

}  // namespace sondrel
