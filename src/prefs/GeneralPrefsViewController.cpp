#include "prefs/GeneralPrefsViewController.h"

#include "library/ImportStorageMode.h"
#include "platform/UserDefaults.h"
#include "playback/HeadphoneWatcher.h"

namespace sondrel {

QString GeneralPrefsViewController::title() const { return tr("General"); }

void GeneralPrefsViewController::build(PrefForm& form)
{
    form.section(tr("Importación"));

    PrefRow import;
    import.kind = PrefRow::Kind::popup;
    import.text = tr("Al importar música");
    import.optionTitles = {tr("Copiar a la app"), tr("Usar los archivos donde están")};
    import.readIndex = []() -> std::optional<int> {
        return ImportStorage::current() == ImportStorageMode::copy ? 0 : 1;
    };
    import.writeIndex = [](int index) {
        const ImportStorageMode mode = index == 0 ? ImportStorageMode::copy : ImportStorageMode::reference;
        UserDefaults::standard().set(ImportStorage::kDefaultsKey, ImportStorage::name(mode));
    };
    // The explanation under the popup follows the mode read back from the store.
    import.onChange = rebuilder();
    form.append(import);
    form.note(ImportStorage::helpText(ImportStorage::current()));
    form.note(tr("El cambio afecta solo a las canciones que importes de ahora en más. Las que ya están en la "
                 "biblioteca no se mueven."));

    form.section(tr("Auriculares"));
    PrefRow unplug;
    unplug.kind = PrefRow::Kind::toggle;
    unplug.text = tr("Pausar al desconectar los auriculares");
    // Read as the headphone watcher reads it: a value that is not a flag counts as on.
    unplug.readBool = []() -> std::optional<bool> { return HeadphoneWatcher::pauseOnUnplugEnabled(); };
    unplug.writeBool = [](bool on) { UserDefaults::standard().set(pauseOnUnplugKey, on); };
    form.append(unplug);
}

}  // namespace sondrel
