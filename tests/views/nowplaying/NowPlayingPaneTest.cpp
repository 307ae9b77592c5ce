/*
 * Drives a real NowPlayingPane against the real engine: tests click its buttons or send it mouse
 * events, then read its labels, symbols and notices. Changes that come from the engine arrive
 * through the event loop, so they are polled with waitUntil(), while settings are written to the
 * store and delivered by posting the theme notification. The player progress, the library and the
 * artwork cache are shared objects, and some tests change them directly to force a given moment.
 */
#include "NowPlayingFixture.h"

#include "app/MainWindowController.h"
#include "platform/NotificationCenter.h"
#include "shell/ViewHelpers.h"
#include "shell/widgets/CircleButton.h"
#include "views/nowplaying/HoldLabel.h"
#include "views/nowplaying/NowPlayingPane.h"
#include "views/nowplaying/QueuePopover.h"
#include "views/nowplaying/SymbolButton.h"

#include "artwork/ArtworkCache.h"
#include "shell/widgets/ProgressBarControl.h"
#include "views/nowplaying/ArtworkView.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QSemaphore>

#include <atomic>
#include <cmath>
#include <QMouseEvent>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class NowPlayingPaneTest : public NowPlayingTest {
protected:
    // Finds a button by its accessible name, hidden ones included, since findChildren() ignores
    // visibility. Returns null when the name is absent, and most callers use the result unchecked,
    // so a renamed button stops the test there.
    static SymbolButton* button(NowPlayingPane& pane, const QString& name)
    {
        for (SymbolButton* b : pane.findChildren<SymbolButton*>())
            if (b->accessibleName() == name)
                return b;
        return nullptr;
    }
    // Depends on the order in which the pane's labels were created: 0 is the title, 1 the artist.
    // An index out of range gives null.
    static HoldLabel* label(NowPlayingPane& pane, int index) { return pane.findChildren<HoldLabel*>().value(index); }
    // Sends the event straight to the widget at its centre. The held buttons are those after the
    // event, as Qt reports them: left on a press, none on a release.
    static void press(QWidget* widget, QEvent::Type type)
    {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
};

TEST_F(NowPlayingPaneTest, EmptyThenPlayingThenPausedFollowsThePlayer)
{
    NowPlayingPane pane;
    pane.resize(420, 860);
    pane.show();
    HoldLabel* title = label(pane, 0);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Sin reproducción"));
    EXPECT_FALSE(button(pane, QStringLiteral("1 estrellas"))->isEnabled());
    EXPECT_FALSE(button(pane, QStringLiteral("Agregar a lista"))->isEnabled());
    EXPECT_FALSE(button(pane, QStringLiteral("Información"))->isEnabled());
    // Next stays enabled with nothing playing, unlike the stars, playlist and information buttons,
    // which need a track to act on.
    EXPECT_TRUE(button(pane, QStringLiteral("Siguiente"))->isEnabled());
    auto* play = pane.findChild<CircleButton*>();
    EXPECT_EQ(play->property("symbol").toString(), QStringLiteral("play.fill"));
    // The first style pass puts the scrub bar below the transport row (the default setting).
    EXPECT_TRUE(pane.progressIsBelow());

    Track track = addShortTrack(QStringLiteral("Persiana americana"), 100, QStringLiteral("Soda Stereo"));
    engine().playFromList(track, {track}, 0, std::nullopt);
    ASSERT_TRUE(waitForPlaying());
    EXPECT_EQ(title->text(), displayTitle(track, &store()));
    EXPECT_EQ(label(pane, 1)->text(), QStringLiteral("Soda Stereo"));
    EXPECT_TRUE(button(pane, QStringLiteral("3 estrellas"))->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return play->property("symbol").toString() == QStringLiteral("pause.fill"); }));
    EXPECT_EQ(play->toolTip(), QStringLiteral("Pausar"));

    // Star 3 rates it; clicking star 3 again clears the rating.
    button(pane, QStringLiteral("3 estrellas"))->click();
    // Waits for the rating to come back through the pane's own current track, not just for the
    // click. The star symbols below are drawn from that value: with 3, star 3 is filled and star 4
    // hollow.
    ASSERT_TRUE(waitUntil([&] { return pane.currentTrack() && pane.currentTrack()->rating == 3; }));
    EXPECT_EQ(button(pane, QStringLiteral("3 estrellas"))->property("symbol").toString(), QStringLiteral("star.fill"));
    EXPECT_EQ(button(pane, QStringLiteral("4 estrellas"))->property("symbol").toString(), QStringLiteral("star"));
    button(pane, QStringLiteral("3 estrellas"))->click();
    ASSERT_TRUE(waitUntil([&] { return pane.currentTrack() && !pane.currentTrack()->rating; }));

    engine().pause();
    ASSERT_TRUE(waitUntil([&] { return play->property("symbol").toString() == QStringLiteral("play.fill"); }));
    // The tooltip names what a click will do, so it reads the opposite of the current state.
    EXPECT_EQ(play->toolTip(), QStringLiteral("Reproducir"));
}

// One pane shows two kinds of notice in turn: the second replaces the first if that is still up.
// Queuing two tracks gives the same text as queuing one, with no count in it.
TEST_F(NowPlayingPaneTest, UnavailableFileAndQueuedTracksShowANotice)
{
    NowPlayingPane pane;
    pane.resize(420, 860);
    pane.show();
    const Track missing = addMissingTrack(QStringLiteral("Perdida"));
    engine().playFromList(missing, {missing}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !pane.noticeText().isEmpty(); }));
    EXPECT_EQ(pane.noticeText(),
              QStringLiteral("No se encontró el archivo de \"Perdida\". Puede haber sido movido o eliminado."));
    // Nothing plays: the pane still reads "Sin reproducción".
    EXPECT_EQ(label(pane, 0)->text(), QStringLiteral("Sin reproducción"));

    const Track a = addShortTrack(QStringLiteral("A"), 100);
    const Track b = addShortTrack(QStringLiteral("B"), 100);
    engine().addToQueue({a, b});
    ASSERT_TRUE(waitUntil([&] { return pane.noticeText() == QStringLiteral("Agregado a Siguientes"); }));
    ASSERT_TRUE(waitUntil([&] { return pane.noticeText().isEmpty(); }, 8000));
}

// The middle one of three tracks cannot be decoded. The pane must report it and still follow the
// engine on to the third, so the notice and the playing title belong to different tracks for a
// while.
TEST_F(NowPlayingPaneTest, AnEntryThatDoesNotPlayIsToldWhileTheQueueGoesOnAndThePaneFollowsThePlayer)
{
    NowPlayingPane pane;
    pane.resize(420, 860);
    pane.show();
    auto* play = pane.findChild<CircleButton*>();
    const Track good = addShortTrack(QStringLiteral("Buena"), 20);
    Track broken = addShortTrack(QStringLiteral("Rota"), 120);
    const Track after = addShortTrack(QStringLiteral("Después"), 20);
    // The file exists but is overwritten, which leads to the "damaged or not audio" message; a
    // deleted file would lead to the "not found" one.
    QFile file(urlOf(broken).toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(8192, '\x33'));  // no audio of any format
    // Closing flushes the bytes to disk before the engine opens the same path.
    file.close();
    engine().playFromList(good, {good, broken, after}, 0, std::nullopt);
    ASSERT_TRUE(waitForPlaying());

    button(pane, QStringLiteral("Siguiente"))->click();
    const QString message = QStringLiteral("No se pudo reproducir «Rota»: el archivo está dañado o no es de audio.");
    ASSERT_TRUE(waitUntil([&] { return pane.noticeText() == message; }));
    // The next song plays, shown as playing, with the notice still up.
    ASSERT_TRUE(waitUntil([&] { return label(pane, 0)->text() == displayTitle(after, &store()); }));
    ASSERT_TRUE(waitForPlaying());
    ASSERT_TRUE(waitUntil([&] { return play->property("symbol").toString() == QStringLiteral("pause.fill"); }));
    EXPECT_EQ(pane.noticeText(), message);
    // Gone after its time, as every notice.
    ASSERT_TRUE(waitUntil([&] { return pane.noticeText().isEmpty(); }, NowPlayingPane::kErrorNoticeMs + 4000));
}

TEST_F(NowPlayingPaneTest, HoldingTitleOrArtistAsksForAlbumOrArtist)
{
    Track track = addShortTrack(QStringLiteral("Tema"), 100, QString());
    track.album.clear();
    QList<Track> tracks{track};
    // addShortTrack() has already stored the track, with whatever album it had. The local copy was
    // changed since, so the library is set again to hold the same empty album as the list being
    // played.
    LibraryManager::shared().setTracks(tracks);
    NowPlayingPane pane;
    pane.resize(420, 860);
    pane.show();
    QStringList posts;
    QObject context;
    for (const QString& name : {MainWindowController::showAlbumNotification, MainWindowController::showArtistNotification})
        NotificationCenter::shared().observe(name, &context, [&posts, name](const QVariant& object) {
            posts << name + QLatin1Char('=') + object.toString();
        });

    // Nothing plays: holding does nothing.
    press(label(pane, 0), QEvent::MouseButtonPress);
    // The 700 ms has to outlast the label's hold time, or the "posts nothing" checks would pass
    // without testing anything. Raise it if the hold time grows.
    processEventsFor(700);
    press(label(pane, 0), QEvent::MouseButtonRelease);
    EXPECT_TRUE(posts.isEmpty());

    engine().playFromList(track, tracks, 0, std::nullopt);
    ASSERT_TRUE(waitForPlaying());
    ASSERT_TRUE(engine().currentTrack());
    // A short click posts nothing; a hold posts the (empty) album once.
    press(label(pane, 0), QEvent::MouseButtonPress);
    press(label(pane, 0), QEvent::MouseButtonRelease);
    // The release must cancel the pending hold; waiting on shows that no timer left running posts
    // afterwards.
    processEventsFor(700);
    EXPECT_TRUE(posts.isEmpty());
    press(label(pane, 0), QEvent::MouseButtonPress);
    ASSERT_TRUE(waitUntil([&] { return !posts.isEmpty(); }));
    press(label(pane, 0), QEvent::MouseButtonRelease);
    // Name, equals sign and an empty album. Comparing the whole list also shows that the release
    // after the hold adds no second post.
    EXPECT_EQ(posts, QStringList{QStringLiteral("Sondrel.macShowAlbum=")});
    // An empty artist never posts.
    press(label(pane, 1), QEvent::MouseButtonPress);
    processEventsFor(700);
    press(label(pane, 1), QEvent::MouseButtonRelease);
    EXPECT_EQ(posts.size(), 1);
}

TEST_F(NowPlayingPaneTest, TheQueueButtonOpensAFreshPopoverEachTime)
{
    NowPlayingPane pane;
    pane.resize(420, 860);
    pane.show();
    pane.showQueue();
    // QPointer turns null when its object is deleted. That lets the check below accept the old
    // popover either way, already destroyed or still alive but hidden.
    QPointer<QueuePopover> first = pane.popover();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    pane.showQueue();
    ASSERT_TRUE(pane.popover());
    EXPECT_NE(pane.popover(), first.data());
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_TRUE(pane.popover()->isVisible());
}

// The button writes the style into the store, and two more settings are then changed by hand. A
// single theme notification has to carry all three to the pane.
TEST_F(NowPlayingPaneTest, StyleSwitchAndHiddenElementsReachThePaneThroughTheThemeNotification)
{
    NowPlayingPane pane;
    pane.resize(420, 860);
    pane.show();
    SymbolButton* style = button(pane, QStringLiteral("Cambiar estilo"));
    ASSERT_TRUE(style);
    EXPECT_EQ(style->toolTip(), QStringLiteral("Estilo XL"));
    style->click();
    EXPECT_EQ(store().nowPlayingStyle(), NowPlayingStyle::xl);
    store().setNpShowSecondaryRow(false);
    store().setNpProgressBelowControls(false);
    postThemeChangeNotifications();
    // The tooltip names the style a click would switch to, so with XL in force it offers the
    // standard one.
    EXPECT_EQ(style->toolTip(), QStringLiteral("Estilo Estándar"));
    EXPECT_FALSE(button(pane, QStringLiteral("Aleatorio"))->isVisible());
    EXPECT_FALSE(button(pane, QStringLiteral("Temporizador"))->isVisible());
    EXPECT_TRUE(button(pane, QStringLiteral("Anterior"))->isVisible());
    EXPECT_FALSE(pane.progressIsBelow());
    EXPECT_EQ(pane.role(), ThemedView::Role::black);
}

TEST_F(NowPlayingPaneTest, DraggingTheScrubBarMovesOnlyTheLabelsUntilReleaseSeeks)
{
    NowPlayingPane pane;
    pane.resize(420, 860);
    pane.show();
    const Track track = addShortTrack(QStringLiteral("Larga"), 20);
    engine().playFromList(track, {track}, 0, std::nullopt);
    ASSERT_TRUE(waitForPlaying());
    ASSERT_TRUE(waitUntil([] { return PlayerProgress::shared().duration() > 10; }));
    const double duration = PlayerProgress::shared().duration();
    auto* bar = pane.findChild<ProgressBarControl*>();
    const QList<QLabel*> labels = pane.findChildren<QLabel*>();
    // Taken by creation order: the elapsed time must stay the first QLabel found under the pane.
    QLabel* elapsed = labels.value(0);
    ASSERT_TRUE(bar && elapsed);
    ASSERT_TRUE(bar->isEnabled);

    const auto mouse = [bar](QEvent::Type type, double fraction) {
        // Turns a fraction into a position on the track, which is inset at both ends: 0 lands on
        // kInset and 1 on the width less kInset. Without the inset the label text would be
        // slightly off 0.75.
        const QPointF at(ScrubGeometry::kInset + fraction * (bar->width() - 2 * ScrubGeometry::kInset), bar->height() / 2.0);
        QMouseEvent event(type, at, bar->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    mouse(QEvent::MouseButtonPress, 0.75);
    EXPECT_TRUE(bar->isDragging());
    EXPECT_EQ(elapsed->text(), formatDuration(0.75 * duration));
    const double held = bar->value;
    PlayerProgress::shared().setCurrentTime(1.0);  // a tick while dragging moves nothing
    EXPECT_EQ(bar->value, held);
    EXPECT_EQ(elapsed->text(), formatDuration(0.75 * duration));
    // With about 20 s of audio the drag target is near 15 s and the simulated tick is at 1 s. Half
    // the duration lies between them, so a seek made before the release would show here.
    EXPECT_LT(PlayerProgress::shared().currentTime(), 0.5 * duration);  // the player is not touched

    mouse(QEvent::MouseButtonRelease, 0.75);
    EXPECT_FALSE(bar->isDragging());
    // Playback goes on after the seek, so position and bar are compared with a tolerance and not
    // for equality.
    ASSERT_TRUE(waitUntil([&] { return std::abs(PlayerProgress::shared().currentTime() - 0.75 * duration) < 1.5; }));
    ASSERT_TRUE(waitUntil([&] { return std::abs(bar->value - PlayerProgress::shared().currentTime() / duration) < 0.05; }));
}

// Holds the first cover's decoding at a known point, changes the track, and then lets it finish.
// The late image must reach the cache but not the pane, which by then shows a track without
// artwork.
TEST_F(NowPlayingPaneTest, ArtworkThatArrivesAfterTheTrackChangedIsDropped)
{
    QImage cover(64, 64, QImage::Format_RGB32);
    cover.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    Track first = addShortTrack(QStringLiteral("Con tapa"), 100);
    first.artworkData = png;
    const Track second = addShortTrack(QStringLiteral("Sin tapa"), 100);
    LibraryManager::shared().setTracks({first, second});

    // The semaphore starts at 0, so the hook blocks the thread it runs on until the test releases
    // it. The test thread keeps waiting meanwhile, so decoding has to run on another thread, and
    // the counter is atomic for that reason.
    QSemaphore release;
    std::atomic<int> decodes{0};
    ArtworkCache::shared().setDecodeHookForTesting([&](const QString&) {
        ++decodes;
        release.acquire();
    });
    NowPlayingPane pane;
    pane.resize(420, 860);
    pane.show();
    auto* artwork = pane.findChild<ArtworkView*>();
    engine().playFromList(first, {first, second}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return decodes.load() == 1; }));
    engine().next(true);
    ASSERT_TRUE(waitUntil([&] { return pane.currentTrack() && pane.currentTrack()->id == second.id; }));
    release.release();
    // The key depends on the size as well as the track, so 1200 has to match the size the pane
    // asks for or the wait below would time out.
    const QString key = *ArtworkCache::cacheKey(first, 1200);
    ASSERT_TRUE(waitUntil([&] { return ArtworkCache::shared().cached(key).has_value(); }));
    // The image is in the cache; this gives a late delivery to the pane time to happen, so that
    // its absence means something.
    processEventsFor(100);
    EXPECT_FALSE(artwork->showsImage());
    EXPECT_EQ(artwork->property("symbol").toString(), QStringLiteral("music.note"));
    // Removed before the semaphore and the counter it refers to go out of scope; otherwise the
    // next decode would use dead locals.
    ArtworkCache::shared().setDecodeHookForTesting({});

    // Back on the first track the cached image shows at once.
    engine().playFromList(first, {first, second}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return pane.currentTrack() && pane.currentTrack()->id == first.id; }));
    // Checked without a wait once the track has changed: a cached cover must be shown in the same
    // update.
    EXPECT_TRUE(artwork->showsImage());
}

}  // namespace
