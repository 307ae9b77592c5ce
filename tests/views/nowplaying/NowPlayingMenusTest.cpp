/*
 * Checks the sleep timer menu and the add-to-playlist menu as lists of MenuSpec, with no popup
 * shown. Each test builds a menu from the current state, performs one of its items and reads the
 * effect on the timer or the library. The menu is built again where changed state should show in
 * it.
 */
#include "NowPlayingFixture.h"

#include "shell/NowPlayingMenus.h"

#include "platform/AppPaths.h"

#include <QFile>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// Gives an empty array when the file cannot be opened, so a caller that must tell missing from
// empty has to check for existence itself.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class NowPlayingMenusTest : public NowPlayingTest {
protected:
    static SleepTimer& timer() { return SleepTimer::shared(); }
    // The fixed modification date lets a test see whether an action touched the playlist: any
    // rewrite of the date shows up against 700000000.
    static Playlist playlist(const QString& name, const QList<QUuid>& ids)
    {
        Playlist p;
        p.id = QUuid::createUuid();
        p.name = name;
        p.trackIDs = ids;
        p.dateModified = Date{700000000};
        return p;
    }
};

const QStringList durations{"15 minutos", "30 minutos", "45 minutos", "60 minutos", "90 minutos",
                            "Al final de la canción"};

TEST_F(NowPlayingMenusTest, SleepMenuTextsInEachStateAndWhatTheItemsDo)
{
    Date now{800000000.0};
    // The clock reads now by reference, so assigning to the variable moves time forward without
    // waiting.
    Clock::setForTesting([&now] { return now; });

    QList<MenuSpec> menu = NowPlayingMenus::sleepMenu(timer());
    EXPECT_EQ(MenuSpec::outline(menu), durations);
    for (const MenuSpec& item : menu) {
        EXPECT_TRUE(item.enabled);
        // Tests that the optional is unset. An item holding an explicit false would count as set
        // and fail here.
        EXPECT_FALSE(item.checked);
    }
    EXPECT_EQ(menu[1].tag, 30);

    // "30 minutos", 17:55 later: 12:05 left.
    ASSERT_TRUE(NowPlayingMenus::performSleep(menu[1]));
    EXPECT_TRUE(timer().isActive());
    EXPECT_EQ(timer().totalSeconds(), 1800);
    // 17:55 is 1075 s; 1800 - 1075 leaves 725 s, shown as 12:05. The tick is made by hand.
    now = now + (17 * 60 + 55);
    timer().tick();
    menu = NowPlayingMenus::sleepMenu(timer());
    EXPECT_EQ(MenuSpec::outline(menu), QStringList({"Se apaga en 12:05", "Cancelar temporizador", "-"}) + durations);
    EXPECT_FALSE(menu[0].enabled);

    // "Al final de la canción" while counting switches to end-of-song mode.
    ASSERT_TRUE(NowPlayingMenus::performSleep(menu.last()));
    EXPECT_TRUE(timer().isEndOfSongMode());
    EXPECT_EQ(timer().totalSeconds(), 0);
    menu = NowPlayingMenus::sleepMenu(timer());
    EXPECT_EQ(menu[0].title, QStringLiteral("Se apaga en Al final de la canción"));

    ASSERT_TRUE(NowPlayingMenus::performSleep(menu[1]));  // "Cancelar temporizador"
    EXPECT_FALSE(timer().isActive());
    EXPECT_EQ(MenuSpec::outline(NowPlayingMenus::sleepMenu(timer())), durations);
    // An item with a foreign command is refused with false, which lets a caller try another
    // handler.
    EXPECT_FALSE(NowPlayingMenus::performSleep(MenuSpec::item(QStringLiteral("x"), QStringLiteral("other"))));
}

TEST_F(NowPlayingMenusTest, PlaylistMenuListsPlaylistsAndChecksThoseHoldingTheTrack)
{
    const Track track = addShortTrack(QStringLiteral("Uno"), 100);
    LibraryManager& library = LibraryManager::shared();

    QList<MenuSpec> menu = NowPlayingMenus::playlistMenu(library.playlists(), track);
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu[0].title, QStringLiteral("No hay listas todavía"));
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_TRUE(menu[0].command.isEmpty());

    library.setPlaylists({playlist(QStringLiteral("Viaje"), {}), playlist(QStringLiteral("Noche"), {track.id}),
                          playlist(QStringLiteral("Lluvia"), {})});
    menu = NowPlayingMenus::playlistMenu(library.playlists(), track);
    EXPECT_EQ(MenuSpec::outline(menu), (QStringList{"Viaje", "Noche", "Lluvia"}));
    EXPECT_EQ(menu[0].checked, std::nullopt);
    EXPECT_EQ(menu[1].checked, std::optional<bool>(true));
    EXPECT_EQ(menu[2].checked, std::nullopt);

    // Choosing "Viaje" adds the track.
    NowPlayingMenus::performAddToPlaylist(menu[0], track);
    EXPECT_EQ(library.playlists()[0].trackIDs, QList<QUuid>{track.id});
    EXPECT_NE(library.playlists()[0].dateModified, Date{700000000});

    // Choosing "Noche", which holds it already, changes nothing: no date, no save.
    int changes = 0;
    // The library outlives this test, so the connection is tied to context. Declared after
    // changes, context is destroyed first and the lambda never runs on a dead counter.
    QObject context;
    QObject::connect(&library, &LibraryManager::playlistsChanged, &context, [&changes] { ++changes; });
    const QString playlistsFile = appSupportFolder() + QStringLiteral("/playlists.json");
    // Adding to "Viaje" above may still be saving. Without this wait that write could land after
    // the snapshot and look like a change made by "Noche".
    library.waitForSaves();
    const QByteArray before = QFile::exists(playlistsFile) ? readAll(playlistsFile) : QByteArray();
    NowPlayingMenus::performAddToPlaylist(menu[1], track);
    library.waitForSaves();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(library.playlists()[1].dateModified, Date{700000000});
    EXPECT_EQ(library.playlists()[1].trackIDs, QList<QUuid>{track.id});
    EXPECT_EQ(QFile::exists(playlistsFile) ? readAll(playlistsFile) : QByteArray(), before);

    // No track, or an item without a playlist identifier: nothing.
    NowPlayingMenus::performAddToPlaylist(menu[2], std::nullopt);
    // menu was built before the add but still works, since an item names its playlist by the
    // identifier in value; this copy spoils that identifier.
    MenuSpec broken = menu[2];
    broken.value = QStringLiteral("no-es-un-id");
    NowPlayingMenus::performAddToPlaylist(broken, track);
    EXPECT_TRUE(library.playlists()[2].trackIDs.isEmpty());
    EXPECT_EQ(changes, 0);
}

}  // namespace
