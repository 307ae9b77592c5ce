/*
 * Exercises the sheet that adds library tracks to a playlist, from opening to closing. Clicks go
 * in by row index, and the results are read from the counter label and the row model's roles. The
 * sheet also follows edits made directly in the store, but only after events have been processed,
 * hence the waits.
 */
#include "views/rail/PlaylistTrackPickerViewController.h"

#include "library/LibraryFixture.h"
#include "support/QtPrinters.h"
#include "views/rail/PickerTrackCellDelegate.h"
#include "views/rail/PickerTrackListModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>

#include <gtest/gtest.h>

using namespace sondrel;

namespace {
class TrackPickerSheet : public test::LibraryTest {};
}  // namespace

TEST_F(TrackPickerSheet, SearchClicksAndChangesFromElsewhere)
{
    store().setTracks({makeTrack(QStringLiteral("Uno"), QStringLiteral("Soda")), makeTrack(QStringLiteral("Dos")),
                       makeTrack(QStringLiteral("Tres"))});
    Playlist playlist;
    playlist.id = QUuid::createUuid();
    playlist.name = QStringLiteral("Viaje");
    store().setPlaylists({playlist});

    QWidget presenter;
    presenter.show();
    auto* sheet = PlaylistTrackPickerViewController::present(playlist.id, &presenter);
    ASSERT_TRUE(sheet);
    // A presenter holds one picker at a time: a second call returns null while the first is open.
    EXPECT_FALSE(PlaylistTrackPickerViewController::present(playlist.id, &presenter));
    EXPECT_EQ(sheet->size(), QSize(480, 560));
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("0 canciones en la lista"));
    EXPECT_EQ(sheet->rows()->rowCount(), 3);
    EXPECT_FALSE(PickerTrackCellDelegate::isAlternate(0));
    EXPECT_TRUE(PickerTrackCellDelegate::isAlternate(1));

    sheet->rowClicked(1);
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("1 canción en la lista"));
    EXPECT_TRUE(sheet->rows()->index(1).data(PickerTrackListModel::memberRole).toBool());
    EXPECT_EQ(sheet->rows()->index(1).data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("En la lista"));
    sheet->rowClicked(7);  // outside the rows
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("1 canción en la lista"));

    sheet->searchField()->setText(QStringLiteral("soda"));
    EXPECT_EQ(sheet->rows()->rowCount(), 1);
    // The index counts within the narrowed list. Its single row, matched by artist and regardless
    // of case, is a track not added before, so the counter goes from 1 to 2.
    sheet->rowClicked(0);
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("2 canciones en la lista"));

    // Another window empties the playlist: marks and counter follow.
    store().modifyPlaylists([](QList<Playlist>& lists) { lists[0].trackIDs.clear(); });
    EXPECT_TRUE(test::waitUntil([&] { return sheet->countLabel()->text() == QStringLiteral("0 canciones en la lista"); }));
    // The search is still active, so row 0 is the track just added and its mark must be gone.
    EXPECT_FALSE(sheet->rows()->index(0).data(PickerTrackListModel::memberRole).toBool());
    QPointer<PlaylistTrackPickerViewController> guard(sheet);
    sheet->doneTapped();
    EXPECT_TRUE(test::waitUntil([&] { return !guard; }));
}
