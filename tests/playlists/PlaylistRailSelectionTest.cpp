/*
 * Checks which list is selected in each mode and what is remembered in UserDefaults. reconcile
 * receives the lists that exist now and settles the selection: the remembered choice if it is
 * among them, otherwise the first list, or none when there are no lists. Only select stores a
 * choice, under a key of its own for each mode.
 */
#include "playlists/PlaylistRailSelection.h"

#include "platform/Json.h"
#include "platform/UserDefaults.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace sondrel;
using Mode = PlaylistRailSelection::Mode;

namespace {

// Each source gets a random ID, so two of them are never equal by accident.
class RailSelection : public test::IsolatedTest {
protected:
    static LibrarySource list() { return LibrarySource::playlist(QUuid::createUuid()); }
    static LibrarySource smart() { return LibrarySource::smart(QUuid::createUuid()); }
};

}  // namespace

TEST_F(RailSelection, AClickIsRememberedAcrossRestartsPerMode)
{
    const LibrarySource a = list(), b = list(), s = smart(), t = smart();
    {
        PlaylistRailSelection selection;
        selection.reconcile(Mode::playlists, {a, b});
        EXPECT_EQ(selection.selected(), a);  // nothing stored: the first list
        EXPECT_FALSE(UserDefaults::standard().contains(PlaylistRailSelection::playlistKey));  // reloads never store
        // The return value tells whether the selection changed.
        EXPECT_TRUE(selection.select(Mode::playlists, b));
        EXPECT_FALSE(selection.select(Mode::playlists, b));  // already chosen
        selection.reconcile(Mode::smart, {s, t});
        EXPECT_EQ(selection.selected(), s);
        selection.select(Mode::smart, t);
        selection.reconcile(Mode::playlists, {a, b});
        EXPECT_EQ(selection.selected(), b);  // back to this run's choice
    }
    // The choice must be written out before the reload, which stands for a restart.
    UserDefaults::standard().synchronize();
    UserDefaults::reloadForTesting();
    EXPECT_EQ(UserDefaults::standard().stringValue(PlaylistRailSelection::playlistKey), json::uuidString(b.id));
    PlaylistRailSelection restarted;
    restarted.reconcile(Mode::playlists, {a, b});
    EXPECT_EQ(restarted.selected(), b);
    restarted.reconcile(Mode::smart, {s, t});
    EXPECT_EQ(restarted.selected(), t);
}

TEST_F(RailSelection, VanishedAndForeignChoicesFallToTheFirstList)
{
    const LibrarySource a = list(), b = list(), s = smart();
    UserDefaults::standard().set(PlaylistRailSelection::smartKey, json::uuidString(a.id));  // the other mode's key
    UserDefaults::standard().set(PlaylistRailSelection::playlistKey, QStringLiteral("not a uuid"));
    EXPECT_EQ(PlaylistRailSelection::savedSelection(Mode::playlists), std::nullopt);
    // Reading checks only that the text is a UUID; the mode supplies the kind. Whether the list
    // exists is left to reconcile.
    EXPECT_EQ(PlaylistRailSelection::savedSelection(Mode::smart), LibrarySource::smart(a.id));

    PlaylistRailSelection selection;
    selection.reconcile(Mode::smart, {s});
    EXPECT_EQ(selection.selected(), s);
    selection.reconcile(Mode::playlists, {a, b});
    EXPECT_EQ(selection.selected(), a);
    selection.select(Mode::playlists, b);
    selection.reconcile(Mode::playlists, {a});  // b deleted
    EXPECT_EQ(selection.selected(), a);
    // Falling back to the first list leaves the stored choice untouched.
    EXPECT_EQ(UserDefaults::standard().stringValue(PlaylistRailSelection::playlistKey), json::uuidString(b.id));
    selection.reconcile(Mode::playlists, {});
    EXPECT_EQ(selection.selected(), std::nullopt);
}
