/*
 * Shows the groups page in a real window and checks what reaches the screen: which of table and
 * grid is visible, the size of the cover tiles, the summary and the text for no results. The view
 * is resized or switched to another kind, and size changes are awaited because layout runs through
 * the event loop.
 */
#include "../library/SongListFixture.h"

#include "views/browser/CoverGridView.h"
#include "views/browser/LibraryGroupsView.h"
#include "views/browser/LibraryGroupsViewController.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>

using namespace sondrel;
using namespace sondrel::test;

using GroupsView = SongListTest;

TEST_F(GroupsView, CoversFollowTheGridWidthAndKindsSwapTableAndGrid)
{
    library().setTracks({songTrack("Alfa", "Ana", "Uno"), songTrack("Beta", "Beto", "Dos")});
    LibraryGroupsView view;
    QStringList summaries;
    view.onSummaryChange = [&](const QString& text) { summaries << text; };
    view.setKind(GroupsPage::Kind::covers);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.grid()->isVisible(); }));
    EXPECT_FALSE(view.table()->isVisible());
    EXPECT_DOUBLE_EQ(view.grid()->visibleWidth(), 900);
    EXPECT_EQ(view.coverItemSize(), QSize(204, 256));
    EXPECT_EQ(view.grid()->model()->rowCount(), 2);
    EXPECT_EQ(view.summary(), "2 álbumes");

    view.resize(250, 700);
    // Two columns of 124 are the narrowest layout, so the tiles remain this size although the
    // window offers only 250.
    ASSERT_TRUE(waitUntil([&] { return view.coverItemSize() == QSize(124, 176); }));

    view.setKind(GroupsPage::Kind::genres);
    EXPECT_TRUE(view.table()->isVisible());
    EXPECT_FALSE(view.grid()->isVisible());
    // Both songs fall into the same genre group, so the summary counts one genre for two songs.
    EXPECT_EQ(view.summary(), "1 género");
    ASSERT_FALSE(summaries.isEmpty());
    EXPECT_EQ(summaries.last(), "1 género");

    view.setFilterText("nada");
    EXPECT_TRUE(view.emptyLabel()->isVisible());
    EXPECT_EQ(view.emptyLabel()->text(), "Sin resultados.");
}

TEST_F(GroupsView, AClickOpensTheGroup)
{
    library().setTracks({songTrack("Alfa", "Ana", "Uno")});
    LibraryGroupsView view;
    std::optional<std::pair<LibrarySource, QString>> opened;
    view.onOpen = [&](const LibrarySource& source, const QString& title) { opened = {source, title}; };
    view.setKind(GroupsPage::Kind::albums);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.table()->isVisible(); }));
    // The signal is sent directly, so the test does not depend on where the row is painted.
    Q_EMIT view.table()->clicked(view.table()->model()->index(0, 0));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->first, LibrarySource::album("Uno"));
    EXPECT_EQ(opened->second, "Uno");
}
