/*
 * Describes the playback rows, bound to the shared ThemeManager, and handles the one setting here
 * that needs more than a store write. Choosing a transition ends in transitionChanged(), which
 * posts a notification and then rebuilds the pane. The volume limit and the shuffle mode only need
 * the rebuild, since the rows or the note below them follow the stored value.
 */
#include "prefs/PlaybackPrefsViewController.h"

#include "platform/NotificationCenter.h"
#include "prefs/PrefFormat.h"

#include <QPointer>

namespace sondrel {

QString PlaybackPrefsViewController::title() const { return tr("Reproducción"); }

// The notification goes out before the rebuild, so its posting does not depend on the new rows.
void PlaybackPrefsViewController::transitionChanged()
{
    NotificationCenter::shared().post(Notifications::transitionModeChanged);
    rebuild();
}

void PlaybackPrefsViewController::build(PrefForm& form)
{
    const ThemeManager* store = ThemeManager::shared();
    if (!store)
        return;
    using TM = ThemeManager;
    const auto percent = [](double value) { return prefs::percentText(value); };

    form.section(tr("Reproducción"));
    // The callback is stored in a row, and a view may keep that row's form longer than the pane
    // lives. The QPointer then reads null: the notification is still posted and only the rebuild
    // is skipped.
    form.popup(tr("Transición entre canciones"), PrefForm::optionsOf(allCases<TransitionMode>()),
               &TM::transitionMode, &TM::setTransitionMode, [pane = QPointer<PlaybackPrefsViewController>(this)] {
                   if (pane)
                       pane->transitionChanged();
                   else
                       NotificationCenter::shared().post(Notifications::transitionModeChanged);
               });
    // The length matters only for a crossfade, so the row is left out for other transitions; whole
    // seconds from 1 to 12.
    if (store->transitionMode() == TransitionMode::crossfade)
        form.slider(tr("Duración del crossfade"), &TM::crossfadeDuration, &TM::setCrossfadeDuration, 1, 12, 1,
                    [](double value) { return prefs::unitText(value, QStringLiteral(" seg")); });
    form.note(detailText(store->transitionMode()));

    form.section(tr("Protección auditiva"));
    form.toggle(tr("Normalización de volumen"), &TM::normalizeVolume, &TM::setNormalizeVolume);
    form.toggle(tr("Limitar volumen al reproducir"), &TM::safeVolumeEnabled, &TM::setSafeVolumeEnabled,
                rebuilder());
    if (store->safeVolumeEnabled()) {
        form.slider(tr("Volumen máximo"), &TM::safeVolumeLevel, &TM::setSafeVolumeLevel, 0.3, 0.75, 0.05, percent);
        // The mode is stored as one of these two strings. If the store holds some other text, the
        // popup's reader finds no match and reports no index.
        form.popup(tr("Cuándo aplicarlo"),
                   PrefForm::Options<QString>{{tr("Al abrir la app (una vez por día)"), QStringLiteral("onLaunch")},
                                              {tr("Cada vez que se reproduce"), QStringLiteral("onPlay")}},
                   &TM::safeVolumeMode, &TM::setSafeVolumeMode);
        form.note(tr("Si el volumen de la salida de audio está más alto que el máximo, se baja a ese nivel."));
    }

    form.section(tr("Modo aleatorio"));
    // The note below describes the mode in force, so it has to be chosen again after a change.
    form.popup(tr("Modo aleatorio"),
               PrefForm::Options<bool>{{QStringLiteral("🎲 ") + tr("Libre"), false},
                                       {QStringLiteral("🃏 ") + tr("Baraja"), true}},
               &TM::shuffleBingo, &TM::setShuffleBingo, rebuilder());
    form.note(store->shuffleBingo()
                  ? tr("Cada canción suena una vez antes de que el mazo se vuelva a barajar.")
                  : tr("Completamente aleatorio — puede repetirse la misma canción."));

    form.section(tr("Punto de escuchado"));
    form.slider(tr("Canción escuchada al"), &TM::playedThreshold, &TM::setPlayedThreshold, 0.1, 0.9, 0.05, percent);
    // No row of this pane depends on the dot, so unlike in the now-playing pane this toggle needs
    // no rebuild.
    form.toggle(tr("Mostrar punto en barra de progreso"), &TM::showMilestoneDot, &TM::setShowMilestoneDot);
    form.note(tr("El punto marca en la barra el momento en que la canción se registra como escuchada."));
}

}  // namespace sondrel
