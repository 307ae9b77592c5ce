/*
 * Drives the list through real widgets: a page builds the view, key and drag events are sent to
 * its table, and the results are read from the controller, the model and the painted pixels. The
 * tests fill the library first, then create the page, show its widget and wait for rows, since
 * showing is what makes a list build them. They delete the widgets themselves while the page is
 * still alive. The last two tests check the row delegate's static helpers and need no library.
 */
#include "SongListFixture.h"

#include "library/AudioPanelFilter.h"
#include "support/ScriptedDialogs.h"
#include "views/library/TrackListPage.h"
#include "views/library/TrackListView.h"
#include "views/library/TrackListViewController.h"
#include "settings/Fonts.h"
#include "views/library/TrackRowDelegate.h"
#include "views/library/TrackTableView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class SongListView : public SongListTest {};

// Goes straight to the widget and returns once the event is handled, so results can be checked on
// the next line.
void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &event);
}

TEST_F(SongListView, ShowsTheLibraryInAListViewAndPlaysFromKeys)
{
    Track first = songTrack(QStringLiteral("Primera"), QStringLiteral("Ana"));
    first.rating = 3;
    Track second = songTrack(QStringLiteral("Segunda"), QStringLiteral("Beto"));
    library().setTracks({first, second});

    TrackListPage page;
    TrackListViewController& list = *page.controller();
    QList<int> played;
    list.services().playFromList = [&](const Track&, const QList<Track>&, qint64 row, const QString&) {
        played << int(row);
    };
    QString summary;
    page.onSummaryChange = [&](const QString& text) { summary = text; };
    QWidget* widget = page.widget();
    widget->resize(700, 500);
    widget->show();
    // Unchecked cast: it holds only as long as the page builds a TrackListView as its widget.
    auto* view = static_cast<TrackListView*>(widget);
    TrackTableView* table = view->table();
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 2; }));
    EXPECT_EQ(TrackListViewController::active(), &list);
    EXPECT_EQ(table->visualRect(table->model()->index(1, 0)).height(), TrackRowDelegate::kRowHeight);
    EXPECT_FALSE(view->emptyLabel()->isVisible());
    EXPECT_FALSE(view->playlistBar()->isVisible());
    // Brings the summary up to date now instead of waiting for a delivery.
    page.reload();
    EXPECT_EQ(summary, QStringLiteral("2 canciones · 6 min"));

    const QImage shot = widget->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // A pixel in the corner, outside any text or artwork, serves as the background colour.
    const QColor background = shot.pixelColor(2, 2);
    // Counts pixels that differ from the background in a 300 by 84 area right of the artwork. The
    // threshold of 200 out of 25200 asks only that text was drawn, not which font or shape it has.
    int inked = 0;
    for (int y = 0; y < 84; ++y)
        for (int x = 100; x < 400; ++x)
            inked += shot.pixelColor(x, y) != background;
    EXPECT_GT(inked, 200);  // the first row's title and artist are drawn
    // A row cut short still tells its whole title and artist.
    EXPECT_EQ(table->model()->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Primera\nAna"));

    table->setFocus();
    list.selectRows({1});
    press(table, Qt::Key_Return);
    press(table, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(played, (QList<int>{1, 1}));
    press(table, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(played.size(), 2);

    ScriptedDialogs dialogs;
    ScopedDialogs scoped(dialogs);
    // Answer 0 picks the first button, which deletes.
    dialogs.alertAnswers.enqueue(0);
    press(table, Qt::Key_Delete);
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("¿Eliminar “Segunda” de la biblioteca?"));
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 1; }));

    // Hidden, the list waits for the next showing to rebuild.
    widget->hide();
    const int rebuilds = list.rebuildCount();
    library().recordPlay(first.id);
    processEventsFor(300);
    EXPECT_EQ(list.rebuildCount(), rebuilds);
    widget->show();
    // No events are processed between show() and this check, so the rebuild must happen during the
    // showing itself.
    EXPECT_EQ(list.rebuildCount(), rebuilds + 1);
    delete widget;
}

// A list off screen (the browser's, a playlist's) builds its rows when it comes on screen, not at every
// change of the library. A list on screen, whose wait after a change is as long and began after the hidden
// one's, tells when the hidden one would have been built.
TEST_F(SongListView, AListOffScreenBuildsItsRowsOnlyOnScreen)
{
    const Track first = songTrack(QStringLiteral("Primera"), QStringLiteral("Ana"));
    const Track second = songTrack(QStringLiteral("Segunda"), QStringLiteral("Beto"));
    const Track third = songTrack(QStringLiteral("Tercera"), QStringLiteral("Carla"));
    library().setTracks({first});
    TrackListPage hidden;
    TrackListPage shown;
    shown.widget()->show();
    // Asks the model directly. Calling displayed() would bring a hidden list up to date and spoil
    // what is being tested.
    const auto rows = [](TrackListPage& page) { return page.controller()->model()->rowCount(); };
    ASSERT_TRUE(waitUntil([&] { return rows(shown) == 1; }));
    // This page's widget has not been asked for yet, and its controller has built nothing so far.
    EXPECT_EQ(hidden.controller()->rebuildCount(), 0);

    library().setTracks({first, second});
    ASSERT_TRUE(waitUntil([&] { return rows(shown) == 2; }));
    EXPECT_EQ(hidden.controller()->rebuildCount(), 0);
    hidden.widget()->show();
    // Two rows after a single build: the change made while off screen was caught up in one go,
    // without waiting.
    EXPECT_EQ(rows(hidden), 2);
    EXPECT_EQ(hidden.controller()->rebuildCount(), 1);

    hidden.widget()->hide();
    library().setTracks({first, second, third});
    ASSERT_TRUE(waitUntil([&] { return rows(shown) == 3; }));
    EXPECT_EQ(hidden.controller()->rebuildCount(), 1);
    hidden.widget()->show();
    EXPECT_EQ(rows(hidden), 3);
    delete hidden.widget();
    delete shown.widget();
}

TEST_F(SongListView, EmptyPlaylistShowsItsMessageAndBarAndRefusesTextDrops)
{
    Playlist playlist = songPlaylist(QStringLiteral("Vacía"), {});
    library().setPlaylists({playlist});
    TrackListPage page;
    // The source is set before the widget is created, so the view comes up with the playlist's
    // bar.
    page.setSource(LibrarySource::playlist(playlist.id));
    page.reload();
    QWidget* widget = page.widget();
    widget->resize(600, 400);
    widget->show();
    auto* view = static_cast<TrackListView*>(widget);
    ASSERT_TRUE(waitUntil([&] { return view->emptyLabel()->isVisible(); }));
    EXPECT_EQ(view->emptyLabel()->text(),
              QStringLiteral("Esta lista está vacía.\nAgregá canciones con el botón de abajo o arrastrá archivos acá."));
    EXPECT_TRUE(view->playlistBar()->isVisible());
    EXPECT_EQ(view->playlistBar()->height(), 42);

    QMimeData text;
    text.setText(QStringLiteral("hola"));
    // The event only points to the mime data, which must outlive it. It goes to the viewport
    // because that is where a scroll area receives its drags.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(view->table()->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(tempPath("x.mp3"))});
    QDragEnterEvent enterFiles(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(view->table()->viewport(), &enterFiles);
    EXPECT_TRUE(enterFiles.isAccepted());

    // The bar's import panel offers audio files as "Agregar música…" does.
    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    // An empty answer means that no file was chosen: the panel is recorded, and nothing is
    // imported.
    dialogs.openAnswers << QStringList{};
    QToolButton* import = nullptr;
    // The button is found by its accessible name, so a change to that text has to be made here
    // too.
    for (QToolButton* button : view->playlistBar()->findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("Importar archivos a esta lista…"))
            import = button;
    // Stops the test here, as the click below would otherwise go through a null pointer.
    ASSERT_NE(import, nullptr);
    import->click();
    ASSERT_EQ(dialogs.openPanels.size(), 1);
    EXPECT_EQ(dialogs.openPanels[0].title, QStringLiteral("Agregar música"));
    EXPECT_EQ(dialogs.openPanels[0].nameFilters, audioFilePanelFilters());
    ASSERT_EQ(dialogs.openPanels[0].nameFilters.size(), 1);
    EXPECT_TRUE(dialogs.openPanels[0].nameFilters[0].startsWith(QStringLiteral("Audio (*.mp3 *.m4a")));
    delete widget;
}

// No rating, zero and negative values give no text at all, not five hollow stars. Others are
// filled up to five, so 3 gives three full and two hollow, and 7 is capped at five full.
TEST(TrackRowDelegate, StarsText)
{
    EXPECT_EQ(TrackRowDelegate::starsText(std::nullopt), QString());
    EXPECT_EQ(TrackRowDelegate::starsText(0), QString());
    EXPECT_EQ(TrackRowDelegate::starsText(-2), QString());
    EXPECT_EQ(TrackRowDelegate::starsText(3), QStringLiteral("★★★☆☆"));
    EXPECT_EQ(TrackRowDelegate::starsText(7), QStringLiteral("★★★★★"));
}

TEST(TrackRowDelegate, ArtworkIsScaledToFitItsFrameAndDurationsUseFigures)
{
    const QRect frame(18, 10, 64, 64);
    // The image keeps its proportions and is centred in the frame. For 200 by 100 the scale is 64
    // / 200, giving 64 by 32, and the top moves to 10 + (64 - 32) / 2 = 26. An image of size zero
    // has no proportions to keep and gets the whole frame.
    const struct {
        QSize image;
        QRect expected;
    } cases[] = {
        {{160, 160}, frame},
        {{200, 100}, {18, 26, 64, 32}},
        {{100, 200}, {34, 10, 32, 64}},
        {{16, 8}, {18, 26, 64, 32}},  // small images scale up
        {{0, 0}, frame},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackRowDelegate::artworkTarget(c.image, frame), c.expected) << c.image.width() << "x" << c.image.height();

    const QFont duration = TrackRowDelegate::durationFont();
    EXPECT_EQ(duration.pixelSize(), 13);
    // QFontInfo gives the family really in use, so the check holds even where the requested font
    // is replaced by another.
    EXPECT_EQ(QFontInfo(duration).family(), QFontInfo(monospacedDigitFont(13)).family());
}

}  // namespace
