#pragma once

// The menu bar as data: seven menus ("Sondrel", "Archivo", "Edición", "Controles", "Visualización",
// "Ventana", "Ayuda") whose items name the commands they send (AppCommands) and the settings they
// show and write (SettingsMenus, ThemeMenuBuilder).

#include "platform/MenuSpec.h"

namespace sondrel {

class ThemeManager;

class MainMenu {
public:
    struct State {
        const ThemeManager* store = nullptr;
        // Items answered by the main window ("Buscar", the view modes, "Mostrar / ocultar Now
        // Playing") are enabled only while it is the active window.
        bool mainWindowActive = true;
    };

    static QList<MenuSpec> build(const State& state);
};

}  // namespace sondrel
