/*
 * Translates the state of the sync client into the sections, texts and switch of a settings form,
 * and turns the form's actions into client calls. The client holds the sync state: its signals are
 * passed on as changed or progressChanged, after which the getters give the new values. Long
 * operations run as spawned coroutines that check the client before using it; discarding,
 * recovering and resetting go through confirm() first. The progress of a republish is tracked
 * here, in m_republish, and drives that action's title.
 */
#include "prefs/CloudSyncSettingsController.h"

#include "library/LibraryManager.h"
#include "platform/Date.h"
#include "platform/Dialogs.h"
#include "platform/Task.h"
#include "stats/StatsPageModel.h"
#include "sync/CloudSyncManager.h"

namespace sondrel {

CloudSyncSettingsController::CloudSyncSettingsController(CloudSyncManager* cloud, QObject* parent)
    : QObject(parent), m_cloud(cloud ? cloud : &CloudSyncManager::shared())
{
    // Signals in one braced list must share a type, so one with a different signature needs its
    // own connect. Progress is kept apart from changed, so a progress step does not announce a
    // change of the whole form.
    for (auto signal : {&CloudSyncManager::isEnabledChanged, &CloudSyncManager::statusChanged,
                        &CloudSyncManager::diagnosticsChanged, &CloudSyncManager::lastSyncDateChanged})
        connect(m_cloud, signal, this, &CloudSyncSettingsController::changed);
    for (auto signal : {&CloudSyncManager::progressTextChanged, &CloudSyncManager::progressFractionChanged})
        connect(m_cloud, signal, this, &CloudSyncSettingsController::progressChanged);
}

QList<CloudSyncSettingsController::Section> CloudSyncSettingsController::sections() const
{
    if (!m_cloud)
        return {};
    if (isEnabled())
        return {Section::toggle, Section::diagnostics, Section::republish, Section::counters, Section::reset,
                Section::status};
    // While sync is off, a failure adds the reason section; while it is on, the same failure is
    // given by switchProblem() and statusDetail() instead.
    const auto kind = m_cloud->status().kind;
    if (kind == CloudSyncStatus::Kind::unavailable || kind == CloudSyncStatus::Kind::failed)
        return {Section::toggle, Section::reset, Section::reason};
    return {Section::toggle, Section::reset};
}

QString CloudSyncSettingsController::header(Section section)
{
    switch (section) {
    case Section::diagnostics: return tr("Diagnóstico");
    case Section::counters: return tr("Contadores de reproducciones");
    // An empty string means the section has no header.
    default: return {};
    }
}

QString CloudSyncSettingsController::footer(Section section)
{
    switch (section) {
    case Section::toggle:
        return tr("Sincroniza listas, listas inteligentes, metadata, carátulas y contadores de reproducciones entre "
                  "tus dispositivos. Los archivos de música no se suben: cada dispositivo usa los suyos.");
    case Section::republish:
        return tr("Sube todas tus listas desde este dispositivo y reemplaza las versiones de los demás. Usalo en el "
                  "dispositivo cuyas listas están bien, si en otro quedaron incompletas. Los cambios que hayas "
                  "hecho a propósito en las listas de los otros dispositivos se pierden.");
    case Section::counters:
        return tr("Si los totales por dispositivo se ven duplicados. Primero descartá en los dispositivos que casi no "
                  "usaste (los contadores que muestran se conservan) y después recuperá en el que tiene los "
                  "contadores originales.");
    case Section::reset:
        return tr("Útil si algo quedó mal emparejado entre dispositivos. Hay que restablecer en todos antes de volver "
                  "a activar.");
    case Section::status:
        return tr("Las canciones se emparejan por título, artista, álbum y duración. Las canciones que un "
                  "dispositivo no tiene se conservan en las listas y aparecen al importarlas.");
    default: return {};
    }
}

QString CloudSyncSettingsController::switchTitle() { return tr("Sincronizar con la nube"); }

bool CloudSyncSettingsController::isEnabled() const { return m_cloud && m_cloud->isEnabled(); }

std::optional<QString> CloudSyncSettingsController::switchProblem() const
{
    if (!isEnabled())
        return std::nullopt;  // off: the reason has a section of its own
    const CloudSyncStatus& status = m_cloud->status();
    if (status.kind != CloudSyncStatus::Kind::unavailable && status.kind != CloudSyncStatus::Kind::failed)
        return std::nullopt;
    return status.reason;
}

bool CloudSyncSettingsController::hasExistingPlays() const
{
    // libraryTracks, when set, replaces the library's own tracks as the source; one track with a
    // play is enough to answer.
    const QList<Track> tracks = libraryTracks ? libraryTracks() : LibraryManager::shared().tracks();
    for (const Track& track : tracks)
        if (track.playCount > 0)
            return true;
    return false;
}

void CloudSyncSettingsController::setSyncEnabled(bool on)
{
    if (!m_cloud)
        return;
    if (!on) {
        m_cloud->disable();
        return;
    }
    bool ignoreExisting = false;
    // The question matters only if there are plays to add; without them, enabling goes ahead with
    // ignoreExisting false.
    if (hasExistingPlays()) {
        AlertRequest ask;
        ask.message = tr("Reproducciones existentes");
        ask.informative = tr("Si restauraste el mismo backup en tus otros dispositivos, sumar duplicaría los "
                             "contadores. En ese caso, ignorá las existentes.");
        ask.buttons = {tr("Sumar mis reproducciones"), tr("Ignorar las existentes"), tr("Cancelar")};
        ask.style = AlertStyle::informational;
        const int answer = Dialogs::shared().alert(ask);
        // Answers are button positions: 0 adds the plays, 1 ignores them, and anything else, such
        // as 2 for "Cancelar", leaves sync as it was.
        if (answer != 0 && answer != 1) {
            Q_EMIT changed();  // the switch shows the client's state again
            return;
        }
        ignoreExisting = answer == 1;
    }
    // Captures the client and the answer but not this controller, so the operation makes no use of
    // the form once it has started.
    spawn([cloud = m_cloud, ignoreExisting]() -> QCoro::Task<> {
        if (!cloud)
            co_return;
        auto enabling = cloud->enable(ignoreExisting);
        co_await enabling;
    });
}

QList<CloudSyncSettingsController::CountRow> CloudSyncSettingsController::countRows() const
{
    // Needs a client, since m_cloud is dereferenced directly. sections() lists the diagnostics
    // only when there is one and it is enabled.
    const SyncDiagnostics& d = m_cloud->diagnostics();
    const auto number = [](qint64 value) { return QString::number(value); };
    return {{tr("Canciones en este dispositivo"), number(d.localTracks)},
            {tr("Emparejadas con la nube"), number(d.matched)},
            {tr("En la nube sin emparejar"), number(d.unmatchedCloud)},
            {tr("Canciones de listas sin resolver"), number(d.unresolvedInLists)}};
}

QStringList CloudSyncSettingsController::playlistDiffs() const { return m_cloud->diagnostics().playlistDiffs; }
QStringList CloudSyncSettingsController::samples() const { return m_cloud->diagnostics().samples; }
QStringList CloudSyncSettingsController::unreadableRecords() const { return m_cloud->diagnostics().unreadable; }

QString CloudSyncSettingsController::republishTitle() const
{
    switch (m_republish) {
    case RepublishState::idle: return tr("Reenviar listas a la nube");
    case RepublishState::working: return tr("Reenviando…");
    case RepublishState::done: return tr("Listas reenviadas");
    }
    // Reached only by a value outside the three enumerators above; it gives every path a return.
    return {};
}

void CloudSyncSettingsController::setRepublishState(RepublishState state)
{
    // Each assignment is followed by changed, because republishTitle() depends on this state.
    m_republish = state;
    Q_EMIT changed();
}

void CloudSyncSettingsController::republish()
{
    // A call in the working state returns at once. Setting that state before spawn() updates the
    // title without waiting for the coroutine.
    if (m_republish == RepublishState::working)
        return;
    setRepublishState(RepublishState::working);
    spawn([self = QPointer<CloudSyncSettingsController>(this), cloud = m_cloud]() -> QCoro::Task<> {
        if (cloud) {
            auto sending = cloud->republishPlaylists();
            co_await sending;
        }
        // The controller may have been destroyed during the wait, so self is checked after each
        // co_await before it is used.
        if (!self)
            co_return;
        self->setRepublishState(RepublishState::done);
        // Leaves the done title up for republishDoneSeconds before the idle text returns.
        auto pause = sleepFor(self->republishDoneSeconds);
        co_await pause;
        if (self)
            self->setRepublishState(RepublishState::idle);
    });
}

// Runs a client operation given as a member pointer, for those that take no arguments and need
// nothing done afterwards; enable() and sync() are called with an argument, so their callers spawn
// their own coroutines.
void CloudSyncSettingsController::start(QCoro::Task<> (CloudSyncManager::*operation)())
{
    spawn([cloud = m_cloud, operation]() -> QCoro::Task<> {
        if (!cloud)
            co_return;
        auto running = ((*cloud).*operation)();
        co_await running;
    });
}

bool CloudSyncSettingsController::confirm(const QString& title, const QString& message, const QString& action)
{
    AlertRequest ask;
    ask.message = title;
    ask.informative = message;
    // The action is the first button, so index 0 means agreed, and any other answer, "Cancelar"
    // being 1, counts as no.
    ask.buttons = {action, tr("Cancelar")};
    ask.style = AlertStyle::critical;
    return Dialogs::shared().alert(ask) == 0;
}

void CloudSyncSettingsController::askDiscard()
{
    // As in askRepair() and askReset(), a refusal returns before start(), so nothing is sent to
    // the client.
    if (!confirm(tr("Confirmar: descartar reproducciones propias"),
                 tr("Este dispositivo deja de aportar reproducciones propias. Los contadores que ves se mantienen "
                    "con lo que aportan los demás. Si lo escuchaste de verdad, esas reproducciones se pierden."),
                 tr("Descartar")))
        return;
    start(&CloudSyncManager::discardDevicePlays);
}

void CloudSyncSettingsController::askRepair()
{
    if (!confirm(tr("Confirmar: recuperar contadores originales"),
                 tr("Los contadores vuelven a los que tenías antes de activar la nube y se vuelven a subir. Las "
                    "reproducciones hechas desde entonces se pierden."),
                 tr("Recuperar")))
        return;
    start(&CloudSyncManager::recoverCounters);
}

void CloudSyncSettingsController::askReset()
{
    if (!confirm(tr("¿Borrar los datos de la nube?"),
                 tr("Se borran los datos de Sondrel en la nube y la sincronización queda desactivada. Tu biblioteca "
                    "en este dispositivo no se toca."),
                 tr("Borrar datos de la nube")))
        return;
    start(&CloudSyncManager::resetCloud);
}

// Both answers are false without a client and during a pass. askReset() and syncNow() do not
// consult them themselves.
bool CloudSyncSettingsController::canReset() const { return m_cloud && !m_cloud->status().isSyncing(); }
bool CloudSyncSettingsController::canSyncNow() const { return m_cloud && !m_cloud->status().isSyncing(); }

void CloudSyncSettingsController::syncNow()
{
    // Returns without handing back a result; what the pass changes reaches the form through the
    // signals connected in the constructor.
    spawn([cloud = m_cloud]() -> QCoro::Task<> {
        if (!cloud)
            co_return;
        auto pass = cloud->sync(true);
        co_await pass;
    });
}

CloudSyncSettingsController::StatusDetail CloudSyncSettingsController::statusDetail() const
{
    StatusDetail detail;
    const CloudSyncStatus& status = m_cloud->status();
    switch (status.kind) {
    case CloudSyncStatus::Kind::syncing:
        detail.kind = StatusDetail::Kind::syncing;
        detail.title = tr("Sincronizando…");
        // Progress is filled in only for a running pass; the other cases leave these fields at
        // their defaults.
        detail.progressText = m_cloud->progressText();
        detail.progressFraction = m_cloud->progressFraction();
        return detail;
    case CloudSyncStatus::Kind::unavailable:
    case CloudSyncStatus::Kind::failed:
        detail.kind = StatusDetail::Kind::error;
        detail.title = tr("Error");
        detail.symbol = QStringLiteral("exclamationmark.triangle.fill");
        detail.lines = {status.reason};
        return detail;
    // Neither state settles the text; the last sync date does. An idle client with a date reads as
    // synchronised, and one without a date as never synced.
    case CloudSyncStatus::Kind::idle:
    case CloudSyncStatus::Kind::synced:
        break;
    }
    if (const auto& last = m_cloud->lastSyncDate()) {
        detail.kind = StatusDetail::Kind::synced;
        detail.title = tr("Sincronizado");
        detail.symbol = QStringLiteral("checkmark.icloud.fill");
        detail.lines = {tr("Última vez: ") + statspage::namedRelativeTimeText(*last, Clock::now())};
    } else {
        detail.kind = StatusDetail::Kind::never;
        detail.title = tr("Todavía no sincronizó");
    }
    return detail;
}

// Needs a client, which sections() has checked before it lists the reason section.
QString CloudSyncSettingsController::reasonText() const { return m_cloud->status().reason; }

void CloudSyncSettingsController::formShown()
{
    if (m_cloud)
        m_cloud->refreshStats();
    // Emitted even without a client, so the form is told to read its state whenever it is shown.
    Q_EMIT changed();
}

}  // namespace sondrel
