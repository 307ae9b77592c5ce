/*
 * Tests the browser's widget on top of its controller: the label for an empty list, the data and
 * flags of the table's model, and the way from a click to onOpen.
 */
#include "../library/SongListFixture.h"

#include "views/browser/CollectionBrowserView.h"
#include "views/browser/CollectionBrowserViewController.h"
#include "views/browser/CollectionTableView.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace sondrel;
using namespace sondrel::test;

using BrowserView = SongListTest;

TEST_F(BrowserView, RowsEmptyTextAndOpening)
{
    LibraryManager::shared().setSmartPlaylists({});
    CollectionBrowserView view;
    view.resize(700, 500);
    view.setMode(CollectionMode::smart);
    view.reload();
    // A child widget counts as visible only once its window is shown, so the label checks need
    // this first.
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isVisible(); }));
    EXPECT_TRUE(view.emptyLabel()->isVisible());
    EXPECT_EQ(view.emptyLabel()->text(), "Todavía no hay listas inteligentes.");

    const Playlist plain = songPlaylist("Viaje", {});
    library().setPlaylists({plain});
    view.setMode(CollectionMode::playlists);
    view.reload();
    EXPECT_FALSE(view.emptyLabel()->isVisible());
    ASSERT_EQ(view.table()->model()->rowCount(), 1);
    // Screen readers get the name and the song count in one text.
    EXPECT_EQ(view.table()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), "Viaje, 0");
    EXPECT_TRUE(view.table()->model()->flags(view.table()->model()->index(0, 0)).testFlag(Qt::ItemIsDragEnabled));

    std::optional<LibrarySource> opened;
    view.onOpen = [&](const LibrarySource& source, const QString&) { opened = source; };
    // Emitting the signal directly spares the test a mouse event and the position of the row on
    // screen.
    Q_EMIT view.table()->clicked(view.table()->model()->index(0, 0));
    EXPECT_EQ(opened, LibrarySource::playlist(plain.id));
}
