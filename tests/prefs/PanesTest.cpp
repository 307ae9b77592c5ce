/*
 * Checks the rows of four preference panes and what they write to the user defaults. A pane makes
 * its rows in rebuild. A test finds a row by its text, works it as its control would through
 * setOn, choose or slide, and reads the stored key back. expectWrites does this for a table of
 * changes, which add up within a test, so an entry that brings a row into being has to stand
 * before the entries that use that row.
 */
#include "PrefsFixtures.h"

#include "prefs/GeneralPrefsViewController.h"
#include "prefs/LookPrefsViewController.h"
#include "prefs/NowPlayingPrefsViewController.h"
#include "prefs/PlaybackPrefsViewController.h"

#include <functional>
#include <memory>

using namespace sondrel;
using namespace sondrel::test;

namespace {

using PanesTest = PrefsTest;

// One control change and what it must leave in the user-defaults store.
struct Write {
    // Must equal the row's text. A section title with the same text is passed over.
    QString row;
    std::function<void(const PrefRow&)> act;
    QString key;
    // Its type decides the comparison: a double may be off by 1e-9, other values must be equal.
    QVariant stored;
};

// turn, pick and slide hold the new value and get their row later, when expectWrites has found it.
// A table can therefore name rows that do not exist yet.
std::function<void(const PrefRow&)> turn(bool on) { return [on](const PrefRow& r) { r.setOn(on); }; }
std::function<void(const PrefRow&)> pick(int i) { return [i](const PrefRow& r) { r.choose(i); }; }
std::function<void(const PrefRow&)> slide(double v) { return [v](const PrefRow& r) { r.slide(v); }; }

void expectWrites(PrefPaneViewController& pane, const QList<Write>& writes)
{
    for (const Write& w : writes) {
        // Rebuilt for each entry, because the change before it may have added or removed rows.
        pane.rebuild();
        const PrefRow* row = nullptr;
        // The loop does not stop at a match, so the last of several rows with the same text is the
        // one used.
        for (const PrefRow& candidate : pane.rows())
            if (candidate.text == w.row && candidate.kind != PrefRow::Kind::section)
                row = &candidate;
        // A missing row ends this function and skips the rest of the table, while the calling test
        // goes on.
        ASSERT_NE(row, nullptr) << w.row.toStdString();
        // The last use of row: the change can make the pane rebuild its rows, and the pointer
        // would not outlive that.
        w.act(*row);
        const QVariant stored = UserDefaults::standard().object(w.key);
        // Snapped slider values such as 0.75 can carry a rounding error, so they are not compared
        // exactly.
        if (w.stored.typeId() == QMetaType::Double)
            EXPECT_NEAR(stored.toDouble(), w.stored.toDouble(), 1e-9) << w.key.toStdString();
        else
            EXPECT_EQ(stored, w.stored) << w.row.toStdString() << " → " << w.key.toStdString();
    }
}

TEST_F(PanesTest, GeneralPaneStoresImportModeAndHeadphoneSwitch)
{
    GeneralPrefsViewController pane;
    pane.rebuild();
    // Section titles, controls and notes all count as rows, which is why index 2 below is the note
    // under the pop-up.
    EXPECT_EQ(rowTexts(pane),
              QStringList({"Importación", "Al importar música",
                           "No duplica nada. Si movés o borrás un archivo, la canción queda no disponible.",
                           "El cambio afecta solo a las canciones que importes de ahora en más. Las que ya están en la "
                           "biblioteca no se mueven.",
                           "Auriculares", "Pausar al desconectar los auriculares"}));
    // The mode before any choice in this test is index 1, using the files where they are.
    EXPECT_EQ(rowNamed(pane, "Al importar música").selectedIndex(), 1);
    EXPECT_EQ(rowNamed(pane, "Al importar música").optionTitles,
              QStringList({"Copiar a la app", "Usar los archivos donde están"}));

    // Choosing has to replace the note as well. The pane does that itself, as no rebuild is called
    // before the next check of the rows.
    rowNamed(pane, "Al importar música").choose(0);
    EXPECT_EQ(*defaults().stringValue("importStorageMode"), "copy");
    EXPECT_EQ(rowTexts(pane)[2], "Más seguro si movés o borrás los originales, pero ocupa el doble de espacio.");

    // Not a flag: shown on.
    defaults().set("pauseOnHeadphoneUnplug", QStringLiteral("sí"));
    // The defaults were changed without the pane, so its rows must be made again to show the
    // value.
    pane.rebuild();
    EXPECT_TRUE(rowNamed(pane, "Pausar al desconectar los auriculares").isOn());
    // Turning the switch off has to put a real boolean in place of the text stored above.
    expectWrites(pane, {{"Pausar al desconectar los auriculares", turn(false), "pauseOnHeadphoneUnplug", false},
                        {"Al importar música", pick(1), "importStorageMode", QStringLiteral("reference")}});
}

TEST_F(PanesTest, AppearancePaneRowsAndTheSettingsTheyWrite)
{
    LookPrefsViewController pane;
    pane.rebuild();
    EXPECT_EQ(rowTexts(pane),
              QStringList({"Biblioteca y listas", "Portadas grandes", "Mostrar cuenta de canciones en Biblioteca",
                           "Alternar color de las filas", "Listas en riel de íconos",
                           "Muestra Listas e Inteligentes como un riel vertical de íconos con el detalle al lado, en "
                           "vez de la lista de filas.",
                           "Mostrar nombres de listas en el riel", "Íconos de listas usan colores del tema",
                           "Si está activado, se ignora el color propio de cada lista.",
                           "Ocultar cantidad de reproducciones", "Tipografía", "Capitalización de títulos", "Fuente",
                           "Tamaño de letra", "Ventana", "Transparencia de la ventana"}));
    EXPECT_EQ(rowNamed(pane, "Fuente").optionTitles.size(), 14);
    EXPECT_EQ(rowNamed(pane, "Fuente").selectedIndex(), 4);  // "Avenir Next"
    // The chosen title is also what gets stored: index 3 writes "Muy grande", so a new title here
    // would change the stored setting too.
    EXPECT_EQ(rowNamed(pane, "Tamaño de letra").optionTitles,
              QStringList({"Pequeña", "Normal", "Grande", "Muy grande"}));
    // The order matters. The colour and palette rows are missing from the list above and appear
    // once the icons use theme colours, so that switch comes before them. The colour is set before
    // the palette, since a palette other than the single colour can hide it. The window slider
    // snaps, so 0.73 is stored as 0.75.
    expectWrites(pane, {
                           {"Portadas grandes", turn(true), "largeCovers", true},
                           {"Mostrar cuenta de canciones en Biblioteca", turn(false), "showLibraryCount", false},
                           {"Alternar color de las filas", turn(false), "alternatingRows", false},
                           {"Listas en riel de íconos", turn(false), "useColumnPlaylistBrowser", false},
                           {"Mostrar nombres de listas en el riel", turn(false), "playlistRailShowNames", false},
                           {"Íconos de listas usan colores del tema", turn(true), "useThemeColorForPlaylists", true},
                           {"Color de listas", pick(2), "playlistColorMode", QStringLiteral("white")},
                           {"Paleta de listas", pick(2), "playlistPaletteMode", QStringLiteral("complementary")},
                           {"Ocultar cantidad de reproducciones", turn(true), "hidePlayCount", true},
                           {"Capitalización de títulos", pick(3), "titleCaseStyle", QStringLiteral("TODO EN MAYÚSCULAS")},
                           {"Fuente", pick(2), "fontChoice", QStringLiteral("Serif")},
                           {"Tamaño de letra", pick(3), "fontSize", QStringLiteral("Muy grande")},
                           {"Transparencia de la ventana", slide(0.73), "windowOpacity", 0.75},
                       });
}

TEST_F(PanesTest, AppearancePanePaletteRowsFollowTheirSwitches)
{
    // A theme without player colours offers three palettes.
    AppTheme plain;
    plain.id = "custom_plain";
    plain.name = "Llano";
    plain.backgroundHex = "#FFFFFF";
    // The theme is saved before it is selected, so that its ID can be found.
    store().saveCustomTheme(plain);
    store().setSelectedThemeID("custom_plain");
    LookPrefsViewController pane;
    pane.rebuild();
    rowNamed(pane, "Íconos de listas usan colores del tema").setOn(true);  // rebuilds
    ASSERT_TRUE(rowTexts(pane).contains("Color de listas"));
    EXPECT_EQ(rowNamed(pane, "Paleta de listas").optionTitles,
              QStringList({"Un solo color", "Tonos de un color secundario", "Colores complementarios"}));
    // The list colour belongs to the single-colour palette: choosing 1 removes its row and
    // choosing 0 brings it back, with no rebuild called by the test.
    rowNamed(pane, "Paleta de listas").choose(1);
    EXPECT_FALSE(rowTexts(pane).contains("Color de listas"));
    rowNamed(pane, "Paleta de listas").choose(0);
    EXPECT_TRUE(rowTexts(pane).contains("Color de listas"));
    rowNamed(pane, "Íconos de listas usan colores del tema").setOn(false);
    EXPECT_FALSE(rowTexts(pane).contains("Paleta de listas"));

    // A stored mode the theme does not offer stays listed; a built-in theme has player colours.
    store().setPlaylistPaletteMode(PlaylistPaletteMode::secondaryPrimary);
    store().setUseThemeColorForPlaylists(true);
    pane.rebuild();
    // The three palettes of this theme plus the stored one make four. The stored one is added at
    // the end, index 3, so the pop-up can show the setting as it is.
    EXPECT_EQ(rowNamed(pane, "Paleta de listas").optionTitles.size(), 4);
    EXPECT_EQ(rowNamed(pane, "Paleta de listas").selectedIndex(), 3);
    store().setSelectedThemeID("sage_light");
    // Back to the first palette, so that the last option below can come from the theme's own
    // player colours and not from the stored mode.
    store().setPlaylistPaletteMode(PlaylistPaletteMode::single);
    pane.rebuild();
    EXPECT_EQ(rowNamed(pane, "Paleta de listas").optionTitles.last(), "Segundo color primario del tema");
}

TEST_F(PanesTest, NowPlayingPaneRowsAndTheSettingsTheyWrite)
{
    NowPlayingPrefsViewController pane;
    pane.rebuild();
    // Counts titles and notes too. The test of the switches below works out its own count from
    // this number.
    EXPECT_EQ(rowTexts(pane).size(), 37);
    EXPECT_EQ(rowTexts(pane)[2], "Portada y controles separados");
    EXPECT_EQ(rowNamed(pane, "Grosor").valueText(rowNamed(pane, "Grosor").sliderValue()), "2 pt");
    // Entries that hide rows come after the rows they hide: the time labels take the right-hand
    // counter with them, the played dot takes "Forma" and "Color", and the secondary row takes the
    // four switches from "Shuffle" to "Cola de reproducción". Moved up, they would make a later
    // lookup fail. The thickness snaps to whole points, 7.4 to 7.
    expectWrites(pane, {
                           {"Now Playing usa colores del tema", turn(true), "nowPlayingUsesTheme", true},
                           {"Miniplayer usa colores del tema", turn(true), "playerUsesTheme", true},
                           {"Calificación", turn(false), "npShowRating", false},
                           {"Agregar a lista", turn(false), "npShowAddToPlaylist", false},
                           {"Info de canción", turn(false), "npShowEditInfo", false},
                           {"Botón anterior", turn(false), "npShowBack", false},
                           {"Botón siguiente", turn(false), "npShowNext", false},
                           {"Shuffle", turn(false), "npShowShuffle", false},
                           {"Repetir", turn(false), "npShowRepeat", false},
                           {"Temporizador de sueño", turn(false), "npShowSleepTimer", false},
                           {"Cola de reproducción", turn(false), "npShowQueue", false},
                           {"Barra de progreso debajo de los controles", turn(false), "npProgressBelowControls", false},
                           {"Indicador", pick(3), "progressIndicatorShape", QStringLiteral("braces")},
                           {"Grosor", slide(7.4), "progressLineThickness", 7.0},
                           {"Sombra", turn(false), "scrubShadow", false},
                           {"Borde", turn(true), "scrubBorder", true},
                           {"Contador de la derecha", pick(1), "progressRightShowsRemaining", false},
                           {"Forma", pick(3), "milestoneDotShape", QStringLiteral("dash")},
                           {"Color", pick(1), "milestoneDotColorMode", QStringLiteral("inverse")},
                           {"Mostrar contadores de tiempo", turn(false), "progressShowTimeLabels", false},
                           {"Mostrar punto de escuchado", turn(false), "showMilestoneDot", false},
                           {"Fila secundaria", turn(false), "npShowSecondaryRow", false},
                       });
    // The two "Estilo" pop-ups: the mini player's, then the now-playing style.
    pane.rebuild();
    const PrefRow* miniStyle = nullptr;
    // Goes up just for rows with the text "Estilo", since && stops at other rows. The value 2
    // therefore marks the second such row, the mini player's, while rowNamed below gets the first.
    int styles = 0;
    for (const PrefRow& row : pane.rows())
        if (row.text == "Estilo" && ++styles == 2)
            miniStyle = &row;
    ASSERT_NE(miniStyle, nullptr);
    EXPECT_EQ(miniStyle->optionTitles, QStringList({"Expandido", "Compacto", "Nano"}));
    // The last use of miniStyle, as choosing can rebuild the rows it points into.
    miniStyle->choose(2);
    EXPECT_EQ(*defaults().stringValue("miniPlayerStyle"), "nano");
    rowNamed(pane, "Estilo").choose(1);
    EXPECT_EQ(*defaults().stringValue("nowPlayingStyle"), "xl");
}

TEST_F(PanesTest, NowPlayingPaneRowsFollowTheirSwitches)
{
    NowPlayingPrefsViewController pane;
    pane.rebuild();
    rowNamed(pane, "Estilo").choose(1);  // XL
    // The XL style has no switch for theme colours, and its note takes the place of the other
    // style's at index 2.
    EXPECT_FALSE(rowTexts(pane).contains("Now Playing usa colores del tema"));
    EXPECT_EQ(rowTexts(pane)[2], "Tapa gigante con los controles encima");

    // Turned off before its group is hidden, so that its value can be checked once the row is
    // back.
    rowNamed(pane, "Shuffle").setOn(false);
    // The kind makes sure the switch is found and not another row with the same text.
    rowNamed(pane, "Fila secundaria", PrefRow::Kind::toggle).setOn(false);
    for (const char* gone : {"Shuffle", "Repetir", "Temporizador de sueño", "Cola de reproducción"})
        EXPECT_FALSE(rowTexts(pane).contains(gone)) << gone;
    rowNamed(pane, "Fila secundaria", PrefRow::Kind::toggle).setOn(true);
    EXPECT_FALSE(rowNamed(pane, "Shuffle").isOn());  // kept while hidden

    rowNamed(pane, "Mostrar contadores de tiempo").setOn(false);
    // The row goes because there is no counter left for it to describe. The dot's shape and colour
    // go with the dot in the same way.
    EXPECT_FALSE(rowTexts(pane).contains("Contador de la derecha"));
    rowNamed(pane, "Mostrar punto de escuchado").setOn(false);
    EXPECT_FALSE(rowTexts(pane).contains("Forma"));
    EXPECT_FALSE(rowTexts(pane).contains("Color"));
    // Starts from the 37 rows of the other style. XL drops the theme switch, the hidden time
    // labels drop the counter and the hidden dot drops two rows, which leaves 33. The secondary
    // row is on again, so its switches are not subtracted.
    EXPECT_EQ(rowTexts(pane).size(), 37 - 1 - 1 - 2);
}

TEST_F(PanesTest, PlaybackPaneRowsAndTheSettingsTheyWrite)
{
    PlaybackPrefsViewController pane;
    pane.rebuild();
    // "Modo aleatorio" is listed twice, as a section title and as the pop-up below it.
    // expectWrites skips sections and so reaches the pop-up.
    EXPECT_EQ(rowTexts(pane),
              QStringList({"Reproducción", "Transición entre canciones",
                           "Pausa breve entre canciones. Comportamiento estándar.", "Protección auditiva",
                           "Normalización de volumen", "Limitar volumen al reproducir", "Modo aleatorio",
                           "Modo aleatorio", "Completamente aleatorio — puede repetirse la misma canción.",
                           "Punto de escuchado", "Canción escuchada al", "Mostrar punto en barra de progreso",
                           "El punto marca en la barra el momento en que la canción se registra como escuchada."}));
    const PrefRow& threshold = rowNamed(pane, "Canción escuchada al");
    EXPECT_EQ(threshold.valueText(threshold.sliderValue()), "50%");
    // slide returns the value it snapped to, 0.6 for 0.62. The row is used again on a later line,
    // so sliding must leave the pane's rows in place.
    const double snapped = threshold.slide(0.62);
    EXPECT_NEAR(snapped, 0.6, 1e-12);
    EXPECT_EQ(threshold.valueText(snapped), "60%");
    // The limit switch comes before "Volumen máximo" and "Cuándo aplicarlo", which are missing
    // from the list above until it is on. Both sliders snap: 0.52 is stored as 0.5 and 0.73 as
    // 0.75.
    expectWrites(pane, {
                           {"Normalización de volumen", turn(true), "normalizeVolume", true},
                           {"Limitar volumen al reproducir", turn(true), "safeVolumeEnabled", true},
                           {"Volumen máximo", slide(0.52), "safeVolumeLevel", 0.5},
                           {"Cuándo aplicarlo", pick(1), "safeVolumeMode", QStringLiteral("onPlay")},
                           {"Modo aleatorio", pick(1), "shuffleBingo", true},
                           {"Canción escuchada al", slide(0.73), "playedThreshold", 0.75},
                           {"Mostrar punto en barra de progreso", turn(false), "showMilestoneDot", false},
                           {"Transición entre canciones", pick(1), "transitionMode", QStringLiteral("gapless")},
                       });
    // The table ended with the gapless transition, so the note at index 2 has changed from the one
    // at the start.
    EXPECT_EQ(rowTexts(pane)[2], "Las canciones se suceden sin ningún silencio entre ellas.");
    // The dot's switch stays second from the end, with one row below it, even though the table has
    // turned it off.
    EXPECT_EQ(rowTexts(pane).last(2).first(), "Mostrar punto en barra de progreso");
    EXPECT_TRUE(rowTexts(pane).contains("Cada canción suena una vez antes de que el mazo se vuelva a barajar."));
}

TEST_F(PanesTest, ChoosingCrossfadePostsTheTransitionTwiceAndShowsItsLength)
{
    PlaybackPrefsViewController pane;
    pane.rebuild();
    // Made right before the choice, so that it counts the posts caused by the choice.
    PostCounter posted(Notifications::transitionModeChanged);
    rowNamed(pane, "Transición entre canciones").choose(2);
    EXPECT_EQ(posted.count, 2);
    EXPECT_EQ(*defaults().stringValue("transitionMode"), "crossfade");
    // Missing from the pane's first rows: choosing the crossfade brings it in, so it is looked up
    // after the choice.
    const PrefRow& length = rowNamed(pane, "Duración del crossfade");
    EXPECT_EQ(length.valueText(length.sliderValue()), "3 seg");
    EXPECT_EQ(length.minimum, 1);
    EXPECT_EQ(length.maximum, 12);
    length.slide(7.6);
    // The slider moves in whole seconds, so 7.6 is stored as 8.
    EXPECT_DOUBLE_EQ(store().crossfadeDuration(), 8);
    EXPECT_TRUE(rowTexts(pane).contains(
        "El final de una canción se mezcla con el inicio de la siguiente bajando y subiendo el volumen."));

    // The volume limit's rows come and go with its switch; the level slider stays within 30 % … 75 %.
    rowNamed(pane, "Limitar volumen al reproducir").setOn(true);
    // Looked up after the switch is on, since the row does not exist before.
    const PrefRow& level = rowNamed(pane, "Volumen máximo");
    EXPECT_EQ(level.minimum, 0.3);
    EXPECT_EQ(level.maximum, 0.75);
    EXPECT_TRUE(rowTexts(pane).contains(
        "Si el volumen de la salida de audio está más alto que el máximo, se baja a ese nivel."));
    // This removes the row that level refers to, so level must not be used after this point.
    rowNamed(pane, "Limitar volumen al reproducir").setOn(false);
    EXPECT_FALSE(rowTexts(pane).contains("Volumen máximo"));
}

}  // namespace
