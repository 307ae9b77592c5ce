// Texts and icons judged on the pixels the style draws, in every built-in theme: each label, button, text field
// (its placeholder or typed text), combo box, tab, menu item and list cell of the main window, the now-playing pane,
// the pop-ups, menus and sheets, the administration, About and preferences windows, against the colour most of its
// place has behind it. Texts are drawn without anti-aliasing, so that a text is judged by the colour it is drawn with,
// whichever fonts the desktop resolves. The pane's shuffle, repeat and sleep buttons are told apart on and off by
// their drawn icons; a field's placeholder from the text typed in it.

#include "app/DrawnInk.h"

#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "artwork/ArtworkCache.h"
#include "settings/AppTheme.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "playback/PlayerStateProxy.h"
#include "views/library/TrackListModel.h"
#include "views/library/TrackTableView.h"
#include "views/nowplaying/NowPlayingPane.h"
#include "views/nowplaying/QueueListView.h"

#include "support/LaunchedAppTest.h"
#include "support/WindowScenes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QLineEdit>
#include <QMap>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <optional>

using namespace sondrel;

namespace {

// Places that read below what they need in some themes, each with those themes and the contrast of the colour it is
// drawn with there today, which no font changes: it may not read worse. Most are the theme's own colours: its
// secondary text on its background or surface (the rail's other sections, counts, the editors' and the
// administration's labels and notes, About's author and name, its quote arrows), its primary text on a vivid
// background (the vivid light themes' check boxes and headings, About's quote and a name typed in About), and the
// list cells' outline stars in the accent at 0.45 and their chevrons.
struct KnownPlace {
    // Compared whole with the name test::inkPlaces gives a place, so the text in it must be the
    // one on screen: if the demo library's counts or a label's wording change, the entry no longer
    // matches and the place is held to its full need again. The scene is not part of the key, so
    // one entry serves wherever that name turns up.
    const char* place;
    // Theme ids and ratios alternate, parted by spaces, as knownFigure() splits them. A theme left
    // out has no allowance for this place.
    const char* figures;  // "theme ratio theme ratio …"
};
const KnownPlace kKnown[] = {
    {"QCheckBox «Limitar cantidad»",
     "pumpkin_light 4.31 vibrant_cobalt 3.55 vibrant_emerald 4.26 vibrant_fuchsia 3.51 vibrant_scarlet 3.76"},
    {"QLabel «48 canciones · 3 h 8 min»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «8 artistas»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «8 álbumes»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Coincidencia:»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Completá todos los criterios.»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Criterios»",
     "pumpkin_light 4.31 vibrant_cobalt 3.55 vibrant_emerald 4.26 vibrant_fuchsia 3.51 vibrant_scarlet 3.76"},
    {"QLabel «Inteligentes»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Listas»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Más»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Nilda y los Remolinos · \"Segunda vuelta\"»",
     "catppuccin_frappe 3.28 dracula 3.01 everforest_dark 2.94 everforest_light 3.05 flamingo 3.44 kanagawa 3.06 malbec 4.24 monokai 3.00 neon_tokyo 4.17 nord 3.15 pumpkin_light 3.12 rose_pine_dawn 3.12 sage_light 4.44 solarized_dark 4.22 solarized_light 3.79 sunny 2.90 vibrant_amethyst 3.46 vibrant_cobalt 3.02 vibrant_emerald 2.92 vibrant_fuchsia 2.97 vibrant_jade 2.95 vibrant_ocean 3.04 vibrant_scarlet 3.12 vibrant_tangerine 4.12"},
    {"QLabel «Nombre:»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Opciones:»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Orden:»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Sondrel»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Todo lo que suena bien merece una segun…»",
     "pumpkin_light 3.92 sunny 4.27 vibrant_cobalt 3.20 vibrant_emerald 3.87 vibrant_fuchsia 3.23 vibrant_jade 4.16 vibrant_scarlet 3.48"},
    {"QLabel «canciones»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Ícono:»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLineEdit «Milonga 2026»",
     "pumpkin_light 4.31 vibrant_cobalt 3.55 vibrant_emerald 4.26 vibrant_fuchsia 3.51 vibrant_scarlet 3.76"},
    {"QListView col 0",
     "catppuccin_frappe 1.95 dracula 2.64 dulce_de_leche_dark 2.74 everforest_dark 2.58 everforest_light 1.83 flamingo 1.82 gruvbox_dark 2.52 kanagawa 2.71 lavender 2.64 malbec 2.28 monokai 2.64 neon_tokyo 2.06 nord 2.82 paper 2.50 peachy_orange 2.52 polar_dawn 2.29 pumpkin_dark 2.62 pumpkin_light 1.44 rose 2.81 rose_pine_dawn 1.86 rust_dark 2.40 sage_dark 2.72 sage_light 2.24 sand 2.62 solarized_dark 2.32 solarized_light 2.05 sunny 1.37 vibrant_amethyst 1.98 vibrant_cobalt 1.99 vibrant_emerald 1.49 vibrant_fuchsia 1.33 vibrant_jade 1.39 vibrant_ocean 1.40 vibrant_scarlet 1.88 vibrant_tangerine 2.75"},
    {"QToolButton «Cita anterior»",
     "catppuccin_frappe 2.96 dracula 2.72 everforest_dark 2.67 everforest_light 2.70 flamingo 3.00 kanagawa 2.77 monokai 2.72 nord 2.86 pumpkin_light 2.81 rose_pine_dawn 2.74 sunny 2.65 vibrant_cobalt 2.76 vibrant_emerald 2.66 vibrant_fuchsia 2.68 vibrant_jade 2.68 vibrant_ocean 2.75 vibrant_scarlet 2.80"},
    {"QToolButton «Cita siguiente»",
     "catppuccin_frappe 2.99 dracula 2.75 everforest_dark 2.71 everforest_light 2.73 kanagawa 2.77 monokai 2.72 nord 2.87 pumpkin_light 2.85 rose_pine_dawn 2.77 sunny 2.67 vibrant_cobalt 2.77 vibrant_emerald 2.66 vibrant_fuchsia 2.71 vibrant_jade 2.71 vibrant_ocean 2.78 vibrant_scarlet 2.82"},
    {"sondrel::LibraryAdminLabel «0 canciones»",
     "catppuccin_frappe 4.09 dracula 2.11 everforest_dark 2.78 everforest_light 3.10 flamingo 3.37 gruvbox_dark 4.17 kanagawa 2.88 malbec 4.11 monokai 2.41 neon_tokyo 4.13 nord 2.82 pumpkin_light 4.30 rose_pine_dawn 3.56 solarized_dark 4.11 solarized_light 3.64 sunny 4.14 vibrant_emerald 4.49 vibrant_jade 4.47"},
    {"sondrel::LibraryAdminLabel «10.8 MB»",
     "catppuccin_frappe 4.09 dracula 2.11 everforest_dark 2.78 everforest_light 3.10 flamingo 3.37 gruvbox_dark 4.17 kanagawa 2.88 malbec 4.11 monokai 2.41 neon_tokyo 4.13 nord 2.82 pumpkin_light 4.30 rose_pine_dawn 3.56 solarized_dark 4.11 solarized_light 3.64 sunny 4.14 vibrant_emerald 4.49 vibrant_jade 4.47"},
    {"sondrel::LibraryAdminLabel «48 canciones»",
     "catppuccin_frappe 4.09 dracula 2.11 everforest_dark 2.78 everforest_light 3.10 flamingo 3.37 gruvbox_dark 4.17 kanagawa 2.88 malbec 4.11 monokai 2.41 neon_tokyo 4.13 nord 2.82 pumpkin_light 4.30 rose_pine_dawn 3.56 solarized_dark 4.11 solarized_light 3.64 sunny 4.14 vibrant_emerald 4.49 vibrant_jade 4.47"},
    {"sondrel::LibraryAdminLabel «48»",
     "catppuccin_frappe 4.09 dracula 2.11 everforest_dark 2.78 everforest_light 3.10 flamingo 3.37 gruvbox_dark 4.17 kanagawa 2.88 malbec 4.11 monokai 2.41 neon_tokyo 4.13 nord 2.82 pumpkin_light 4.30 rose_pine_dawn 3.56 solarized_dark 4.11 solarized_light 3.64 sunny 4.14 vibrant_emerald 4.49 vibrant_jade 4.47"},
    {"sondrel::LibraryAdminLabel «5»",
     "catppuccin_frappe 4.09 dracula 2.11 everforest_dark 2.78 everforest_light 3.10 flamingo 3.37 gruvbox_dark 4.17 kanagawa 2.88 malbec 4.11 monokai 2.41 neon_tokyo 4.13 nord 2.82 pumpkin_light 4.30 rose_pine_dawn 3.56 solarized_dark 4.11 solarized_light 3.64 sunny 4.14 vibrant_emerald 4.49 vibrant_jade 4.47"},
    {"sondrel::LibraryAdminLabel «Backup»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «Biblioteca»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «Duplicados»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «El backup incluye listas, listas inteli…»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «Eliminar archivos borra las copias guar…»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «Metadatos»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «Portadas»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «Se consideran duplicadas las canciones …»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «Se recomienda completar la metadata ant…»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «Volumen»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «Zona de peligro»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::TrackTableView col 0",
     "acid_green 2.13 carbon 1.99 catppuccin_frappe 1.69 dracula 1.68 dulce_de_leche_dark 1.56 everforest_dark 1.77 everforest_light 1.43 flamingo 1.39 gruvbox_dark 1.95 hypersun 2.15 kanagawa 1.74 lavender 1.65 malbec 1.56 monokai 1.62 neon_tokyo 1.42 nord 1.78 paper 1.64 peachy_orange 1.36 polar_dawn 1.37 pumpkin_dark 1.72 pumpkin_light 1.51 rose 1.53 rose_pine_dawn 1.38 rust_dark 1.41 sage_dark 1.75 sage_light 1.34 sand 1.43 solarized_dark 1.48 solarized_light 1.36 sunny 1.53 vibrant_amethyst 1.46 vibrant_amethyst_dark 1.31 vibrant_cobalt 1.48 vibrant_cobalt_dark 1.38 vibrant_emerald 1.55 vibrant_emerald_dark 1.57 vibrant_fuchsia 1.41 vibrant_fuchsia_dark 1.38 vibrant_jade 1.59 vibrant_jade_dark 1.54 vibrant_ocean 1.64 vibrant_ocean_dark 1.62 vibrant_scarlet 1.39 vibrant_scarlet_dark 1.34 vibrant_tangerine 1.95 vibrant_tangerine_dark 1.43"},
};

// The figure a place is known to be drawn with in a theme, or 0.
double knownFigure(const QString& theme, const QString& place)
{
    // Built once, at the first call, since judging asks for a figure for each place that falls
    // short. Each pair becomes one entry under "theme|place": the first line of the table gives
    // "pumpkin_light|QCheckBox «Limitar cantidad»" with 4.31.
    static const QHash<QString, double> figures = [] {
        QHash<QString, double> table;
        for (const KnownPlace& k : kKnown) {
            const QStringList parts = QString::fromUtf8(k.figures).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Steps over theme and ratio together; the bound i + 1 leaves out a last theme that
            // has no ratio after it, rather than reading past the end. A ratio that is not a
            // number becomes 0, which callers take as no known figure.
            for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
                table.insert(parts[i] + QLatin1Char('|') + QString::fromUtf8(k.place), parts[i + 1].toDouble());
        }
        return table;
    }();
    // QHash::value gives 0 for a key it does not hold, hence the callers' test for a figure above
    // 0.
    return figures.value(theme + QLatin1Char('|') + place);
}

// For messages only: the judging compares the unrounded ratio, so a reading of 4.497 fails a need
// of 4.5 and still prints as 4.50.
QString figure(double ratio) { return QString::number(ratio, 'f', 2); }

// Launches the application over the demo library for each test. A test sets a theme, then calls
// show() to prepare a scene in it, then picture() to grab the window, and reads the ink from that
// image; the order matters, as each step works on what the one before left on screen.
// judgeScenes() does this for whole scenes, while the later tests do it themselves to compare
// particular rows, buttons or fields.
class DrawnContrast : public test::LaunchedAppTest {
protected:
    void SetUp() override
    {
        LaunchedAppTest::SetUp();
        // In place before the launch, so that what the application draws from its first paint on
        // is drawn with it.
        m_plainText.emplace();
        // The library has to be on disk before launch(), which is when the application loads it.
        // If writing fails, the assertion leaves SetUp here and GoogleTest skips the test's body,
        // but still runs TearDown.
        ASSERT_TRUE(scenes::writeDemoLibrary());
        launch();
        scenes::useDesktopArea(mainWindow());
        scenes::settle(300);
    }

    void TearDown() override
    {
        // The reverse of SetUp: the base fixture is torn down first and the text setting goes
        // last, so it holds for anything still drawn on the way out.
        LaunchedAppTest::TearDown();
        m_plainText.reset();
    }

    static void settleBriefly()
    {
        // Several rounds, because handling one event can post others, as a layout change posts a
        // repaint. Each round returns as soon as nothing is pending, or after about 10 ms, so this
        // does not wait for slow work on other threads; show() waits for the artwork separately.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // The scene's widget, laid out and painted in the current theme, with the artwork its rows asked for in place.
    QWidget* show(const QString& name)
    {
        // A scene may give no widget of its own, in which case the main window is the one judged.
        QWidget* target = scenes::scene(name).prepare(mainWindow());
        if (!target)
            target = mainWindow().window();
        // Events are handled before the artwork is waited for: it is in being laid out and painted
        // that the rows ask for their covers, so waiting first could find nothing asked for yet.
        settleBriefly();
        scenes::settleArtwork(target->window());
        return target;
    }

    // The window as drawn, without a text cursor: the focus leaves a text field, so that its caret, shown or not as
    // it blinks, is not read as its text.
    static QImage picture(QWidget* target)
    {
        // The cast gives null both when nothing has the focus and when another kind of widget has
        // it, and then the focus is left as it is.
        if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
            field->clearFocus();
            settleBriefly();
        }
        // The whole window is grabbed even when the target is a child of it, so places in the
        // image are in window coordinates; the tests that work out their own rectangles map them
        // to the window for this reason. One fixed 32-bit format keeps the pixel values comparable
        // between pictures.
        return target->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::optional<test::TextInItsOwnColour> m_plainText;

    // Judges every place of the scenes in every built-in theme; the failures name theme, scene, place and figure.
    void judgeScenes(const QStringList& names)
    {
        // Failures are collected rather than asserted one by one, so that a single run lists all
        // the places that fall short in all themes.
        QStringList failures;
        int judged = 0;
        for (const AppTheme& theme : AppTheme::builtInThemes()) {
            // Set before show(), so that the scene is prepared, laid out and painted under this
            // theme and not the one before it.
            ThemeManager::shared()->setSelectedThemeID(theme.id);
            for (const QString& name : names) {
                QWidget* target = show(name);
                const QImage image = picture(target);
                // With SONDREL_SAVE_PICTURES naming a folder, each picture judged is also written
                // there as theme-scene.png, to look at a failure by eye. The folder has to exist,
                // since QImage::save does not create it, and a picture that can't be written is
                // passed over in silence.
                if (const QString folder = qEnvironmentVariable("SONDREL_SAVE_PICTURES"); !folder.isEmpty())
                    image.save(QStringLiteral("%1/%2-%3.png").arg(folder, theme.id, name));
                // The worst reading of each place.
                QMap<QString, std::pair<test::InkReading, double>> worst;
                // Places that share a name share one entry in worst, such as the cells of a list,
                // which go by their column ("QListView col 0"). The list is then reported once, by
                // its worst cell, and its known figure is that of the worst cell too.
                for (const test::InkPlace& place : test::inkPlaces(target)) {
                    const QList<test::InkReading> readings = test::readInk(image, place.rect);
                    if (readings.isEmpty() && place.mustShowInk && !worst.contains(place.name)) {
                        // A text or icon drawn in the colour behind it, or not at all.
                        test::InkReading nothing;
                        nothing.where = place.rect;
                        // Ink and background are given the same colour, the one most of the place
                        // has, so the failure names the colour in which the text vanished.
                        nothing.ink = nothing.back = test::dominantColor(image, place.rect);
                        worst[place.name] = {nothing, place.needed};
                    }
                    for (const test::InkReading& reading : readings) {
                        // Covers and other pictures have no text colour to judge, and they are
                        // left out of the count as well.
                        if (reading.picture)
                            continue;
                        // Counts readings, not places: one place can give several, and a place
                        // where nothing was read adds none.
                        ++judged;
                        const double needed = test::neededFor(place, reading);
                        auto it = worst.find(place.name);
                        // The worst is the one furthest below its own need, not the one with the
                        // lowest ratio, as needs differ. A reading of 3.2 that needs 3 scores 1.07
                        // and one of 4.0 that needs 4.5 scores 0.89, so the second is kept
                        // although its ratio is higher.
                        if (it == worst.end() || reading.ratio / needed < it->first.ratio / it->second)
                            worst[place.name] = {reading, needed};
                    }
                }
                for (auto it = worst.cbegin(); it != worst.cend(); ++it) {
                    const auto& [reading, needed] = it.value();
                    if (reading.ratio >= needed)
                        continue;
                    const double known = knownFigure(theme.id, it.key());
                    // A place below its need passes if it reads no worse than its known figure.
                    // The 0.01 allows for the figures in the table being rounded to two decimals:
                    // a place known at 3.28 passes at 3.275 and fails at 3.26. With no figure,
                    // known is 0 and the place fails on its need alone.
                    if (known > 0 && reading.ratio >= known - 0.01)
                        continue;
                    // The first arg() call fills %1 to %8 in one go, so a "%" in a label's own
                    // text is not taken for a marker. The numbers that follow fill %9 to %12, the
                    // place's corner and size in the window, which help to find it in a saved
                    // picture.
                    failures << QStringLiteral("%1 · %2 · %3: %4:1 (%5 on %6), needs %7%8 [%9,%10 %11x%12]")
                                    .arg(theme.id, name, it.key(), figure(reading.ratio), reading.ink.name(),
                                         reading.back.name(), figure(needed),
                                         known > 0 ? QStringLiteral(" and had %1").arg(figure(known)) : QString())
                                    .arg(reading.where.x())
                                    .arg(reading.where.y())
                                    .arg(reading.where.width())
                                    .arg(reading.where.height());
                }
            }
        }
        // Guards against passing because nothing was read, as when a scene comes up empty. The
        // floor is for the whole run: three scenes must give more than 300 readings over all
        // themes together.
        EXPECT_GT(judged, 100 * int(names.size()));
        EXPECT_TRUE(failures.isEmpty()) << failures.size() << " places read below what they need:\n"
                                        << failures.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_F(DrawnContrast, TheMainWindowsListsAndRailRead)
{
    judgeScenes({QStringLiteral("main-window"), QStringLiteral("library-albums"), QStringLiteral("library-artists")});
}

// Each state is judged here against what lies behind it. Whether on can be told from off is left
// to ThePanesTogglesOnStandApartFromOff, which compares the two pictures.
TEST_F(DrawnContrast, TheNowPlayingPaneReadsWithItsButtonsOnAndOff)
{
    judgeScenes({QStringLiteral("now-playing-toggles-off"), QStringLiteral("now-playing-toggles-on")});
}

// The queue's rows are judged with their covers in place, which show() sees to;
// TheQueuesCoversAreInPlaceWhenThePictureIsTaken checks that wait with slow decoding.
TEST_F(DrawnContrast, ThePopUpsMenusAndEditorsRead)
{
    judgeScenes({QStringLiteral("queue-popover"), QStringLiteral("more-menu"), QStringLiteral("smart-playlist-editor"),
                 QStringLiteral("smart-appearance-picker")});
}

TEST_F(DrawnContrast, AdministrationAndAboutRead)
{
    judgeScenes({QStringLiteral("library-admin-top"), QStringLiteral("library-admin-danger-zone"),
                 QStringLiteral("about-window"), QStringLiteral("about-window-bottom")});
}

// The panes are listed by hand, so a new one is judged only once it has a scene and its name is
// added here.
TEST_F(DrawnContrast, EveryPreferencesPaneReads)
{
    judgeScenes({QStringLiteral("preferences-general"), QStringLiteral("preferences-themes"),
                 QStringLiteral("preferences-appearance"), QStringLiteral("preferences-now-playing"),
                 QStringLiteral("preferences-playback"), QStringLiteral("preferences-cloud")});
}

// The playing row's title and artist, in the accent on the accent's tint, read as texts, selected or not.
TEST_F(DrawnContrast, ThePlayingRowsTitleAndArtistRead)
{
    QStringList failures;
    int judged = 0;
    for (const AppTheme& theme : AppTheme::builtInThemes()) {
        ThemeManager::shared()->setSelectedThemeID(theme.id);
        show(QStringLiteral("main-window"));  // its third row selected
        TrackTableView* view = nullptr;
        // The window can hold more than one track table, with those of other sections hidden, so
        // the visible one is looked for. It is found anew in each theme, after show() has prepared
        // the scene.
        for (TrackTableView* candidate : mainWindow().window()->findChildren<TrackTableView*>())
            if (candidate->isVisible())
                view = candidate;
        ASSERT_TRUE(view);
        const auto* model = qobject_cast<const TrackListModel*>(view->model());
        // Rows 2 and 3 are used below, counted from 0, so the model needs at least four.
        ASSERT_TRUE(model && model->rowCount() > 3);
        // Row 2 is the one the scene leaves selected and row 3 is not, so the accent is read over
        // both backgrounds. Messages add 1 and call them rows 3 and 4.
        for (const int row : {2, 3}) {
            // Marks the row as playing through the state the views follow, without starting
            // playback, so no audio file is needed. The events handled next let the table repaint
            // before the picture is taken.
            PlayerStateProxy::shared().setCurrentTrackID(model->track(row)->id);
            settleBriefly();
            QWidget* window = view->window();
            const QImage image = picture(window);
            // visualRect is in the viewport's coordinates and the picture in the window's, so the
            // cell is moved by the viewport's place in the window.
            const QRect cell = view->visualRect(model->index(row, 0)).translated(view->viewport()->mapTo(window, QPoint(0, 0)));
            // The texts' column inside the row's rounded tint, past the artwork and short of the duration; the
            // stars' line (the lowest, when the track has a rating) left out.
            const QList<test::InkReading> readings = test::readInk(image, cell.adjusted(96, 5, -90, -5));
            // Finds the top of the lowest line, which is the largest y as y grows downwards. It
            // takes a pass of its own, because whether a reading belongs to that line is known
            // only when all have been seen.
            int lowest = 0;
            for (const test::InkReading& reading : readings)
                lowest = std::max(lowest, reading.where.top());
            for (const test::InkReading& reading : readings) {
                // In a rated track, readings that start within 4 px of the lowest line's top are
                // taken as stars: with tops at 12, 30 and 48, those from 44 down are skipped. An
                // unrated track has no stars' line, so all its readings stay, or its lowest text
                // would go unjudged.
                if (model->track(row)->rating && reading.where.top() >= lowest - 4)
                    continue;
                // The area is that of the reading's box: 3 by 7 px is 21 and skipped, 4 by 6 px is
                // 24 and judged.
                if (reading.where.width() * reading.where.height() < 24)
                    continue;  // a mark (a dot, a comma) too small to be drawn at full strength
                ++judged;
                // The full need for text applies here; the known figures are not consulted, so no
                // theme has an allowance for its playing row.
                if (reading.ratio < kTextContrast)
                    failures << QStringLiteral("%1 · row %2%3: %4:1 (%5 on %6)")
                                    .arg(theme.id)
                                    .arg(row + 1)
                                    .arg(row == 2 ? QStringLiteral(" (selected)") : QString())
                                    .arg(figure(reading.ratio), reading.ink.name(), reading.back.name());
            }
        }
    }
    // The proxy is shared by the whole process, so the mark is taken off rather than left for
    // whatever runs next.
    PlayerStateProxy::shared().setCurrentTrackID(std::nullopt);
    // More than four readings per theme on average, about two for each of the two rows, so that a
    // cell read in the wrong place can't pass by being empty.
    EXPECT_GT(judged, 4 * int(AppTheme::builtInThemes().size()));
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " texts of the playing row read below 4.5:1:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

// Shuffle, repeat and sleep on are told from off by their drawn icons: 2:1 between the two, each 3:1 on the pane.
TEST_F(DrawnContrast, ThePanesTogglesOnStandApartFromOff)
{
    // What is kept of a button: the colour of its strongest ink and the colour behind that ink.
    struct Drawn {
        QColor ink, back;
    };
    // The strongest ink of each toggle, by its tooltip's first word.
    const auto toggles = [this](bool on) {
        QMap<QString, Drawn> found;
        QWidget* pane = show(on ? QStringLiteral("now-playing-toggles-on") : QStringLiteral("now-playing-toggles-off"));
        const QImage image = picture(pane);
        for (QAbstractButton* button : pane->findChildren<QAbstractButton*>()) {
            const QString tip = button->toolTip();
            // Only the start of the tooltip is compared, so what follows the name may differ
            // between on and off. The name, not the tooltip, is the key, which lets the two maps
            // be matched.
            for (const QString& name : {QStringLiteral("Aleatorio"), QStringLiteral("Repetir"), QStringLiteral("Temporizador")}) {
                if (!tip.startsWith(name) || !button->isVisible())
                    continue;
                const QRect rect(button->mapTo(pane->window(), QPoint(0, 0)), button->size());
                double best = 0;
                // An icon's softened edges read as weaker inks beside its full colour, so the
                // reading with the highest contrast stands for the button. A button without any
                // reading gets no entry, and the count of three below then fails.
                for (const test::InkReading& reading : test::readInk(image, rect))
                    if (reading.ratio > best) {
                        best = reading.ratio;
                        found[name] = {reading.ink, reading.back};
                    }
            }
        }
        return found;
    };
    QStringList failures, figures;
    for (const AppTheme& theme : AppTheme::builtInThemes()) {
        ThemeManager::shared()->setSelectedThemeID(theme.id);
        const QMap<QString, Drawn> off = toggles(false);
        const QMap<QString, Drawn> on = toggles(true);
        // Keys come only from the three names, so a size of three in both maps means both hold the
        // same keys, and the lookup of off by on's key below can't come up empty.
        ASSERT_EQ(off.size(), 3) << theme.id.toStdString();
        ASSERT_EQ(on.size(), 3) << theme.id.toStdString();
        for (auto it = on.cbegin(); it != on.cend(); ++it) {
            const Drawn& o = it.value();
            const Drawn& f = off[it.key()];
            const double between = contrastRatio(o.ink, f.ink);
            const double onPane = contrastRatio(o.ink, o.back);
            const double offPane = contrastRatio(f.ink, f.back);
            const QString line = QStringLiteral("%1 · %2: on %3, off %4; between %5:1, on %6:1, off %7:1 on %8")
                                     .arg(theme.id, it.key(), o.ink.name(), f.ink.name(), figure(between),
                                          figure(onPane), figure(offPane), o.back.name());
            figures << line;
            // The last condition settles the direction: on has to stand out more from the pane
            // than off. On at 6.5:1 and off at 3.1:1 can pass, while the same figures swapped fail
            // even with 2:1 between them.
            if (between < 2.0 || onPane < kSymbolContrast || offPane < kSymbolContrast || onPane <= offPane)
                failures << line;
        }
    }
    // With SONDREL_PRINT_FIGURES set to anything, the figures of all themes are printed, those
    // that pass included, which shows how close a theme is to a limit.
    if (!qEnvironmentVariableIsEmpty("SONDREL_PRINT_FIGURES"))
        std::printf("%s\n", qPrintable(figures.join(QLatin1Char('\n'))));
    EXPECT_TRUE(failures.isEmpty()) << "on cannot be told from off:\n" << failures.join(QLatin1Char('\n')).toStdString();
}

// The rows of the queue show their covers when the picture is taken, however long the covers take to decode: a row
// drawn before its cover has come shows the placeholder's faint note instead, read as the row's ink (2.1:1 in the
// first theme, one run in four).
TEST_F(DrawnContrast, TheQueuesCoversAreInPlaceWhenThePictureIsTaken)
{
    // Covers already decoded since the launch would be served at once and the delay below would
    // test nothing, so the cache is emptied first.
    ArtworkCache::shared().clear();
    // Each decode is held back 150 ms, longer than the 40 ms or so that settleBriefly() can take,
    // so the covers can be in the picture only if show() really waits for them.
    ArtworkCache::shared().setDecodeHookForTesting([](const QString&) { QThread::msleep(150); });
    QWidget* popover = show(QStringLiteral("queue-popover"));
    // Removed as soon as the scene is ready and before any assertion can leave the test, so the
    // delay does not stay on the shared cache.
    ArtworkCache::shared().setDecodeHookForTesting({});
    ASSERT_TRUE(popover);
    auto* list = popover->findChild<QueueListView*>();
    ASSERT_TRUE(list && list->model() && list->model()->rowCount() > 0);
    const QImage image = picture(popover);
    QWidget* window = popover->window();
    // The visible part of the list in window coordinates; its corner also moves each cell from the
    // viewport's coordinates to the picture's.
    const QRect port(list->viewport()->mapTo(window, QPoint(0, 0)), list->viewport()->size());
    int rows = 0, covers = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QRect cell = list->visualRect(list->model()->index(row, 0)).translated(port.topLeft());
        // The cover as the row lays it out: 38 px square, 16 px in, in the middle of the row's height.
        const QRect cover(cell.left() + 16, cell.top() + (cell.height() - 38) / 2, 38, 38);
        // A cover partly scrolled out of view would have its pixels counted from whatever lies
        // beyond the list, so only rows whose cover is wholly visible are judged.
        if (!port.contains(cover))
            continue;
        ++rows;
        // A demo cover is a gradient of many colours; the placeholder a fill and a note of a few.
        QSet<QRgb> colours;
        for (int y = cover.top(); y <= cover.bottom(); ++y)
            for (int x = cover.left(); x <= cover.right(); ++x)
                colours.insert(image.pixel(x, y));
        // Out of the 1444 pixels of a cover's square, 100 different colours tell a gradient from
        // the placeholder. Demo covers of flat colour would fail here even when drawn.
        if (colours.size() >= 100)
            ++covers;
    }
    // At least three rows must have been looked at, since the equality below would also hold with
    // none.
    EXPECT_GT(rows, 2);
    EXPECT_EQ(covers, rows) << "rows drawn with the placeholder rather than their cover";
}

// A text field's placeholder reads at 4.5:1 on the field and stands apart from a text typed in it (2:1 between the
// two, or drawn in another style: italic, another weight), and the typed text reads too: each field with a
// placeholder of the main window, the smart-list editor, the track picker and About, empty and then with a text typed,
// in every built-in theme.
TEST_F(DrawnContrast, TextFieldsPlaceholdersReadAndStandApartFromTypedText)
{
    // The field's strongest run of ink, or nothing when it shows none.
    const auto fieldInk = [this](QWidget* target, QLineEdit* field) -> std::optional<test::InkReading> {
        // The caller has just changed the field's text, so the change is handled before the window
        // is grabbed. picture() then takes the focus away, so a caret can't be read as the
        // strongest ink.
        settleBriefly();
        const QImage image = picture(target);
        std::optional<test::InkReading> strongest;
        // Asked of the field alone, but its inner widgets, such as a button within it, may be
        // places too; the check on the name keeps the field's own text.
        for (const test::InkPlace& place : test::inkPlaces(field)) {
            if (!place.name.startsWith(QLatin1String("QLineEdit")))
                continue;
            for (const test::InkReading& reading : test::readInk(image, place.rect))
                if (!strongest || reading.ratio > strongest->ratio)
                    strongest = reading;
        }
        return strongest;
    };
    constexpr double kApart = 2.0;
    // This text is also part of a place's name in kKnown, "QLineEdit «Milonga 2026»", which is
    // looked up below. Changing it here without changing it there would lose the allowance for the
    // themes listed.
    const QString typed = QStringLiteral("Milonga 2026");
    QStringList failures, figures;
    int judged = 0;
    for (const AppTheme& theme : AppTheme::builtInThemes()) {
        ThemeManager::shared()->setSelectedThemeID(theme.id);
        for (const QString& name : {QStringLiteral("main-window"), QStringLiteral("smart-playlist-editor"),
                                    QStringLiteral("track-picker"), QStringLiteral("about-window")}) {
            QWidget* target = show(name);
            for (QLineEdit* field : target->findChildren<QLineEdit*>()) {
                // Fields left out are those a user can't type in or see, those without a
                // placeholder to judge, and those that don't echo plainly, where the typed text
                // would be drawn as dots or not at all.
                if (!field->isVisible() || !field->isEnabled() || field->isReadOnly() ||
                    field->placeholderText().isEmpty() || field->echoMode() != QLineEdit::Normal)
                    continue;
                // Kept to be put back once both pictures are taken. setText emits textChanged, so
                // the window may react to each text set here, and the fields that follow should
                // find it as the scene left it.
                const QString kept = field->text();
                field->setText(QString());
                const std::optional<test::InkReading> placeholder = fieldInk(target, field);
                // Read while the field is empty, and again below with a text in it, as the font
                // may be changed between the two states; comparing them later would give the same
                // font twice.
                const QFont placeholderFont = field->font();
                field->setText(typed);
                const std::optional<test::InkReading> text = fieldInk(target, field);
                const QFont typedFont = field->font();
                field->setText(kept);
                // Italic and weight are the differences that count as another style; a change of
                // size or family alone does not excuse two colours that are too close.
                const bool otherStyle =
                    placeholderFont.italic() != typedFont.italic() || placeholderFont.weight() != typedFont.weight();
                ++judged;
                const QString where =
                    QStringLiteral("%1 · %2 · «%3»").arg(theme.id, name, field->placeholderText());
                // Without ink there is no ratio to compare, so the field fails here and the
                // readings are not dereferenced below. If neither text is drawn, the placeholder
                // is the one named.
                if (!placeholder || !text) {
                    failures << where + (placeholder ? QStringLiteral(": the typed text is not drawn")
                                                     : QStringLiteral(": the placeholder is not drawn (1.00:1)"));
                    continue;
                }
                const double apart = contrastRatio(placeholder->ink, text->ink);
                // The typed text in a theme's own colour is held where it is, as the other places of that colour.
                const double typedNeed =
                    std::min(kTextContrast, knownFigure(theme.id, QStringLiteral("QLineEdit «%1»").arg(typed)) - 0.01);
                const QString line =
                    QStringLiteral("%1: placeholder %2:1 (%3 on %4), typed %5:1 (%6), %7:1 between them%8")
                        .arg(where, figure(placeholder->ratio), placeholder->ink.name(), placeholder->back.name(),
                             figure(text->ratio), text->ink.name(), figure(apart),
                             otherStyle ? QStringLiteral(", in another style") : QString());
                figures << line;
                // The typed text's need is lowered only where a figure is known. In vibrant_cobalt
                // it is 3.55 less 0.01, so 3.54 is enough; in a theme not listed, 0 less 0.01 is
                // negative and the full need applies. The placeholder has no such allowance.
                // Colours less than 2:1 apart fail unless the style differs.
                if (placeholder->ratio < kTextContrast || text->ratio < (typedNeed > 0 ? typedNeed : kTextContrast) ||
                    (apart < kApart && !otherStyle))
                    failures << line;
            }
        }
    }
    if (!qEnvironmentVariableIsEmpty("SONDREL_PRINT_FIGURES"))
        std::printf("%s\n", qPrintable(figures.join(QLatin1Char('\n'))));
    // At least three fields per theme on average over the four scenes, so the test can't pass
    // because the filter above left nothing to judge.
    EXPECT_GE(judged, 3 * int(AppTheme::builtInThemes().size()));
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " fields whose placeholder does not read or stand apart:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
