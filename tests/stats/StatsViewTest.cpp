/*
 * Drives the statistics page through its widgets: a test fills the shared library, shows a
 * StatsView, waits for the controller's delayed computation and then reads labels or clicks
 * buttons. The fixture resets the library and fixes the clock around each test, and it owns the
 * view, which in turn owns the controller. Changes to the library are immediate but the figures
 * follow later, so a test has to wait for a computation, or for the condition it expects, before
 * reading the page again. Confirmation dialogs are answered from a scripted queue filled before
 * the click.
 */
#include "stats/widgets/StatsView.h"

#include "app/PanelRegistry.h"
#include "app/ShellViewsInstallation.h"
#include "library/LibraryManager.h"
#include "library/Playlist.h"
#include "platform/NotificationCenter.h"
#include "shell/ShellViews.h"
#include "shell/ViewHelpers.h"
#include "stats/AchievementFixtures.h"
#include "stats/StatsController.h"
#include "stats/widgets/StatsActionButton.h"
#include "stats/widgets/StatsCardView.h"
#include "stats/widgets/StatsElidedLabel.h"
#include "stats/widgets/StatsRowBuilders.h"
#include "stats/widgets/StatsRuleView.h"
#include "stats/widgets/StatsThumbnailView.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <QLabel>

using namespace sondrel;
using sondrel::test::achTrack;
using sondrel::test::waitUntil;
using statspage::Section;

namespace {

// Counts a signal's emissions while it lives.
struct SignalCount {
    // The connected lambda holds the address of this object, so the counter has to stay where it
    // was constructed.
    template <typename Object, typename Signal>
    SignalCount(Object* object, Signal signal)
        : connection(QObject::connect(object, signal, [this] { ++value; }))
    {
    }
    // Senders such as the controller and the library outlive the counter. Without this a later
    // emission would write to a destroyed object.
    ~SignalCount() { QObject::disconnect(connection); }
    int count() const { return value; }
    int value = 0;
    QMetaObject::Connection connection;
};

class StatsViewTest : public sondrel::test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        LibraryManager::resetForTesting();
        // A fixed present keeps the date-dependent figures the same on each run.
        Clock::setForTesting([] { return Date::fromUnix(1'800'000'000); });
    }
    void TearDown() override
    {
        // The view goes first, and its controller with it, while the library they follow still
        // exists. Pending saves are then waited for, so that none is still writing when the
        // library is reset and the base class ends the test environment.
        m_view.reset();
        LibraryManager::waitForPendingSaves();
        LibraryManager::resetForTesting();
        Clock::setForTesting({});
        IsolatedTest::TearDown();
    }

    // A shown page whose first computation has been applied.
    StatsView& shownView()
    {
        auto* controller = new StatsController();
        controller->setTimeZone(QTimeZone("Europe/Madrid"));
        // A short delay, in milliseconds, keeps the waits in these tests brief.
        controller->setDebounceInterval(20);
        // Connected before the view is built and shown, so that a computation reported at any
        // point from there on is counted.
        SignalCount computed(controller, &StatsController::computed);
        m_view = std::make_unique<StatsView>(controller);
        // From here the view deletes the controller, so destroying m_view is enough to end both.
        controller->setParent(m_view.get());
        m_view->resize(760, 660);
        m_view->show();
        EXPECT_TRUE(waitUntil([&] { return computed.count() > 0; }));
        return *m_view;
    }

    // Waits for the next snapshot to be applied.
    void nextComputation()
    {
        // Counting starts here: a computation reported before the call is not seen, while one
        // already under way does satisfy the wait. Call it right after the change whose effect is
        // wanted.
        SignalCount computed(&m_view->controller(), &StatsController::computed);
        EXPECT_TRUE(waitUntil([&] { return computed.count() > 0; }));
    }

    // Collects the texts of all nested labels in child order, which the tests compare as a whole.
    // Labels with no text, such as those showing an icon, are skipped.
    static QStringList labelTexts(const QWidget* widget)
    {
        QStringList out;
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                out << label->text();
        return out;
    }

    // Null when the widget has no button of that name, so callers that click at once need the
    // section to be on the page.
    static StatsActionButton* button(const QWidget* widget, const QString& name)
    {
        return widget->findChild<StatsActionButton*>(name);
    }

    // Track i gets i + 1 plays, so the first is the least played and no two tie. Three tracks make
    // 1 + 2 + 3 = 6 plays in total.
    static QList<Track> playedTracks(int count)
    {
        QList<Track> tracks;
        for (int i = 0; i < count; ++i) {
            Track t = achTrack(QStringLiteral("Artista %1").arg(i), QStringLiteral("Disco"), i + 1);
            t.title = QStringLiteral("Tema %1").arg(i);
            tracks << t;
        }
        return tracks;
    }

    std::unique_ptr<StatsView> m_view;
};

}  // namespace

TEST_F(StatsViewTest, EmptyLibraryPage)
{
    StatsView& view = shownView();
    // The sections built on a ranking or a distribution are missing without data, while these six
    // appear with zeros.
    EXPECT_EQ(view.shownSections(), (QList<Section>{Section::summary, Section::streak, Section::weekComparison,
                                                     Section::last30Days, Section::heatmap, Section::neverPlayed}));
    const QStringList summary = labelTexts(view.sectionWidget(Section::summary));
    EXPECT_EQ(summary, (QStringList{"0", "reproducciones", "0", "horas", "0", "salteadas", "0.0", "días escuchados", "—",
                                    "artista más escuchado"}));
    EXPECT_EQ(labelTexts(view.sectionWidget(Section::streak)),
              (QStringList{"🔥 Racha de escucha", "0", "racha actual (días)", "0", "récord (días)"}));
    const QLabel* trend = view.sectionWidget(Section::weekComparison)->findChild<QLabel*>("trend");
    ASSERT_NE(trend, nullptr);
    // Both weeks have 0 plays, so the trend is the one for equal weeks. The symbol's name is read
    // from a property because the label shows a picture.
    EXPECT_EQ(trend->property("symbol").toString(), "equal.circle.fill");
    EXPECT_EQ(view.sectionWidget(Section::neverPlayed)->findChild<QLabel*>("neverPlayedCount")->text(), "0 canciones");
}

TEST_F(StatsViewTest, FollowsTheLibraryAndTheThemeWhileClosed)
{
    StatsView& view = shownView();
    // Hidden but not destroyed: the page has to go on following the library.
    view.hide();
    LibraryManager::shared().setTracks(playedTracks(3));
    nextComputation();
    EXPECT_TRUE(view.shownSections().contains(Section::topTracks));
    EXPECT_EQ(view.controller().snapshot().totalPlays, 6);

    // One rebuild per theme notification, figures unchanged.
    const int before = view.rebuildCount();
    postThemeChangeNotifications();
    // The helper posts two notifications. The count is read with no wait, so the rebuilds have to
    // happen within the call.
    EXPECT_EQ(view.rebuildCount(), before + 2);
    EXPECT_EQ(view.controller().snapshot().totalPlays, 6);
    EXPECT_TRUE(view.shownSections().contains(Section::topTracks));
}

TEST_F(StatsViewTest, DeletingOneLeastPlayedTrack)
{
    LibraryManager& library = LibraryManager::shared();
    QList<Track> tracks = playedTracks(3);
    library.setTracks(tracks);
    Playlist list;
    list.id = QUuid::createUuid();
    list.name = QStringLiteral("Lista");
    // The playlist holds the track about to be deleted and one that stays, to show that a deletion
    // also removes the track from playlists and leaves the other entry alone.
    list.trackIDs = {tracks[0].id, tracks[1].id};
    library.setPlaylists({list});
    StatsView& view = shownView();

    test::ScriptedDialogs dialogs;
    // Declared after the dialogs it installs, so it is destroyed before them.
    ScopedDialogs scoped(dialogs);
    QWidget* section = view.sectionWidget(Section::leastPlayed);
    ASSERT_NE(section, nullptr);
    // One button per listed track, in list order. The first belongs to tracks[0], which has a
    // single play.
    const QList<StatsActionButton*> deletes = section->findChildren<StatsActionButton*>("deleteTrack");
    ASSERT_EQ(deletes.size(), 3);
    EXPECT_EQ(deletes[0]->toolTip(), "Eliminar");

    // An answer is the index of a button: 0 is "Eliminar", 1 is "Cancelar".
    dialogs.alertAnswers << 1;  // "Cancelar"
    deletes[0]->click();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, "Eliminar canción");
    EXPECT_EQ(dialogs.alerts[0].informative, "Esta acción no se puede deshacer.");
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{"Eliminar", "Cancelar"}));
    EXPECT_EQ(library.tracks().size(), 3);

    dialogs.alertAnswers << 0;
    deletes[0]->click();
    // The library and its playlists change during the click, whereas the snapshot still needs the
    // wait below.
    EXPECT_EQ(library.tracks().size(), 2);
    EXPECT_FALSE(library.tracks().contains(tracks[0]));
    EXPECT_EQ(library.playlists()[0].trackIDs, (QList<QUuid>{tracks[1].id}));
    nextComputation();
    EXPECT_EQ(view.controller().snapshot().leastPlayed.size(), 2);
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(StatsViewTest, DeletingAllLeastPlayedTracksDeletesExactlyTheListedOnesAtOnce)
{
    LibraryManager& library = LibraryManager::shared();
    const QList<Track> tracks = playedTracks(7);  // plays 1 … 7
    QList<Track> withNever = tracks;
    // A track without plays is not in the least-played list, so deleting the whole list must leave
    // it in the library.
    withNever << achTrack(QStringLiteral("Nadie"), QStringLiteral("Disco"), 0);
    library.setTracks(withNever);
    StatsView& view = shownView();

    test::ScriptedDialogs dialogs;
    ScopedDialogs scoped(dialogs);
    dialogs.alertAnswers << 0;
    SignalCount changes(&library, &LibraryManager::tracksChanged);
    button(view.sectionWidget(Section::leastPlayed), "deleteAll")->click();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, "Eliminar 5 canciones");
    EXPECT_EQ(dialogs.alerts[0].informative,
              "Se eliminarán 5 canciones de tu biblioteca. Esta acción no se puede deshacer.");
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{"Eliminar todas", "Cancelar"}));
    EXPECT_TRUE(dialogs.alerts[0].destructive);  // Return answers "Cancelar"
    // Five tracks go with a single change signal: the deletion is one operation on the library,
    // not five.
    EXPECT_EQ(changes.count(), 1);
    QStringList left;
    for (const Track& t : library.tracks())
        left << t.title;
    // The five least played, with 1 to 5 plays, are gone. "Tema" is the track without plays, which
    // kept the title given by the fixture.
    EXPECT_EQ(left, (QStringList{"Tema 5", "Tema 6", "Tema"}));
    // A computation already under way when the tracks went may report first: wait for the one that saw it.
    EXPECT_TRUE(waitUntil([&] { return view.controller().snapshot().leastPlayed.size() == 2; }));

    // Once no played track is left, the section goes and the button asks nothing.
    dialogs.alertAnswers << 0;
    button(view.sectionWidget(Section::leastPlayed), "deleteAll")->click();
    EXPECT_TRUE(waitUntil([&] { return !view.shownSections().contains(Section::leastPlayed); }));
    // No answer is queued and the controller is called directly, since the button went with its
    // section. An empty list must return before asking, so the number of alerts stays at 2.
    view.controller().confirmDeleteLeastPlayed();
    EXPECT_EQ(dialogs.alerts.size(), 2);
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(StatsViewTest, RowBuilders)
{
    Track t = achTrack(QStringLiteral("Bar"), QStringLiteral("Disco"), 12);
    t.title = QStringLiteral("Foo");
    // The row is built without a parent, so the test owns it.
    std::unique_ptr<QWidget> row(statsrows::statsTrackRow(3, t));
    EXPECT_EQ(row->accessibleName(), "3. Foo, Bar, 12×");
    EXPECT_EQ(labelTexts(row.get()), (QStringList{"3", "Foo", "Bar", "12×"}));
    // No artwork: the placeholder, and no decode.
    EXPECT_TRUE(row->findChild<StatsThumbnailView*>()->showsPlaceholder());

    // A long title is shortened on one line while the count keeps its width.
    t.title = QString(200, QLatin1Char('x'));
    row.reset(statsrows::statsTrackRow(1, t));
    // Two hundred letters cannot fit in 300 pixels, so the title has to be cut, and the ellipsis
    // must appear in the shown text.
    row->resize(300, 60);
    row->show();
    auto* title = row->findChildren<StatsElidedLabel*>().first();
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026)));
    const QLabel* count = row->findChildren<QLabel*>().last();
    EXPECT_GE(count->width(), count->sizeHint().width());

    // The list card puts a rule between rows only.
    std::unique_ptr<StatsCardView> one(statsrows::statsListCard({new QWidget}));
    std::unique_ptr<StatsCardView> four(statsrows::statsListCard({new QWidget, new QWidget, new QWidget, new QWidget}));
    EXPECT_TRUE(one->findChildren<StatsRuleView*>().isEmpty());
    // One rule fewer than there are rows: none for one row, three for four.
    EXPECT_EQ(four->findChildren<StatsRuleView*>().size(), 3);

    StatsActionButton idle;
    idle.click();  // no closure: nothing happens
    int pressed = 0;
    idle.onPress = [&] { ++pressed; };
    idle.click();
    EXPECT_EQ(pressed, 1);
}

TEST_F(StatsViewTest, OpensThroughThePanelRegistry)
{
    installShellViews();
    QWidget* window = PanelRegistry::shared().show(QStringLiteral("stats"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Estadísticas");
    EXPECT_NE(window->findChild<StatsView*>(), nullptr);
    // Showing the panel again brings back the same window instead of creating a second one.
    EXPECT_EQ(PanelRegistry::shared().show(QStringLiteral("stats")), window);
    // The window was not made by shownView(), so the fixture does not own it. It has to go here,
    // before TearDown resets the library its page follows.
    PanelRegistry::resetForTesting();
}
