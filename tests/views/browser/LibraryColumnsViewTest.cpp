/*
 * Drives the library browser through its real widgets and compares what they show with the
 * controller's choice. The interaction test fills the library, builds the view, then changes a
 * table's selection or the filter text and reads back rows, selection and songs. Choices pass
 * between tables and controller, so both sides are checked after a change. Width sharing is tested
 * once as plain arithmetic and once in a shown window.
 */
#include "../library/SongListFixture.h"

#include "views/browser/LibraryColumnsView.h"
#include "views/browser/LibraryColumnsViewController.h"
#include "views/library/TrackListPage.h"
#include "views/library/TrackListViewController.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QListView>

using namespace sondrel;
using namespace sondrel::test;

using ColumnsView = SongListTest;

namespace {
// Gives -1 for no selection and for several rows alike, so a match with a row number also proves
// that just one row is selected.
int selectedRow(QListView* table)
{
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}
}  // namespace

TEST_F(ColumnsView, TablesFollowTheChoiceAndKeepOneRowSelected)
{
    library().setTracks({songTrack("a", "Ana", "Uno"), songTrack("b", "Beto", "Dos"), songTrack("c", "Beto", "Tres")});
    LibraryColumnsView view;
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isVisible(); }));
    // One row for the "all" entry plus Ana and Beto; Beto's two songs share a row, which puts him
    // at index 2.
    EXPECT_EQ(view.artistTable()->model()->rowCount(), 3);
    EXPECT_EQ(selectedRow(view.artistTable()), 0);
    EXPECT_EQ(selectedRow(view.albumTable()), 0);

    // The user picks "Beto": its albums are listed, the "all" album row selected.
    view.artistTable()->selectionModel()->select(view.artistTable()->model()->index(2, 0),
                                                 QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(view.controller()->selectedArtist(), QStringLiteral("Beto"));
    EXPECT_EQ(view.artistTable()->model()->index(2, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Beto"));
    EXPECT_EQ(view.albumTable()->model()->rowCount(), 3);
    EXPECT_EQ(selectedRow(view.albumTable()), 0);
    EXPECT_EQ(view.trackList()->controller()->displayed().size(), 2);

    // Clearing the selection is not allowed: the chosen row comes back.
    view.artistTable()->selectionModel()->clearSelection();
    EXPECT_EQ(selectedRow(view.artistTable()), 2);
    EXPECT_EQ(view.controller()->selectedArtist(), QStringLiteral("Beto"));

    // A rebuild reselects without feeding back into the choice.
    view.controller()->reload();
    EXPECT_EQ(selectedRow(view.artistTable()), 2);
    EXPECT_EQ(view.songList(), view.trackList());
    // Only Ana's song matches "uno", so Beto drops out of the list and the choice falls back to
    // the "all" row, read as nullopt.
    view.setFilterText("uno");
    EXPECT_EQ(view.controller()->selectedArtist(), std::nullopt);
    EXPECT_EQ(selectedRow(view.artistTable()), 0);
}

// The two lists narrow together so that the song list keeps room for its titles.
TEST(ColumnsViewWidths, ListsGiveWayToTheSongList)
{
    const std::pair<int, int> wide{210, 230};
    EXPECT_EQ(LibraryColumnsView::listWidths(1000), wide);
    EXPECT_EQ(LibraryColumnsView::listWidths(802), wide);
    // Here the lists take 152 + 167 = 319 and leave 363, close to the 362 left at 802; at 400 they
    // stop at 140 and 150.
    EXPECT_EQ(LibraryColumnsView::listWidths(682), (std::pair<int, int>{152, 167}));  // the default window
    EXPECT_EQ(LibraryColumnsView::listWidths(400), (std::pair<int, int>{140, 150}));
}

TEST_F(ColumnsView, AtTheDefaultWindowSizeTheSongListKeepsRoomForTitles)
{
    library().setTracks({songTrack("Una canción con un título largo", "Ana", "Uno")});
    LibraryColumnsView view;
    view.resize(682, 600);
    view.show();
    EXPECT_TRUE(waitUntil([&] { return view.isVisible() && view.trackList()->widget()->width() >= 360; }))
        << view.trackList()->widget()->width();
    EXPECT_EQ(view.artistTable()->width(), 152);
}
