#include "NowPlayingFixture.h"

#include "shell/QueueController.h"
#include "shell/ViewHelpers.h"
#include "views/nowplaying/QueueListView.h"
#include "views/nowplaying/QueuePopover.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

#include <memory>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class QueueControllerTest : public NowPlayingTest {
protected:
    // Plays tracks[index] of `tracks` and waits until the queue controller shows what follows it.
    void start(QueueController& queue, const QList<Track>& list, qint64 index)
    {
        engine().playFromList(list[index], list, index, std::nullopt);
        ASSERT_TRUE(waitForPlaying());
        const qsizetype expected = list.size() - index - 1;
        ASSERT_TRUE(waitUntil([&] { return queue.upcoming().size() == expected && !queue.nowText().isEmpty(); }));
    }
    static QStringList titles(const QList<Track>& tracks)
    {
        QStringList out;
        for (const Track& t : tracks)
            out << t.title;
        return out;
    }
    // Waits until the controller's snapshot reads these titles.
    static bool showsTitles(QueueController& queue, const QStringList& expected)
    {
        return waitUntil([&] { return titles(queue.upcoming().toList()) == expected; });
    }
    static std::unique_ptr<QMimeData> payload(const QByteArray& rows, const QByteArray& state)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(QueueController::rowMimeType, rows);
        data->setData(QueueController::stateMimeType, state);
        return data;
    }
};

// The rows are the player's queue itself from the entry after the current one, not a copy of it: a queue of a
// whole library is followed at each change without copying its tracks.
TEST_F(QueueControllerTest, TheRowsAreThePlayersQueueAfterTheCurrentEntry)
{
    QueueController queue;
    const QList<Track> list{addShortTrack(QStringLiteral("Uno"), 100), addShortTrack(QStringLiteral("Dos"), 100),
                            addShortTrack(QStringLiteral("Tres"), 100), addShortTrack(QStringLiteral("Cuatro"), 100)};
    start(queue, list, 1);
    ASSERT_EQ(queue.upcoming().size(), 2);
    EXPECT_EQ(&*queue.upcoming().begin(), list.constData() + 2);
    EXPECT_EQ(&queue.upcoming()[1], list.constData() + 3);
    EXPECT_EQ(queue.upcoming().end() - queue.upcoming().begin(), 2);
    EXPECT_EQ(queue.summaryText(), QStringLiteral("2 · 3:20"));
}

TEST_F(QueueControllerTest, RowsNowLineAndSummary)
{
    QueueController queue;
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.nowText(), QString());
    EXPECT_EQ(queue.summaryText(), QString());

    const QList<Track> list{addShortTrack(QStringLiteral("Ahora"), 100, QStringLiteral("Virus")),
                            addShortTrack(QStringLiteral("Uno"), 200), addShortTrack(QStringLiteral("Dos"), 200),
                            addShortTrack(QStringLiteral("Tres"), 3400)};
    start(queue, list, 0);
    EXPECT_EQ(titles(queue.upcoming().toList()), (QStringList{"Uno", "Dos", "Tres"}));
    EXPECT_EQ(queue.summaryText(), QStringLiteral("3 · 1:03:20"));
    EXPECT_EQ(queue.nowText(), QStringLiteral("Reproduciendo ahora: ") + displayTitle(list[0]) + QStringLiteral(" — Virus"));
    EXPECT_FALSE(queue.isEmpty());

    // A current track without an artist: the line ends with the title.
    const Track lone = addShortTrack(QStringLiteral("Sola"), 100, QString());
    engine().playFromList(lone, {lone}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return queue.isEmpty(); }));
    EXPECT_EQ(queue.nowText(), QStringLiteral("Reproduciendo ahora: ") + displayTitle(lone));
    EXPECT_EQ(queue.summaryText(), QString());
}

TEST_F(QueueControllerTest, PlayingARowPlaysThatQueuePositionWithTheWholeQueue)
{
    QList<Track> list;
    for (int i = 0; i < 7; ++i)
        list << addShortTrack(QStringLiteral("T%1").arg(i), 100);
    QueueController queue;
    start(queue, list, 4);
    queue.play(1);  // the second row: queue position 6
    ASSERT_TRUE(waitUntil([&] { return engine().currentTrack() && engine().currentTrack()->id == list[6].id; }));
    EXPECT_EQ(engine().currentIndex(), 6);
    EXPECT_EQ(idsOf(engine().queue()), idsOf(list));
    // Rows outside the list do nothing.
    queue.play(-1);
    queue.play(5);
    processEventsFor(100);
    EXPECT_EQ(engine().currentIndex(), 6);

    EXPECT_TRUE(QueueController::contextMenu(-1).isEmpty());
    EXPECT_EQ(MenuSpec::outline(QueueController::contextMenu(0)), (QStringList{"Reproducir", "Quitar de la cola"}));
}

TEST_F(QueueControllerTest, SortByRatingRemoveAndClear)
{
    Track a = addShortTrack(QStringLiteral("A"), 100);
    Track b = addShortTrack(QStringLiteral("B"), 100);
    Track c = addShortTrack(QStringLiteral("C"), 100);
    Track d = addShortTrack(QStringLiteral("D"), 100);
    b.rating = 2;
    c.rating = 5;
    d.rating = 4;
    QueueController queue;
    start(queue, {a, b, c, d}, 0);
    queue.sortByRating();
    ASSERT_TRUE(showsTitles(queue, {"C", "D", "B"}));

    queue.remove({0, 2});
    ASSERT_TRUE(showsTitles(queue, {"D"}));
    queue.remove({});
    queue.clear();
    ASSERT_TRUE(waitUntil([&] { return queue.isEmpty(); }));
    EXPECT_EQ(engine().currentTrack()->id, a.id);

    // "Quitar de la cola" on an unselected row removes that row alone; on a selected row, the selection.
    EXPECT_EQ(QueueController::rowsForRemoval(3, {0, 1}), QList<int>{3});
    EXPECT_EQ(QueueController::rowsForRemoval(1, {0, 1}), (QList<int>{0, 1}));
    EXPECT_EQ(QueueController::rowsForRemoval(-1, {2}), QList<int>{2});
}

TEST_F(QueueControllerTest, DragMovesRowsAndRefusesStaleOrMalformedDrops)
{
    QList<Track> list;
    for (const char* title : {"Ahora", "A", "B", "C", "D"})
        list << addShortTrack(QString::fromLatin1(title), 100);
    QueueController queue;
    start(queue, list, 0);

    // Row 0 ("A") dropped above row 3 ("D"), i.e. after "C".
    std::unique_ptr<QMimeData> data(queue.mimeData({0}));
    EXPECT_EQ(data->data(QueueController::rowMimeType), QByteArray("0"));
    EXPECT_TRUE(queue.drop(data.get(), 3));
    ASSERT_TRUE(showsTitles(queue, {"B", "C", "A", "D"}));

    // Two rows to the end.
    data.reset(queue.mimeData({0, 1}));
    EXPECT_EQ(data->data(QueueController::rowMimeType), QByteArray("0\n1"));
    EXPECT_TRUE(queue.drop(data.get(), 4));
    ASSERT_TRUE(showsTitles(queue, {"A", "D", "B", "C"}));

    // A drag taken before the current track advanced is refused.
    data.reset(queue.mimeData({1}));
    engine().next(true);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }));
    const QList<QUuid> before = idsOf(engine().queue());
    EXPECT_FALSE(queue.drop(data.get(), 0));
    EXPECT_EQ(idsOf(engine().queue()), before);

    // Malformed, negative or out-of-range indexes and a missing state refuse the whole drop.
    ASSERT_TRUE(waitUntil([&] { return queue.upcoming().size() == 3; }));
    const QByteArray state = std::unique_ptr<QMimeData>(queue.mimeData({0}))->data(QueueController::stateMimeType);
    const QByteArray stateTwo =
        std::unique_ptr<QMimeData>(queue.mimeData({0, 1}))->data(QueueController::stateMimeType);
    for (const QByteArray& rows : {QByteArray("x"), QByteArray(""), QByteArray("-1"), QByteArray("7"),
                                   QByteArray("1.5"), QByteArray("0\nzz")}) {
        SCOPED_TRACE(rows.toStdString());
        auto bad = payload(rows, rows.contains('\n') ? stateTwo : state);
        EXPECT_FALSE(queue.drop(bad.get(), 0));
    }
    QMimeData rowsOnly;
    rowsOnly.setData(QueueController::rowMimeType, "0");
    EXPECT_FALSE(queue.drop(&rowsOnly, 2));
    // The destination must lie inside the list.
    data.reset(queue.mimeData({0}));
    EXPECT_FALSE(queue.drop(data.get(), 4));
    EXPECT_FALSE(queue.drop(data.get(), -1));
    processEventsFor(100);
    EXPECT_EQ(idsOf(engine().queue()), before);
    // The same payload, still current, is taken.
    EXPECT_TRUE(queue.drop(data.get(), 3));
    ASSERT_TRUE(waitUntil([&] { return idsOf(engine().queue()) != before; }));
}

TEST_F(QueueControllerTest, PopoverShowsTheQueueAndItsKeysAct)
{
    QList<Track> list;
    for (const char* title : {"Ahora", "A", "B", "C"})
        list << addShortTrack(QString::fromLatin1(title), 100);
    QueuePopover popover;
    EXPECT_TRUE(popover.emptyLabel()->isVisibleTo(&popover));
    EXPECT_EQ(popover.emptyLabel()->text(), QStringLiteral("No hay más canciones en la cola."));
    EXPECT_FALSE(popover.sortButton()->isEnabled());
    EXPECT_FALSE(popover.clearButton()->isEnabled());
    popover.show();
    start(*popover.controller(), list, 0);
    QueueListView* view = popover.list();
    ASSERT_TRUE(waitUntil([&] { return view->model()->rowCount() == 3; }));
    EXPECT_FALSE(popover.emptyLabel()->isVisibleTo(&popover));
    EXPECT_TRUE(popover.sortButton()->isEnabled());
    EXPECT_EQ(popover.summaryLabel()->text(), QStringLiteral("3 · 5:00"));
    EXPECT_EQ(view->visualRect(view->model()->index(0, 0)).height(), 52);

    const auto key = [view](Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        return press.isAccepted();
    };
    // Nothing selected: Return and Delete do nothing, but are consumed.
    view->selectionModel()->clearSelection();
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_TRUE(key(Qt::Key_Delete));
    processEventsFor(150);
    EXPECT_EQ(engine().upcomingTracks().size(), 3);
    EXPECT_EQ(engine().currentIndex(), 0);

    // "Quitar de la cola" on unselected row 2 while row 0 is selected removes row 2 only.
    view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    popover.removeRow(2);
    ASSERT_TRUE(waitUntil([&] { return view->model()->rowCount() == 2; }));
    EXPECT_EQ(titles(engine().upcomingTracks()), (QStringList{"A", "B"}));

    // Backspace removes the selection.
    view->selectionModel()->select(view->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(key(Qt::Key_Backspace));
    ASSERT_TRUE(waitUntil([&] { return view->model()->rowCount() == 1; }));
    EXPECT_EQ(titles(engine().upcomingTracks()), QStringList{"A"});

    // Drops at a row land above it, below its middle after it, and below the rows at the end.
    const QRect first = view->visualRect(view->model()->index(0, 0));
    EXPECT_EQ(view->dropRowAt(first.topLeft() + QPoint(4, 4)), 0);
    EXPECT_EQ(view->dropRowAt(first.bottomLeft() + QPoint(4, -4)), 1);
    EXPECT_EQ(view->dropRowAt(QPoint(4, view->viewport()->height() - 2)), 1);

    // Return on the selected row plays it.
    view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(key(Qt::Key_Enter));
    ASSERT_TRUE(waitUntil([&] { return engine().currentTrack()->title == QStringLiteral("A"); }));
}

}  // namespace
