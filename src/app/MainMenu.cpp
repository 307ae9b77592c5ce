/*
 * Builds the whole menu bar as a list of MenuSpec values from the given state, without touching a
 * widget. Plain commands carry a translated title, a command name and often a shortcut, while the
 * settings entries come from SettingsMenus and ThemeMenuBuilder. The result is a snapshot, so a
 * change of state shows only after another build. MainMenuBar builds again whenever a submenu is
 * about to open and finds the matching spec by its titles.
 */
#include "app/MainMenu.h"

#include "app/LibraryViewMode.h"
#include "shell/SettingsMenus.h"
#include "shell/ThemeMenuBuilder.h"

#include <QCoreApplication>

namespace sondrel {

namespace {
QString menuText(const char* text) { return QCoreApplication::translate("MainMenu", text); }

// Only the title is translated. The name is an identifier that other code compares literally, as
// MainMenuBar::isMainWindowCommand does with "focusSearch", so it must stay the same in every
// language.
MenuSpec command(const char* title, const char* name, const QKeySequence& keys = {})
{
    return MenuSpec::item(menuText(title), QString::fromLatin1(name)).withShortcut(keys);
}

// Control is always part of the result and more adds to it: Key_Z with ShiftModifier gives
// Ctrl+Shift+Z.
QKeySequence ctrl(Qt::Key key, Qt::KeyboardModifiers more = {})
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier | more, key));
}
}  // namespace

QList<MenuSpec> MainMenu::build(const State& state)
{
    using namespace SettingsMenus;
    // Null is the default in State, and the pointer is only passed on here, so code added to this
    // function should check it before using it.
    const ThemeManager* store = state.store;

    // The title is the untranslated application name, unlike those of the other menus.
    const MenuSpec application = MenuSpec::submenu(QStringLiteral("Sondrel"), {
        command("Acerca de Sondrel", "showAbout"),
        MenuSpec::separator(),
        command("Preferencias…", "showPreferences", ctrl(Qt::Key_Comma)),
        MenuSpec::separator(),
        command("Ocultar Sondrel", "hide", ctrl(Qt::Key_H)),
        MenuSpec::separator(),
        command("Salir de Sondrel", "terminate", ctrl(Qt::Key_Q)),
    });

    const MenuSpec file = MenuSpec::submenu(menuText("Archivo"), {
        command("Agregar música…", "addMusic", ctrl(Qt::Key_O)),
        command("Importar lista M3U…", "importM3U"),
        MenuSpec::separator(),
        command("Cerrar ventana", "performClose", ctrl(Qt::Key_W)),
    });

    // Kept in a variable so that enabled can be set before the edit menu takes its copy. The
    // commands that depend on mainWindowActive here must be the ones isMainWindowCommand lists, or
    // a focus change would leave them in their old state.
    MenuSpec search = command("Buscar", "focusSearch", ctrl(Qt::Key_F));
    search.enabled = state.mainWindowActive;
    const MenuSpec edit = MenuSpec::submenu(menuText("Edición"), {
        command("Deshacer", "undo", ctrl(Qt::Key_Z)),
        command("Rehacer", "redo", ctrl(Qt::Key_Z, Qt::ShiftModifier)),
        MenuSpec::separator(),
        command("Cortar", "cut", ctrl(Qt::Key_X)),
        command("Copiar", "copy", ctrl(Qt::Key_C)),
        command("Pegar", "paste", ctrl(Qt::Key_V)),
        command("Seleccionar todo", "selectAll", ctrl(Qt::Key_A)),
        MenuSpec::separator(),
        search,
    });

    // Shortcuts have to differ across the whole bar, since Qt treats a key shared by two enabled
    // actions as ambiguous and triggers neither. Ctrl+Q already quits, so queueing the selection
    // takes Ctrl+Alt+Q and queueing the whole list adds Shift.
    const MenuSpec controls = MenuSpec::submenu(menuText("Controles"), {
        command("Reproducir / Pausar", "togglePlayPause", ctrl(Qt::Key_P, Qt::AltModifier)),
        command("Siguiente", "nextTrack", ctrl(Qt::Key_Right)),
        command("Anterior", "previousTrack", ctrl(Qt::Key_Left)),
        MenuSpec::separator(),
        command("Agregar selección a Siguientes", "addSelectionToQueue", ctrl(Qt::Key_Q, Qt::AltModifier)),
        command("Agregar toda la lista a Siguientes", "addAllToQueue",
                ctrl(Qt::Key_Q, Qt::AltModifier | Qt::ShiftModifier)),
        MenuSpec::separator(),
        command("Aleatorio", "toggleShuffle", ctrl(Qt::Key_S, Qt::AltModifier)),
        command("Repetir", "toggleRepeat", ctrl(Qt::Key_R, Qt::AltModifier)),
        MenuSpec::separator(),
        transitionMenu(store),
        settingSwitch(menuText("Normalización de volumen"), "normalizeVolume", store),
        settingSwitch(menuText("Limitar volumen al reproducir"), "safeVolumeEnabled", store),
    });

    QList<MenuSpec> viewItems;
    const QList<LibraryViewMode> modes = libraryViewMode::allCases();
    for (qsizetype i = 0; i < modes.size(); ++i) {
        const LibraryViewMode mode = modes[i];
        // All modes share one command, and the raw value tells the handler which was chosen. The
        // shortcut counts up from Key_1: list at index 0 gets Ctrl+1 and columns at index 5 gets
        // Ctrl+6. Digits last only to index 8; a tenth mode would land on the colon key.
        viewItems << MenuSpec::item(libraryViewMode::title(mode), QStringLiteral("chooseViewMode"),
                                    libraryViewMode::rawValue(mode))
                         .withShortcut(ctrl(Qt::Key(Qt::Key_1 + i)))
                         .withSymbol(libraryViewMode::symbolName(mode), 13)
                         .withEnabled(state.mainWindowActive);
    }
    // The order of this chain is the order on screen. Of these entries only the Now Playing toggle
    // is tied to the main window being active.
    viewItems << MenuSpec::separator()
              << ThemeMenuBuilder::menu(store)
              << fontSizeMenu(store)
              << MenuSpec::separator()
              << settingSwitch(menuText("Portadas grandes"), "largeCovers", store)
              << settingSwitch(menuText("Mostrar cuenta de canciones en Biblioteca"), "showLibraryCount", store)
              << settingSwitch(menuText("Alternar color de las filas"), "alternatingRows", store)
              << settingSwitch(menuText("Listas en riel de íconos"), "useColumnPlaylistBrowser", store)
              << settingSwitch(menuText("Ocultar cantidad de reproducciones"), "hidePlayCount", store)
              << MenuSpec::separator()
              << command("Mostrar / ocultar Now Playing", "toggleNowPlaying", ctrl(Qt::Key_N, Qt::AltModifier))
                     .withEnabled(state.mainWindowActive)
              << nowPlayingStyleMenu(store)
              << nowPlayingElementsMenu(store)
              << MenuSpec::separator()
              << command("Miniplayer", "toggleMiniPlayer", ctrl(Qt::Key_M, Qt::ShiftModifier))
              << miniPlayerStyleMenu(store)
              << miniPlayerFloatsSwitch()
              << MenuSpec::separator()
              << command("Pantalla completa", "toggleFullScreen", QKeySequence(Qt::Key_F11));
    // Takes viewItems as it stands, so further entries must be appended before this point.
    const MenuSpec view = MenuSpec::submenu(menuText("Visualización"), viewItems);

    const MenuSpec window = MenuSpec::submenu(menuText("Ventana"), {
        command("Minimizar", "performMiniaturize", ctrl(Qt::Key_M)),
        command("Zoom", "performZoom"),
        MenuSpec::separator(),
        command("Biblioteca", "showLibraryAdmin", ctrl(Qt::Key_L, Qt::ShiftModifier)),
        command("Estadísticas", "showStats", ctrl(Qt::Key_I, Qt::ShiftModifier)),
        command("Logros", "showAchievements", ctrl(Qt::Key_G, Qt::ShiftModifier)),
        MenuSpec::separator(),
        command("Traer todo al frente", "arrangeInFront"),
    });

    const MenuSpec help = MenuSpec::submenu(menuText("Ayuda"), {command("Sugerencias…", "sendFeedback")});

    // This is the order of the menus in the bar. The refresh looks menus up by title, so their
    // order may change, but two with the same title would both resolve to the first.
    return {application, file, edit, controls, view, window, help};
}

}  // namespace sondrel
