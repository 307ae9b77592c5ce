/*
 * Drives the launched application through its menus and its command table, then checks what
 * changed in the library, the player, the theme, the stored settings and the windows. Tests look
 * an entry up by the path of its menu and its visible title, trigger it, and in places reach the
 * same command through perform() or the rail's menu instead. Check marks are brought up to date
 * when a menu is about to show, so tests emit that signal before they read one. Dialogs are
 * answered from a script, whose answers have to be queued before the command that asks. Player,
 * library and panels are shared objects, so tests compare with a value taken beforehand or put
 * back what they replaced.
 */
#include "app/AppCommands.h"
#include "app/AppDelegate.h"
#include "app/MainMenu.h"
#include "app/MainMenuBar.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/PanelRegistry.h"
#include "library/AudioPanelFilter.h"
#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/QueuePlayer.h"
#include "platform/SystemAppearance.h"
#include "platform/UserDefaults.h"
#include "playback/HeadphoneWatcher.h"
#include "playback/NowPlayingCache.h"
#include "playback/PlayerManager.h"
#include "playback/SleepTimer.h"
#include "prefs/widgets/PreferencesWindow.h"
#include "settings/ThemeManager.h"
#include "shell/FeedbackMail.h"
#include "shell/ShellViews.h"
#include "sync/CloudSyncManager.h"
#include "views/library/TrackListViewController.h"
#include "views/miniplayer/MiniPlayerWindowController.h"

#include "support/ApplicationServices.h"
#include "support/AudioFixtures.h"
#include "support/LaunchedAppTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <gst/gst.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

using namespace sondrel;

namespace {

// The launched application with its real stores on a temporary folder.
class MainMenuTest : public test::LaunchedAppTest {
protected:
    // Two playable tracks in the library.
    QList<Track> loadLibraryOfTwo()
    {
        // Must run before launch(), so that the launched library finds the list on disk. The
        // checks are EXPECT and not ASSERT because a fatal GoogleTest assertion can only stand in
        // a function that returns void.
        QList<Track> tracks;
        for (const char* name : {"uno", "dos"}) {
            const QString file = QDir(musicStorageFolder()).filePath(QString::fromLatin1(name) + ".wav");
            EXPECT_TRUE(test::encodeTone(file, 1.0));
            Track track;
            track.id = QUuid::createUuid();
            track.title = QString::fromLatin1(name);
            track.duration = 1.0;
            // The path is relative to the music folder: the tone is written to the full path
            // above, while the track stores just "uno.wav" or "dos.wav".
            track.localPath = QString::fromLatin1(name) + ".wav";
            track.dateAdded = Date::now();
            tracks << track;
        }
        EXPECT_TRUE(writeFileAtomically(appSupportPath(LibraryManager::tracksFileName), *encodeTrackList(tracks)));
        return tracks;
    }
};

// One line per entry: separators "---", headers "[title]", submenus "title >" with their entries
// indented below, items with their shortcut and "[x]"/"[ ]" when they show a check mark.
void dump(const QMenu* menu, int depth, QStringList& lines)
{
    // Two spaces per level: the entries of a top menu are dumped at depth 1 and start with two,
    // those of a submenu inside it at depth 2 and start with four.
    const QString indent(depth * 2, QLatin1Char(' '));
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            // A separator that has a text is a section header, as in the theme menu; one without
            // text is a plain dividing line.
            lines << indent + (action->text().isEmpty() ? QStringLiteral("---") : "[" + action->text() + "]");
            continue;
        }
        if (action->menu()) {
            lines << indent + action->text() + " >";
            dump(action->menu(), depth + 1, lines);
            continue;
        }
        QString line = indent + action->text();
        // The portable form keeps the text independent of the platform and the interface language,
        // so the expected tree can spell shortcuts as "Ctrl+Alt+P".
        if (!action->shortcut().isEmpty())
            line += "  " + action->shortcut().toString(QKeySequence::PortableText);
        if (action->isCheckable())
            line += action->isChecked() ? " [x]" : " [ ]";
        lines << line;
    }
}

// Builds the expected lines of the theme submenu at depth 2, hence the four spaces. Each group is
// a plain separator, a header and one line per theme in the order given. Just "sage_light" is
// expected to be checked, which makes it the theme in use after a first launch with automatic
// switching off.
QStringList themeLines(const QStringList& vibrant, const QStringList& basic, const QStringList& eccentric)
{
    QStringList lines{"    Automático según el modo del sistema [ ]"};
    const auto group = [&](const QString& title, const QStringList& ids) {
        lines << "    ---" << "    [" + title + "]";
        // The visible name is read from the theme itself, so the tree test pins which themes
        // appear and in what order but not how they are called. An id passed here must belong to a
        // built-in theme, since the result is dereferenced at once.
        for (const QString& id : ids)
            lines << "    " + AppTheme::builtInTheme(id)->displayName() + (id == "sage_light" ? " [x]" : " [ ]");
    };
    group("Vibrante", vibrant);
    group("Básico", basic);
    group("Estrambótico", eccentric);
    return lines;
}

TEST_F(MainMenuTest, MenuBarOfTheMainWindowHoldsTheWholeTree)
{
    launch();
    QStringList lines;
    // The entries of the bar are written here and not by dump(), so they stand without indent and
    // their contents start at depth 1.
    for (QAction* top : menuBar()->actions()) {
        lines << top->text() + " >";
        dump(top->menu(), 1, lines);
    }
    QStringList expected{
        "Sondrel >",
        "  Acerca de Sondrel",
        "  ---",
        "  Preferencias…  Ctrl+,",
        "  ---",
        "  Ocultar Sondrel  Ctrl+H",
        "  ---",
        "  Salir de Sondrel  Ctrl+Q",
        "Archivo >",
        "  Agregar música…  Ctrl+O",
        "  Importar lista M3U…",
        "  ---",
        "  Cerrar ventana  Ctrl+W",
        "Edición >",
        "  Deshacer  Ctrl+Z",
        "  Rehacer  Ctrl+Shift+Z",
        "  ---",
        "  Cortar  Ctrl+X",
        "  Copiar  Ctrl+C",
        "  Pegar  Ctrl+V",
        "  Seleccionar todo  Ctrl+A",
        "  ---",
        "  Buscar  Ctrl+F",
        "Controles >",
        "  Reproducir / Pausar  Ctrl+Alt+P",
        "  Siguiente  Ctrl+Right",
        "  Anterior  Ctrl+Left",
        "  ---",
        "  Agregar selección a Siguientes  Ctrl+Alt+Q",
        "  Agregar toda la lista a Siguientes  Ctrl+Alt+Shift+Q",
        "  ---",
        "  Aleatorio  Ctrl+Alt+S",
        "  Repetir  Ctrl+Alt+R",
        "  ---",
        "  Transición entre canciones >",
        "    Sin cambios [x]",
        "    Gapless [ ]",
        "    Crossfade [ ]",
        "  Normalización de volumen [ ]",
        "  Limitar volumen al reproducir [ ]",
        "Visualización >",
        "  Canciones  Ctrl+1",
        "  Portadas  Ctrl+2",
        "  Álbumes  Ctrl+3",
        "  Artistas  Ctrl+4",
        "  Géneros  Ctrl+5",
        "  Columnas  Ctrl+6",
        "  ---",
        "  Tema >",
    };
    // The three groups go between the "Tema" line above and the rest of the same menu below.
    // Adding, removing or moving a built-in theme means changing these lists too.
    expected << themeLines({"pumpkin_light", "vibrant_cobalt", "vibrant_fuchsia", "vibrant_scarlet", "vibrant_amethyst",
                            "vibrant_emerald", "vibrant_jade", "vibrant_ocean", "vibrant_tangerine",
                            "vibrant_cobalt_dark", "vibrant_fuchsia_dark", "vibrant_scarlet_dark",
                            "vibrant_amethyst_dark", "vibrant_emerald_dark", "vibrant_jade_dark", "vibrant_ocean_dark",
                            "vibrant_tangerine_dark", "pumpkin_dark", "neon_tokyo", "acid_green", "flamingo",
                            "hypersun"},
                           {"solarized_light", "everforest_light", "rose_pine_dawn", "paper", "peachy_orange", "rose",
                            "sand", "lavender", "polar_dawn", "sage_light", "solarized_dark", "gruvbox_dark", "nord",
                            "catppuccin_frappe", "everforest_dark", "carbon", "dulce_de_leche_dark", "sage_dark"},
                           {"dracula", "monokai", "malbec", "kanagawa", "rust_dark"});
    expected << QStringList{
        "  Tamaño de letra >",
        "    Pequeña [ ]",
        "    Normal [x]",
        "    Grande [ ]",
        "    Muy grande [ ]",
        "  ---",
        "  Portadas grandes [ ]",
        "  Mostrar cuenta de canciones en Biblioteca [x]",
        "  Alternar color de las filas [x]",
        "  Listas en riel de íconos [x]",
        "  Ocultar cantidad de reproducciones [ ]",
        "  ---",
        "  Mostrar / ocultar Now Playing  Ctrl+Alt+N",
        "  Estilo de Now Playing >",
        "    Estándar [x]",
        "    XL [ ]",
        "  Elementos de Now Playing >",
        "    Calificación [x]",
        "    Agregar a lista [x]",
        "    Info de canción [x]",
        "    Botón anterior [x]",
        "    Botón siguiente [x]",
        "    Barra de progreso debajo de los controles [x]",
        "    ---",
        "    Fila secundaria [x]",
        "    Shuffle [x]",
        "    Repetir [x]",
        "    Temporizador de sueño [x]",
        "    Cola de reproducción [x]",
        "  ---",
        "  Miniplayer  Ctrl+Shift+M",
        "  Estilo del miniplayer >",
        "    Expandido [x]",
        "    Compacto [ ]",
        "    Nano [ ]",
        "  Miniplayer siempre encima [x]",
        "  ---",
        "  Pantalla completa  F11",
        "Ventana >",
        "  Minimizar  Ctrl+M",
        "  Zoom",
        "  ---",
        "  Biblioteca  Ctrl+Shift+L",
        "  Estadísticas  Ctrl+Shift+I",
        "  Logros  Ctrl+Shift+G",
        "  ---",
        "  Traer todo al frente",
        "Ayuda >",
        "  Sugerencias…",
    };
    // Compared as one text of many lines, so a failure prints a line-by-line difference of the
    // tree and not just the first entry that does not match.
    EXPECT_EQ(lines.join('\n').toStdString(), expected.join('\n').toStdString());

    // The view-mode items carry their raw mode and symbol.
    const QAction* covers = action({"Visualización"}, "Portadas");
    ASSERT_TRUE(covers);
    EXPECT_EQ(covers->data().toString(), QStringLiteral("covers"));
    EXPECT_EQ(covers->property("symbol").toString(), QStringLiteral("square.grid.2x2"));
}

// Goes round twice, on and then off, so a command that could only switch the setting on would fail
// in the second round. Each round checks the theme object, the stored value and the check mark.
TEST_F(MainMenuTest, LargeCoversChosenTwiceFlipsTheSettingAndTheCheckMarkFollows)
{
    AppDelegate& app = launch();
    for (bool expected : {true, false}) {
        QAction* item = action({"Visualización"}, "Portadas grandes");
        ASSERT_TRUE(item);
        item->trigger();
        EXPECT_EQ(app.theme().largeCovers(), expected);
        EXPECT_EQ(UserDefaults::standard().boolValue("largeCovers"), std::optional<bool>(expected));
        // Stands for the user opening the menu. The item is looked up again afterwards, so the
        // check holds whether the menu updates its entries or builds new ones.
        Q_EMIT menu({"Visualización"})->aboutToShow();
        EXPECT_EQ(action({"Visualización"}, "Portadas grandes")->isChecked(), expected);
    }
    // A change made elsewhere shows the next time the menu opens.
    app.theme().setNormalizeVolume(true);
    Q_EMIT menu({"Controles"})->aboutToShow();
    EXPECT_TRUE(action({"Controles"}, "Normalización de volumen")->isChecked());
}

TEST_F(MainMenuTest, ThemeSubmenuListsCustomThemesAddedLaterAndChoosingOneSelectsIt)
{
    AppDelegate& app = launch();
    // A copy of a built-in theme with an id and a name of its own. It is added after the launch,
    // so the submenu can only list it if it reads the custom themes again when it is about to
    // show.
    AppTheme mine = *AppTheme::builtInTheme("paper");
    mine.id = "mio";
    mine.name = "Mío";
    app.theme().setCustomThemes({mine});
    Q_EMIT menu({"Visualización", "Tema"})->aboutToShow();
    QAction* item = action({"Visualización", "Tema"}, "Mío");
    ASSERT_TRUE(item);
    item->trigger();
    EXPECT_EQ(app.theme().selectedThemeID(), QStringLiteral("mio"));
}

TEST_F(MainMenuTest, ViewModeShortcutsSwitchTheLibraryViewMode)
{
    AppDelegate& app = launch();
    MainWindow* window = app.mainWindowController()->window();
    window->activateWindow();
    // Activation of a window is asynchronous, so the test waits for it and then for the item to be
    // enabled before it triggers anything.
    ASSERT_TRUE(test::waitUntil([&] { return window->isActiveWindow(); }));
    ASSERT_TRUE(test::waitUntil([&] { return action({"Visualización"}, "Álbumes")->isEnabled(); }));
    action({"Visualización"}, "Álbumes")->trigger();
    // Reads the mode back from where it is stored and not from the view, so the choice must have
    // been saved by the time the trigger returns.
    EXPECT_EQ(libraryViewMode::stored(), LibraryViewMode::album);
    action({"Visualización"}, "Columnas")->trigger();
    EXPECT_EQ(libraryViewMode::stored(), LibraryViewMode::columns);
}

TEST_F(MainMenuTest, EveryCommandOfTheMenusHasAHandler)
{
    AppDelegate& app = launch();
    // A std::function and not a plain lambda because it calls itself for the children of a
    // submenu, which needs a name it can capture by reference.
    std::function<void(const QList<MenuSpec>&)> check = [&](const QList<MenuSpec>& items) {
        for (const MenuSpec& item : items) {
            if (item.kind == MenuSpec::Kind::submenu)
                check(item.children);
            else if (item.kind == MenuSpec::Kind::item && !item.command.startsWith("toggleSetting") && !item.command.startsWith("choose")
                     && item.command != "toggleMiniPlayerFloats") {
                EXPECT_TRUE(app.commands().handles(item.command)) << item.command.toStdString();
            }
        }
    };
    check(MainMenu::build({&app.theme(), true}));
    check(app.mainWindowController()->moreMenu());
    // Asked for by name as well, whether or not a menu lists them. "chooseViewMode" needs it,
    // since the walk above skips whatever begins with "choose".
    for (const char* name : {"togglePlayPause", "toggleShuffle", "toggleRepeat", "toggleNowPlaying",
                             "toggleMiniPlayer", "toggleFullScreen", "chooseViewMode", "terminate"})
        EXPECT_TRUE(app.commands().handles(name)) << name;
}

TEST_F(MainMenuTest, AddMusicAsksForFilesAndFoldersAndImportsThemInOrder)
{
    AppDelegate& app = launch();
    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    QList<QList<QUrl>> imports;
    // Takes the place of the real import, so the test sees just the addresses handed over. The
    // function captures a local list by reference while the object holding it is shared, which is
    // why it is cleared at the end of the test.
    ShellViews::shared().importWithFollowUp = [&](const QList<QUrl>& urls) { imports << urls; };

    const QString folder = tempPath("carpeta");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The answer mixes files with a folder and is not in alphabetical order, so the comparison
    // below would notice sorting or grouping. Only the folder is created; the two files need not
    // exist because nothing is really imported.
    dialogs.openAnswers << QStringList{tempPath("b.mp3"), folder, tempPath("a.flac")};
    action({"Archivo"}, "Agregar música…")->trigger();
    ASSERT_EQ(dialogs.openPanels.size(), 1);
    EXPECT_EQ(dialogs.openPanels[0].title, QStringLiteral("Agregar música"));
    EXPECT_EQ(dialogs.openPanels[0].confirmTitle, QStringLiteral("Agregar"));
    EXPECT_TRUE(dialogs.openPanels[0].allowsMultiple);
    EXPECT_EQ(dialogs.openPanels[0].nameFilters, audioFilePanelFilters());
    ASSERT_EQ(imports.size(), 1);
    EXPECT_EQ(imports[0], (QList<QUrl>{QUrl::fromLocalFile(tempPath("b.mp3")), QUrl::fromLocalFile(folder),
                                       QUrl::fromLocalFile(tempPath("a.flac"))}));

    // Cancelled: nothing is imported. The rail's "Más" menu reaches the same command.
    dialogs.openAnswers << QStringList{};
    app.mainWindowController()->handleMoreMenu(MenuSpec::item("Agregar música…", "addMusic"));
    EXPECT_EQ(dialogs.openPanels.size(), 2);
    EXPECT_EQ(imports.size(), 1);
    ShellViews::shared().importWithFollowUp = nullptr;
}

TEST_F(MainMenuTest, AddMusicImportsAFolderWithProgressInTheWindowTitle)
{
    AppDelegate& app = launch();
    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    const QString folder = tempPath("nuevas");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(test::encodeTone(QDir(folder).filePath("tono.wav"), 1.0));
    QStringList titles;
    MainWindow* window = app.mainWindowController()->window();
    // Progress titles come and go, and polling the title could miss them. Recording each change
    // keeps them for the check at the end, so the connection has to be made before the command
    // runs.
    QObject::connect(window, &QWidget::windowTitleChanged, window, [&](const QString& title) { titles << title; });

    dialogs.openAnswers << QStringList{folder};
    dialogs.alertAnswers << 1 << 1;  // "Importar sin calificar", then no completion from the web
    app.commands().perform("addMusic");
    // Waits first for the library to hold the track and then for the plain title to return; by
    // then the list of recorded titles holds the whole course of the import.
    ASSERT_TRUE(test::waitUntil([] { return LibraryManager::shared().tracks().size() == 1; }, 30000));
    ASSERT_TRUE(test::waitUntil([&] { return window->windowTitle() == QStringLiteral("Sondrel"); }));
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [](const QString& t) { return t.startsWith(QStringLiteral("Importando")) && t.endsWith(QStringLiteral("… — Sondrel")); }))
        << titles.join(" | ").toStdString();
}

TEST_F(MainMenuTest, AddMusicTellsWhichFilesCouldNotBeImportedAndWhy)
{
    AppDelegate& app = launch();
    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    const QString folder = tempPath("mezcla");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(test::encodeTone(QDir(folder).filePath("tono.wav"), 1.0));
    // 4096 bytes of "x" under an audio file name: the extension gets the file into the import, and
    // its contents make the reading fail. The tone beside it must still be imported, which gives
    // one track and one problem.
    QFile broken(QDir(folder).filePath("roto.mp3"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    MainWindowController& main = *app.mainWindowController();

    // Shortens the time the outcome stays in the title, so the wait for the plain title further
    // down ends soon. The value is static and would carry over to later tests, hence the
    // assignment at the end.
    MainWindowController::importOutcomeSeconds = 1;
    dialogs.openAnswers << QStringList{folder};
    dialogs.alertAnswers << 1 << 1;  // "Importar sin calificar", then no completion from the web
    app.commands().perform("addMusic");
    // Searches the recorded alerts anew on each call, since the import shows other alerts before
    // this one. The pointer leads into a list that can move its elements when it grows, so callers
    // ask again and do not keep it.
    const auto problems = [&]() -> const AlertRequest* {
        for (const AlertRequest& alert : dialogs.alerts)
            if (alert.message == QStringLiteral("1 archivo con problemas al importar"))
                return &alert;
        return nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] { return problems() != nullptr; }, 30000));
    EXPECT_EQ(LibraryManager::shared().tracks().size(), 1);
    EXPECT_EQ(main.window()->windowTitle(), QStringLiteral("1 archivo con problemas al importar — Sondrel"));
    // The alert lists each file with its reason.
    ASSERT_TRUE(problems()->accessory);
    // The alert carries a function that makes the widget, not the widget itself. Calling it here
    // creates one that belongs to the test, and the unique_ptr deletes it.
    std::unique_ptr<QWidget> list(problems()->accessory());
    auto* text = qobject_cast<QPlainTextEdit*>(list.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("roto.mp3: no se pudo leer"));

    // The line goes after a while.
    EXPECT_TRUE(test::waitUntil([&] { return main.window()->windowTitle() == QStringLiteral("Sondrel"); }));
    MainWindowController::importOutcomeSeconds = 10;
}

TEST_F(MainMenuTest, HideMinimizesTheWindowsAndPutsTheMiniPlayerAway)
{
    AppDelegate& app = launch();
    MainWindow* window = app.mainWindowController()->window();
    action({"Visualización"}, "Miniplayer")->trigger();
    MiniPlayerWindowController& mini = MiniPlayerWindowController::shared();
    ASSERT_TRUE(mini.isVisible());

    action({"Sondrel"}, "Ocultar Sondrel")->trigger();
    EXPECT_TRUE(window->isMinimized());
    EXPECT_FALSE(mini.isVisible());
    // Hiding the application is not closing the miniplayer: it goes out of sight, but the stored
    // key must still say that it is open.
    EXPECT_EQ(UserDefaults::standard().boolValue(MiniPlayerWindowController::openKey), std::optional<bool>(true));
}

TEST_F(MainMenuTest, QueueCommandsReadTheSongListShownLast)
{
    const QList<Track> tracks = loadLibraryOfTwo();
    AppDelegate& app = launch();
    PlayerManager& player = PlayerManager::shared();
    // The commands are measured against the length the queue has after the launch, so the test
    // does not rely on an empty queue.
    const qsizetype before = player.queue().size();
    ASSERT_EQ(LibraryManager::shared().tracks().size(), 2);

    // Whatever list the main window shows, the lists that appear later take over.
    TrackListViewController first;
    TrackListViewController shownLast;
    // Both lists get their source and are loaded before either appears, and rows are selected only
    // after that. They differ in the order of appearing, and the later one must become the active
    // list.
    for (TrackListViewController* list : {&first, &shownLast}) {
        list->setSource(LibrarySource::allSongs());
        list->viewDidLoad();
    }
    first.viewDidAppear();
    first.selectRows({0, 1});
    shownLast.viewDidAppear();
    ASSERT_EQ(TrackListViewController::active(), &shownLast);

    // An empty selection does nothing.
    action({"Controles"}, "Agregar selección a Siguientes")->trigger();
    EXPECT_EQ(player.queue().size(), before);

    shownLast.selectRows({1});
    app.commands().perform("addSelectionToQueue");
    ASSERT_TRUE(test::waitUntil([&] { return player.queue().size() == before + 1; }));
    // Row 1 is compared through displayed() and not through the tracks written to disk, because
    // the order of the list on screen decides what a row means.
    EXPECT_EQ(player.queue().last().id, shownLast.displayed()[1].id);
    action({"Controles"}, "Agregar toda la lista a Siguientes")->trigger();
    // With a queue that began empty the length goes from 0 to 1 with the selection and to 3 with
    // the whole list. The two new entries are then at positions 1 and 2, in the order displayed,
    // and the track queued before is added again and not left out as a duplicate.
    ASSERT_TRUE(test::waitUntil([&] { return player.queue().size() == before + 3; }));
    EXPECT_EQ(player.queue().mid(before + 1).size(), 2);
    EXPECT_EQ(player.queue()[before + 1].id, shownLast.displayed()[0].id);
    EXPECT_EQ(player.queue()[before + 2].id, shownLast.displayed()[1].id);
    (void)tracks;
}

TEST_F(MainMenuTest, PlayerCommandsReachThePlayer)
{
    AppDelegate& app = launch();
    PlayerManager& player = PlayerManager::shared();
    const bool shuffle = player.isShuffle();
    action({"Controles"}, "Aleatorio")->trigger();
    EXPECT_EQ(player.isShuffle(), !shuffle);
    // Only asks that the mode is another one afterwards; which mode follows which is not fixed
    // here.
    const RepeatMode repeat = player.repeatMode();
    action({"Controles"}, "Repetir")->trigger();
    EXPECT_NE(player.repeatMode(), repeat);
    (void)app;
}

TEST_F(MainMenuTest, WindowCommandsOpenOneWindowEachWithItsTitleAndSize)
{
    launch();
    // Chosen twice on purpose: the second time must find the open panel by its key, so the
    // registry still counts one window. The count is taken before the other panels open.
    action({"Ventana"}, "Estadísticas")->trigger();
    action({"Ventana"}, "Estadísticas")->trigger();
    EXPECT_EQ(PanelRegistry::shared().count(), 1);
    QWidget* stats = PanelRegistry::shared().window("stats");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->windowTitle(), QStringLiteral("Estadísticas"));
    EXPECT_EQ(stats->size(), QSize(760, 660));

    const struct {
        QStringList menu;
        QString item;
        QString key;
        QString title;
    } windows[] = {
        {{"Ventana"}, "Biblioteca", "libraryAdmin", "Biblioteca"},
        {{"Ventana"}, "Logros", "achievements", "Logros"},
        {{"Sondrel"}, "Acerca de Sondrel", "about", "Acerca de Sondrel"},
    };
    for (const auto& w : windows) {
        action(w.menu, w.item)->trigger();
        QWidget* window = PanelRegistry::shared().window(w.key);
        ASSERT_TRUE(window) << w.key.toStdString();
        EXPECT_EQ(window->windowTitle(), w.title);
        EXPECT_TRUE(window->isVisible());
    }
    // The preferences window is one of its own, kept like the others.
    action({"Sondrel"}, "Preferencias…")->trigger();
    PreferencesWindow* preferences = PreferencesWindow::shared();
    ASSERT_TRUE(preferences);
    EXPECT_EQ(preferences->windowTitle(), QStringLiteral("Preferencias"));
    EXPECT_TRUE(preferences->isVisible());
    // Closing must not delete the window: choosing the item again has to bring back the same
    // object, and the pointer kept here is used after the close.
    preferences->close();
    action({"Sondrel"}, "Preferencias…")->trigger();
    EXPECT_EQ(PreferencesWindow::shared(), preferences);
    EXPECT_TRUE(preferences->isVisible());
}

TEST_F(MainMenuTest, FeedbackWithoutMailClientShowsTheAlertAndCopiesTheAddress)
{
    AppDelegate& app = launch();
    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    // No xdg-mime to ask: no mail client.
    const QByteArray path = qgetenv("PATH");
    // With the search path set to a folder that was not created, the real check finds no program
    // to ask and must answer no. The path is put back right after, because the rest of the process
    // uses the same environment.
    qputenv("PATH", tempPath("sin-programas").toUtf8());
    EXPECT_FALSE(FeedbackSender::systemHasMailHandler());
    qputenv("PATH", path);

    // From here on the answer is fixed, so the result does not depend on the mail setup of the
    // machine that runs the test.
    app.commands().feedback().hasMailHandler = [] { return false; };
    // Gives the clipboard a known text that is not the address, so finding the address there later
    // proves that the command copied it.
    QGuiApplication::clipboard()->setText(QStringLiteral("algo de antes"));
    dialogs.alertAnswers << 0;
    action({"Ayuda"}, "Sugerencias…")->trigger();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    // Refers to an element of the recorded list, so it is used only before the second command
    // below adds another alert.
    const AlertRequest& alert = dialogs.alerts[0];
    EXPECT_EQ(alert.message, QStringLiteral("No se puede abrir el correo"));
    EXPECT_EQ(alert.informative, QStringLiteral("Tu dispositivo no tiene una cuenta de correo configurada. Podés "
                                                "escribirnos directamente a:\n\n")
                                     + FeedbackMail::feedbackAddress());
    EXPECT_EQ(alert.buttons, (QStringList{"Copiar dirección", "Cerrar"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), FeedbackMail::feedbackAddress());

    // "Cerrar" leaves the clipboard alone; the rail's "Más" menu reaches the same command.
    QGuiApplication::clipboard()->setText(QStringLiteral("otra cosa"));
    // Answers are positions among the buttons: 0 above was "Copiar dirección", 1 is "Cerrar".
    dialogs.alertAnswers << 1;
    app.mainWindowController()->handleMoreMenu(MenuSpec::item("Sugerencias…", "sendFeedback"));
    EXPECT_EQ(dialogs.alerts.size(), 2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("otra cosa"));
}

TEST_F(MainMenuTest, FeedbackWithMailClientOpensTheMessage)
{
    AppDelegate& app = launch();
    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    QList<QUrl> opened;
    bool accept = true;
    app.commands().feedback().hasMailHandler = [] { return true; };
    // Records the link in place of opening a mail program. The result is read from a variable
    // captured by reference, so the same function accepts the first link and refuses the second
    // once the variable changes.
    app.commands().feedback().openUrl = [&](const QUrl& url) {
        opened << url;
        return accept;
    };
    app.commands().perform("sendFeedback");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("mailto"));
    // In a mailto link the path is the recipient, so this compares the address alone, without any
    // subject or text that follows as a query.
    EXPECT_EQ(opened[0].path(), FeedbackMail::feedbackAddress());

    // The desktop refusing the link shows the alert.
    accept = false;
    app.commands().perform("sendFeedback");
    EXPECT_EQ(dialogs.alerts.size(), 1);
}

}  // namespace
