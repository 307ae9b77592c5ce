// Texts and icons judged on the pixels the style draws, in every built-in theme: each label, button and list cell
// of the main window, the now-playing pane, the pop-ups and sheets, the administration, About and preferences
// windows, against the colour most of its place has behind it. The pane's shuffle, repeat and sleep buttons are told
// apart on and off by their drawn icons.

#include "app/DrawnInk.h"

#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "settings/AppTheme.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "playback/PlayerStateProxy.h"
#include "views/library/TrackListModel.h"
#include "views/library/TrackTableView.h"
#include "views/nowplaying/NowPlayingPane.h"

#include "support/LaunchedAppTest.h"
#include "support/WindowScenes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHash>
#include <QMap>

#include <algorithm>

using namespace sondrel;

namespace {

// Places that read below what they need in some themes, each with those themes and the contrast it is drawn with
// there today: it may not read worse. Most are the theme's own colours: its secondary text on its background or
// surface (the rail's other sections, counts, the editors' and the administration's labels and notes, About's author
// and name, its quote arrows), its primary text on a vivid background (the vivid light themes' check boxes and
// headings, About's lines where no mix reaches further), and the list cells' outline stars in the accent at 0.45 and
// their chevrons.
struct KnownPlace {
    const char* place;
    const char* figures;  // "theme ratio theme ratio …"
};
const KnownPlace kKnown[] = {
    {"QCheckBox «Limitar cantidad»",
     "pumpkin_light 4.31 vibrant_cobalt 3.55 vibrant_emerald 4.26 vibrant_fuchsia 3.51 vibrant_scarlet 3.76"},
    {"QLabel «48 canciones · 3 h 8 min»",
     "catppuccin_frappe 3.59 dracula 3.23 everforest_dark 3.16 everforest_light 3.21 flamingo 3.50 kanagawa 3.24 malbec 4.47 monokai 3.22 neon_tokyo 4.23 nord 3.45 pumpkin_light 3.36 rose_pine_dawn 3.29 solarized_light 4.01 sunny 3.18 vibrant_amethyst 3.56 vibrant_cobalt 3.29 vibrant_emerald 3.15 vibrant_fuchsia 3.17 vibrant_jade 3.18 vibrant_ocean 3.33 vibrant_scarlet 3.30"},
    {"QLabel «8 artistas»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «8 álbumes»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Coincidencia:»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Completá todos los criterios.»",
     "catppuccin_frappe 3.50 dracula 3.15 everforest_dark 3.08 everforest_light 3.08 flamingo 3.38 kanagawa 3.19 malbec 4.33 monokai 3.13 neon_tokyo 4.06 nord 3.36 pumpkin_light 3.28 rose_pine_dawn 3.17 solarized_dark 4.50 solarized_light 3.85 sunny 3.08 vibrant_amethyst 3.43 vibrant_cobalt 3.21 vibrant_emerald 3.10 vibrant_fuchsia 3.08 vibrant_jade 3.10 vibrant_ocean 3.26 vibrant_scarlet 3.23"},
    {"QLabel «Criterios»",
     "pumpkin_light 4.31 vibrant_cobalt 3.55 vibrant_emerald 4.26 vibrant_fuchsia 3.51 vibrant_scarlet 3.76"},
    {"QLabel «Incluida en Sondrel 1.4»",
     "vibrant_ocean 4.46"},
    {"QLabel «Inteligentes»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Listas»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Miembro desde diciembre de 2026»",
     "vibrant_jade 4.48"},
    {"QLabel «Más»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Nilda y los Remolinos · \"Segunda vuelta\"»",
     "catppuccin_frappe 3.02 dracula 2.76 everforest_dark 2.71 everforest_light 2.74 flamingo 3.07 gruvbox_dark 4.17 kanagawa 2.81 malbec 3.75 monokai 2.76 neon_tokyo 3.67 nord 2.90 polar_dawn 3.95 pumpkin_light 2.88 rose_pine_dawn 2.81 rust_dark 4.09 sage_light 3.82 solarized_dark 3.79 solarized_light 3.30 sunny 2.68 vibrant_amethyst 3.09 vibrant_cobalt 2.79 vibrant_emerald 2.69 vibrant_fuchsia 2.73 vibrant_jade 2.72 vibrant_ocean 2.79 vibrant_scarlet 2.84 vibrant_tangerine 3.74"},
    {"QLabel «Nombre:»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Opciones:»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Orden:»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Sondrel»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Todo lo que suena bien merece una segun…»",
     "pumpkin_light 3.80 sunny 4.17 vibrant_cobalt 3.12 vibrant_emerald 3.75 vibrant_fuchsia 3.15 vibrant_jade 4.04 vibrant_ocean 4.42 vibrant_scarlet 3.39"},
    {"QLabel «Versión 0.1.0»",
     "vibrant_jade 4.44"},
    {"QLabel «canciones»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QLabel «Ícono:»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"QListView col 0",
     "carbon 4.18 catppuccin_frappe 1.95 dracula 2.64 dulce_de_leche_dark 2.74 everforest_dark 2.58 everforest_light 1.83 flamingo 1.82 gruvbox_dark 2.52 kanagawa 2.71 lavender 2.64 malbec 2.28 monokai 2.64 neon_tokyo 2.06 nord 2.82 paper 2.50 peachy_orange 2.52 polar_dawn 2.29 pumpkin_dark 2.62 pumpkin_light 1.44 rose 2.81 rose_pine_dawn 1.86 rust_dark 2.40 sage_dark 2.72 sage_light 2.24 sand 2.62 solarized_dark 2.32 solarized_light 2.05 sunny 1.37 vibrant_amethyst 1.98 vibrant_cobalt 1.99 vibrant_emerald 1.49 vibrant_fuchsia 1.33 vibrant_jade 1.39 vibrant_ocean 1.40 vibrant_scarlet 1.88 vibrant_tangerine 3.37"},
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
     "catppuccin_frappe 3.23 dracula 2.89 everforest_dark 2.87 everforest_light 2.83 flamingo 3.04 kanagawa 2.92 malbec 3.91 monokai 2.90 neon_tokyo 3.62 nord 3.13 polar_dawn 4.08 pumpkin_light 3.05 rose_pine_dawn 2.90 rust_dark 4.19 sage_light 4.00 solarized_dark 4.08 solarized_light 3.44 sunny 2.88 vibrant_amethyst 3.12 vibrant_cobalt 3.01 vibrant_emerald 2.88 vibrant_fuchsia 2.87 vibrant_jade 2.89 vibrant_ocean 2.99 vibrant_scarlet 2.96 vibrant_tangerine 4.15"},
    {"sondrel::LibraryAdminLabel «Eliminar archivos borra las copias guar…»",
     "catppuccin_frappe 3.16 dracula 2.85 everforest_dark 2.80 everforest_light 2.76 flamingo 2.97 gruvbox_dark 4.44 kanagawa 2.88 malbec 3.81 monokai 2.86 neon_tokyo 3.53 nord 3.02 polar_dawn 3.95 pumpkin_light 3.00 rose_pine_dawn 2.83 rust_dark 4.07 sage_light 3.87 solarized_dark 3.98 solarized_light 3.34 sunny 2.84 vibrant_amethyst 3.04 vibrant_cobalt 2.95 vibrant_emerald 2.82 vibrant_fuchsia 2.80 vibrant_jade 2.85 vibrant_ocean 2.95 vibrant_scarlet 2.90 vibrant_tangerine 4.05"},
    {"sondrel::LibraryAdminLabel «Metadatos»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «Portadas»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «Se consideran duplicadas las canciones …»",
     "catppuccin_frappe 3.02 dracula 2.75 everforest_dark 2.71 everforest_light 2.63 flamingo 2.83 gruvbox_dark 4.20 kanagawa 2.76 malbec 3.63 monokai 2.71 neon_tokyo 3.34 nord 2.93 paper 4.35 peachy_orange 4.32 polar_dawn 3.69 pumpkin_dark 4.39 pumpkin_light 2.87 rose_pine_dawn 2.69 rust_dark 3.87 sage_light 3.62 solarized_dark 3.79 solarized_light 3.13 sunny 2.76 vibrant_amethyst 2.87 vibrant_cobalt 2.83 vibrant_emerald 2.72 vibrant_fuchsia 2.70 vibrant_jade 2.75 vibrant_ocean 2.85 vibrant_scarlet 2.79 vibrant_tangerine 3.87"},
    {"sondrel::LibraryAdminLabel «Se recomienda completar la metadata ant…»",
     "catppuccin_frappe 3.41 dracula 3.06 everforest_dark 3.00 everforest_light 3.03 flamingo 3.27 kanagawa 3.10 malbec 4.21 monokai 3.04 neon_tokyo 3.95 nord 3.28 polar_dawn 4.45 pumpkin_light 3.22 rose_pine_dawn 3.12 sage_light 4.38 solarized_dark 4.37 solarized_light 3.74 sunny 3.04 vibrant_amethyst 3.33 vibrant_cobalt 3.15 vibrant_emerald 3.00 vibrant_fuchsia 3.03 vibrant_jade 3.06 vibrant_ocean 3.16 vibrant_scarlet 3.14 vibrant_tangerine 4.38"},
    {"sondrel::LibraryAdminLabel «Sin álbum, género o año»",
     "vibrant_cobalt 3.97"},
    {"sondrel::LibraryAdminLabel «Volumen»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::LibraryAdminLabel «Zona de peligro»",
     "catppuccin_frappe 3.65 dracula 3.28 everforest_dark 3.21 everforest_light 3.29 flamingo 3.58 kanagawa 3.33 monokai 3.27 neon_tokyo 4.34 nord 3.50 pumpkin_light 3.44 rose_pine_dawn 3.38 solarized_light 4.13 sunny 3.22 vibrant_amethyst 3.64 vibrant_cobalt 3.35 vibrant_emerald 3.21 vibrant_fuchsia 3.23 vibrant_jade 3.25 vibrant_ocean 3.38 vibrant_scarlet 3.37"},
    {"sondrel::TrackTableView col 0",
     "acid_green 2.13 carbon 1.99 catppuccin_frappe 1.69 dracula 1.68 dulce_de_leche_dark 1.56 everforest_dark 1.55 everforest_light 1.43 flamingo 1.39 gruvbox_dark 1.95 hypersun 2.15 kanagawa 1.49 lavender 1.65 malbec 1.56 monokai 1.62 neon_tokyo 1.42 nord 1.54 paper 1.64 peachy_orange 1.36 polar_dawn 1.37 pumpkin_dark 1.72 pumpkin_light 1.51 rose 1.53 rose_pine_dawn 1.38 rust_dark 1.41 sage_dark 1.75 sage_light 1.34 sand 1.43 solarized_dark 1.48 solarized_light 1.36 sunny 1.53 vibrant_amethyst 1.46 vibrant_amethyst_dark 1.31 vibrant_cobalt 1.48 vibrant_cobalt_dark 1.38 vibrant_emerald 1.55 vibrant_emerald_dark 1.57 vibrant_fuchsia 1.41 vibrant_fuchsia_dark 1.38 vibrant_jade 1.59 vibrant_jade_dark 1.54 vibrant_ocean 1.64 vibrant_ocean_dark 1.52 vibrant_scarlet 1.39 vibrant_scarlet_dark 1.34 vibrant_tangerine 1.95 vibrant_tangerine_dark 1.43"},
};

// The figure a place is known to be drawn with in a theme, or 0.
double knownFigure(const QString& theme, const QString& place)
{
    static const QHash<QString, double> figures = [] {
        QHash<QString, double> table;
        for (const KnownPlace& k : kKnown) {
            const QStringList parts = QString::fromUtf8(k.figures).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
                table.insert(parts[i] + QLatin1Char('|') + QString::fromUtf8(k.place), parts[i + 1].toDouble());
        }
        return table;
    }();
    return figures.value(theme + QLatin1Char('|') + place);
}

QString figure(double ratio) { return QString::number(ratio, 'f', 2); }

class DrawnContrast : public test::LaunchedAppTest {
protected:
    void SetUp() override
    {
        LaunchedAppTest::SetUp();
        ASSERT_TRUE(scenes::writeDemoLibrary());
        launch();
        scenes::useDesktopArea(mainWindow());
        scenes::settle(300);
    }

    static void settleBriefly()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // The scene's widget, laid out and painted in the current theme.
    QWidget* show(const QString& name)
    {
        QWidget* target = scenes::scene(name).prepare(mainWindow());
        if (!target)
            target = mainWindow().window();
        settleBriefly();
        return target;
    }

    // Judges every place of the scenes in every built-in theme; the failures name theme, scene, place and figure.
    void judgeScenes(const QStringList& names)
    {
        QStringList failures;
        int judged = 0;
        for (const AppTheme& theme : AppTheme::builtInThemes()) {
            ThemeManager::shared()->setSelectedThemeID(theme.id);
            for (const QString& name : names) {
                QWidget* target = show(name);
                const QImage image = target->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
                // The worst reading of each place.
                QMap<QString, std::pair<test::InkReading, double>> worst;
                for (const test::InkPlace& place : test::inkPlaces(target)) {
                    for (const test::InkReading& reading : test::readInk(image, place.rect)) {
                        ++judged;
                        const double needed = test::neededFor(place, reading);
                        auto it = worst.find(place.name);
                        if (it == worst.end() || reading.ratio / needed < it->first.ratio / it->second)
                            worst[place.name] = {reading, needed};
                    }
                }
                for (auto it = worst.cbegin(); it != worst.cend(); ++it) {
                    const auto& [reading, needed] = it.value();
                    if (reading.ratio >= needed)
                        continue;
                    const double known = knownFigure(theme.id, it.key());
                    if (known > 0 && reading.ratio >= known - 0.01)
                        continue;
                    failures << QStringLiteral("%1 · %2 · %3: %4:1 (%5 on %6), needs %7%8")
                                    .arg(theme.id, name, it.key(), figure(reading.ratio), reading.ink.name(),
                                         reading.back.name(), figure(needed),
                                         known > 0 ? QStringLiteral(" and had %1").arg(figure(known)) : QString());
                }
            }
        }
        EXPECT_GT(judged, 100 * int(names.size()));
        EXPECT_TRUE(failures.isEmpty()) << failures.size() << " places read below what they need:\n"
                                        << failures.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_F(DrawnContrast, TheMainWindowsListsAndRailRead)
{
    judgeScenes({QStringLiteral("main-window"), QStringLiteral("library-albums"), QStringLiteral("library-artists")});
}

TEST_F(DrawnContrast, TheNowPlayingPaneReadsWithItsButtonsOnAndOff)
{
    judgeScenes({QStringLiteral("now-playing-toggles-off"), QStringLiteral("now-playing-toggles-on")});
}

TEST_F(DrawnContrast, ThePopUpsAndTheSmartListEditorRead)
{
    judgeScenes({QStringLiteral("queue-popover"), QStringLiteral("smart-playlist-editor"),
                 QStringLiteral("smart-appearance-picker")});
}

TEST_F(DrawnContrast, AdministrationAndAboutRead)
{
    judgeScenes({QStringLiteral("library-admin-top"), QStringLiteral("library-admin-danger-zone"),
                 QStringLiteral("about-window"), QStringLiteral("about-window-bottom")});
}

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
        for (TrackTableView* candidate : mainWindow().window()->findChildren<TrackTableView*>())
            if (candidate->isVisible())
                view = candidate;
        ASSERT_TRUE(view);
        const auto* model = qobject_cast<const TrackListModel*>(view->model());
        ASSERT_TRUE(model && model->rowCount() > 3);
        for (const int row : {2, 3}) {
            PlayerStateProxy::shared().setCurrentTrackID(model->track(row)->id);
            settleBriefly();
            QWidget* window = view->window();
            const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect cell = view->visualRect(model->index(row, 0)).translated(view->viewport()->mapTo(window, QPoint(0, 0)));
            // The texts' column inside the row's rounded tint, past the artwork and short of the duration; the
            // stars' line (the lowest, when the track has a rating) left out.
            const QList<test::InkReading> readings = test::readInk(image, cell.adjusted(96, 5, -90, -5));
            int lowest = 0;
            for (const test::InkReading& reading : readings)
                lowest = std::max(lowest, reading.where.top());
            for (const test::InkReading& reading : readings) {
                if (model->track(row)->rating && reading.where.top() >= lowest - 4)
                    continue;
                if (reading.where.width() * reading.where.height() < 24)
                    continue;  // a mark (a dot, a comma) too small to be drawn at full strength
                ++judged;
                if (reading.ratio < kTextContrast)
                    failures << QStringLiteral("%1 · row %2%3: %4:1 (%5 on %6)")
                                    .arg(theme.id)
                                    .arg(row + 1)
                                    .arg(row == 2 ? QStringLiteral(" (selected)") : QString())
                                    .arg(figure(reading.ratio), reading.ink.name(), reading.back.name());
            }
        }
    }
    PlayerStateProxy::shared().setCurrentTrackID(std::nullopt);
    EXPECT_GT(judged, 4 * int(AppTheme::builtInThemes().size()));
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " texts of the playing row read below 4.5:1:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

// Shuffle, repeat and sleep on are told from off by their drawn icons: 2:1 between the two, each 3:1 on the pane.
TEST_F(DrawnContrast, ThePanesTogglesOnStandApartFromOff)
{
    struct Drawn {
        QColor ink, back;
    };
    // The strongest ink of each toggle, by its tooltip's first word.
    const auto toggles = [this](bool on) {
        QMap<QString, Drawn> found;
        QWidget* pane = show(on ? QStringLiteral("now-playing-toggles-on") : QStringLiteral("now-playing-toggles-off"));
        const QImage image = pane->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (QAbstractButton* button : pane->findChildren<QAbstractButton*>()) {
            const QString tip = button->toolTip();
            for (const QString& name : {QStringLiteral("Aleatorio"), QStringLiteral("Repetir"), QStringLiteral("Temporizador")}) {
                if (!tip.startsWith(name) || !button->isVisible())
                    continue;
                const QRect rect(button->mapTo(pane->window(), QPoint(0, 0)), button->size());
                double best = 0;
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
            if (between < 2.0 || onPane < kSymbolContrast || offPane < kSymbolContrast || onPane <= offPane)
                failures << line;
        }
    }
    if (!qEnvironmentVariableIsEmpty("SONDREL_PRINT_FIGURES"))
        std::printf("%s\n", qPrintable(figures.join(QLatin1Char('\n'))));
    EXPECT_TRUE(failures.isEmpty()) << "on cannot be told from off:\n" << failures.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
