/*
 * Sends drag-enter, drag-move and drop events by hand to a list's viewport, where a Qt scroll area
 * receives them, and checks what the base class makes of two subclass answers. dropAction()
 * decides whether an event is accepted and with which action; landDrop() decides whether a drop so
 * taken counts in the end. StubList lets the test set both answers and counts the landings.
 */
#include "platform/widgets/RowDragListView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>

using namespace sondrel;

namespace {

class StubList : public RowDragListView {
public:
    Qt::DropAction action = Qt::IgnoreAction;
    bool lands = true;
    int landed = 0;

    int dropRowAt(const QPoint&) const override { return 0; }

protected:
    QMimeData* dragData() const override { return nullptr; }
    Qt::DropAction dropAction(const QDropEvent*) const override { return action; }
    bool landDrop(const QDropEvent*) override
    {
        // Counted before the answer is returned, so a refused landing still shows that the base
        // class asked.
        ++landed;
        return lands;
    }
};

constexpr Qt::DropActions kOffered = Qt::CopyAction | Qt::MoveAction;

}  // namespace

TEST(RowDragListView, DropsAreTakenWithTheSubclassActionAndLandOnlyWhenTaken)
{
    StubList list;
    list.resize(200, 200);
    QMimeData data;
    data.setText(QStringLiteral("fila"));
    const QPoint at(20, 20);

    // Each drop comes after its own enter, as in a real drag.
    const auto dropAfterEnter = [&] {
        QDragEnterEvent enter(at, kOffered, &data, Qt::LeftButton, {});
        QApplication::sendEvent(list.viewport(), &enter);
        QDropEvent drop(at, kOffered, &data, Qt::LeftButton, {});
        QApplication::sendEvent(list.viewport(), &drop);
        // The action of a rejected event means nothing, so a refusal is reported as IgnoreAction
        // whatever the event holds.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    };

    QDragEnterEvent refused(at, kOffered, &data, Qt::LeftButton, {});
    QApplication::sendEvent(list.viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    QDragMoveEvent refusedMove(at, kOffered, &data, Qt::LeftButton, {});
    QApplication::sendEvent(list.viewport(), &refusedMove);
    EXPECT_FALSE(refusedMove.isAccepted());
    EXPECT_EQ(dropAfterEnter(), Qt::IgnoreAction);
    EXPECT_EQ(list.landed, 0);

    list.action = Qt::CopyAction;
    QDragEnterEvent enter(at, kOffered, &data, Qt::LeftButton, {});
    QApplication::sendEvent(list.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDragMoveEvent move(at, kOffered, &data, Qt::LeftButton, {});
    QApplication::sendEvent(list.viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    EXPECT_EQ(dropAfterEnter(), Qt::CopyAction);
    EXPECT_EQ(list.landed, 1);

    // The action is still CopyAction, so the drop reaches landDrop(): the count goes from 1 to 2
    // although the drop ends refused.
    list.lands = false;
    EXPECT_EQ(dropAfterEnter(), Qt::IgnoreAction);
    EXPECT_EQ(list.landed, 2);
}
