// The "Nube" tab against a sync client on the in-memory cloud database.

#include "PrefsFixtures.h"

#include "platform/Date.h"
#include "prefs/CloudSyncSettingsController.h"
#include "prefs/widgets/CloudSyncSettingsView.h"
#include "support/ScriptedDialogs.h"
#include "sync/InMemoryCloudDatabase.h"
#include "sync/InMemoryCloudStore.h"
#include "sync/SyncDevice.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>

using namespace sondrel;
using namespace sondrel::test;

namespace {

using Section = CloudSyncSettingsController::Section;
using Op = InMemoryCloudDatabase::Operation;

// Gives each test a device whose sync client reaches a database made by connect, and a controller
// built on that client. The in-memory store and the account status belong to the fixture and not
// to the device, so they outlast a relaunch.
class CloudSettingsTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        device = std::make_unique<SyncDevice>(connect);
        device->library->trackList = {makeTrack("Uno", "A", "X", 180), makeTrack("Dos", "A", "X", 200)};
        form = std::make_unique<CloudSyncSettingsController>(&device->sync());
        // Returns the list as it is at the time of the call, so a test can change trackList after
        // SetUp and the form sees it.
        form->libraryTracks = [this] { return device->library->trackList; };
        // Shortens the stay in the done state, so the republish test soon sees the return to idle.
        form->republishDoneSeconds = 0.2;
    }
    void TearDown() override
    {
        // The reverse of SetUp: the form was built on a pointer to the sync client it got from the
        // device, so it has to go first.
        form.reset();
        device.reset();
        IsolatedTest::TearDown();
    }
    // The cast is valid because connect makes no other kind of database.
    InMemoryCloudDatabase& db() { return static_cast<InMemoryCloudDatabase&>(*device->database); }
    void turnOn()
    {
        form->setSyncEnabled(true);
        // Sync comes on asynchronously. Waiting for the pass to end as well lets a test start from
        // a client at rest. A failed ASSERT leaves just this function, and the test that called it
        // goes on.
        ASSERT_TRUE(waitUntil([&] { return device->sync().isEnabled() && !device->sync().status().isSyncing(); }));
    }

    InMemoryCloudStore store;
    CloudAccountStatus account = CloudAccountStatus::available;
    // Reads account each time a database is made, so a changed status takes effect with the next
    // connection. The database is given a pointer to store, which is declared earlier and so is
    // destroyed later.
    std::function<std::shared_ptr<CloudDatabase>(const QString&)> connect = [this](const QString& id) {
        auto database = std::make_shared<InMemoryCloudDatabase>(&store, id);
        database->status = account;
        return database;
    };
    std::unique_ptr<SyncDevice> device;
    std::unique_ptr<CloudSyncSettingsController> form;
    ScriptedDialogs dialogs;
    // Built from dialogs, so it has to be declared after it. It is also destroyed before it.
    ScopedDialogs scope{dialogs};
};

TEST_F(CloudSettingsTest, SectionsFollowTheSwitchAndTheStatus)
{
    EXPECT_EQ(form->sections(), (QList<Section>{Section::toggle, Section::reset}));
    EXPECT_EQ(form->statusDetail().title, "Todavía no sincronizó");

    // No plays in the library: on at once, without a question.
    turnOn();
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_EQ(form->sections(), (QList<Section>{Section::toggle, Section::diagnostics, Section::republish,
                                                Section::counters, Section::reset, Section::status}));
    form->formShown();
    const auto counts = form->countRows();
    ASSERT_EQ(counts.size(), 4);
    EXPECT_EQ(counts[0].label, "Canciones en este dispositivo");
    EXPECT_EQ(counts[0].number, "2");
    EXPECT_EQ(counts[3].label, "Canciones de listas sin resolver");
    EXPECT_EQ(counts[3].number, "0");
    const auto detail = form->statusDetail();
    EXPECT_EQ(detail.title, "Sincronizado");
    EXPECT_EQ(detail.symbol, "checkmark.icloud.fill");
    ASSERT_EQ(detail.lines.size(), 1);
    EXPECT_TRUE(detail.lines[0].startsWith("Última vez: ")) << detail.lines[0].toStdString();
    // In named words: a day and a half later it was "ayer".
    const Date synced = *device->sync().lastSyncDate();
    // The sync date was read beforehand and is captured by value, so the clock stands still at
    // 129600 seconds after the pass.
    Clock::setForTesting([synced] { return synced + 1.5 * 86400; });
    EXPECT_EQ(form->statusDetail().lines, QStringList{"Última vez: ayer"});
    Clock::setForTesting({});

    // Switching off takes effect within the call, so unlike switching on it needs no wait.
    form->setSyncEnabled(false);
    EXPECT_FALSE(device->sync().isEnabled());
    EXPECT_EQ(form->sections(), (QList<Section>{Section::toggle, Section::reset}));

    // Off and without an account: the reason alone.
    account = CloudAccountStatus::noAccount;
    // A database takes the account status when it is made, so the device has to relaunch to notice
    // that the account is gone.
    device->relaunch();
    // The form is built again on the client the device has after its relaunch. libraryTracks
    // belongs to the form, so it has to be set again too.
    form = std::make_unique<CloudSyncSettingsController>(&device->sync());
    form->libraryTracks = [this] { return device->library->trackList; };
    form->setSyncEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return device->sync().status().kind == CloudSyncStatus::Kind::unavailable; }));
    EXPECT_FALSE(device->sync().isEnabled());
    EXPECT_EQ(form->sections(), (QList<Section>{Section::toggle, Section::reset, Section::reason}));
    EXPECT_FALSE(form->reasonText().isEmpty());
    EXPECT_EQ(form->statusDetail().title, "Error");
}

TEST_F(CloudSettingsTest, ExistingPlaysAskHowToCountThem)
{
    // One track with plays is enough to bring up the question, which the library from SetUp does
    // not.
    device->library->trackList[1].playCount = 3;
    // An answer is the index of a button in the order listed below, and it has to be queued before
    // the call that opens the alert.
    dialogs.alertAnswers << 2;  // "Cancelar"
    form->setSyncEnabled(true);
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, "Reproducciones existentes");
    EXPECT_EQ(dialogs.alerts[0].buttons,
              QStringList({"Sumar mis reproducciones", "Ignorar las existentes", "Cancelar"}));
    // Gives the event loop time, so that a switch-on started despite the cancel would show.
    processEventsFor(100);
    EXPECT_FALSE(device->sync().isEnabled());

    dialogs.alertAnswers << 1;  // "Ignorar las existentes"
    turnOn();
    // The choice has to leave its mark in the sync state and not just turn sync on.
    EXPECT_FALSE(device->sync().state().ignored.isEmpty());
}

TEST_F(CloudSettingsTest, TheSwitchStaysOffWhileTheQuestionIsOpen)
{
    device->library->trackList[1].playCount = 3;
    // release ends the fixture's ownership, so form is null from here on. The view is a local of
    // the test and is gone before TearDown resets the device.
    CloudSyncSettingsView view(form.release());
    QList<bool> checkedDuringQuestion;
    // Sampled from inside the alert. A click flips a checkable button at once, so the view must
    // have set the switch back before the question opens.
    dialogs.whileAlertOpen = [&](const AlertRequest&) { checkedDuringQuestion << view.syncSwitch()->isChecked(); };
    for (const int answer : {2, 0}) {  // "Cancelar", then "Sumar mis reproducciones"
        dialogs.alertAnswers << answer;
        // Holds in the second round as well, because the first one was cancelled.
        ASSERT_FALSE(view.syncSwitch()->isChecked());
        view.syncSwitch()->click();
        processEventsFor(50);
    }
    EXPECT_EQ(checkedDuringQuestion, (QList<bool>{false, false}));
    // On once the client has switched sync on.
    EXPECT_TRUE(waitUntil([&] { return device->sync().isEnabled() && view.syncSwitch()->isChecked(); }));
    // The callback refers to a local of this test, while dialogs belongs to the fixture and lives
    // longer.
    dialogs.whileAlertOpen = nullptr;
}

TEST_F(CloudSettingsTest, RepairsRunOnlyAfterTheirConfirmation)
{
    turnOn();
    // Each entry pairs a request with the title of its question and the label of the button that
    // confirms it.
    const struct {
        std::function<void()> ask;
        QString title, action;
    } asks[] = {
        {[&] { form->askDiscard(); }, "Confirmar: descartar reproducciones propias", "Descartar"},
        {[&] { form->askRepair(); }, "Confirmar: recuperar contadores originales", "Recuperar"},
        {[&] { form->askReset(); }, "¿Borrar los datos de la nube?", "Borrar datos de la nube"},
    };
    for (const auto& a : asks) {
        // Taken before the question opens. An unchanged count after the cancel shows that no
        // database call was made.
        const int before = int(db().calls().size());
        // These questions have two buttons, so cancel is 1 here and not 2 as in the question about
        // existing plays.
        dialogs.alertAnswers << 1;  // "Cancelar"
        a.ask();
        ASSERT_FALSE(dialogs.alerts.isEmpty());
        EXPECT_EQ(dialogs.alerts.last().message, a.title);
        EXPECT_EQ(dialogs.alerts.last().buttons, QStringList({a.action, "Cancelar"}));
        processEventsFor(100);
        EXPECT_EQ(int(db().calls().size()), before) << a.title.toStdString();
    }
    // Alerts are kept in the order they were shown, and turning sync on added none, so index 2 is
    // the reset question from the loop's third entry.
    EXPECT_EQ(dialogs.alerts[2].informative,
              "Se borran los datos de Sondrel en la nube y la sincronización queda desactivada. Tu biblioteca en este "
              "dispositivo no se toca.");

    dialogs.alertAnswers << 0;
    form->askDiscard();
    ASSERT_TRUE(waitUntil([&] { return !db().callsOf(Op::modifyRecords).isEmpty() && !device->sync().isSyncing(); }));
    dialogs.alertAnswers << 0;
    form->askReset();
    // The deleted zone and the switched-off client are awaited one by one, since neither is
    // promised by the time askReset returns.
    ASSERT_TRUE(waitUntil([&] { return !db().callsOf(Op::deleteZone).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !device->sync().isEnabled(); }));
    EXPECT_EQ(form->sections(), (QList<Section>{Section::toggle, Section::reset}));
}

TEST_F(CloudSettingsTest, RepublishCyclesThroughItsStates)
{
    Playlist list;
    list.id = QUuid::createUuid();
    list.name = "Lista";
    list.trackIDs = {device->library->trackList[0].id};
    list.dateCreated = list.dateModified = Date::now();
    list.symbolName = "music.note";
    list.colorHex = "#AA3311";
    device->library->playlistList = {list};
    turnOn();
    // Counted once the first pass has ended, so a higher number later comes from republishing.
    const auto saves = db().callsOf(Op::modifyRecords).size();
    form->republish();
    // The working state is set within the call, so it can be checked without a wait.
    EXPECT_EQ(form->republishState(), CloudSyncSettingsController::RepublishState::working);
    EXPECT_EQ(form->republishTitle(), "Reenviando…");
    form->republish();  // ignored while working
    ASSERT_TRUE(waitUntil([&] { return form->republishState() == CloudSyncSettingsController::RepublishState::done; }));
    EXPECT_EQ(form->republishTitle(), "Listas reenviadas");
    EXPECT_GT(db().callsOf(Op::modifyRecords).size(), saves);
    // Nothing is called in between: done falls back to idle by itself after the 0.2 seconds set in
    // SetUp.
    ASSERT_TRUE(waitUntil([&] { return form->republishState() == CloudSyncSettingsController::RepublishState::idle; }));
    EXPECT_EQ(form->republishTitle(), "Reenviar listas a la nube");
}

TEST_F(CloudSettingsTest, WhileAPassRunsResetAndSyncNowWait)
{
    turnOn();
    // Slows the database down so that the pass is still running during the checks below, the
    // building of the view included.
    db().delayMs = 300;
    form->syncNow();
    ASSERT_TRUE(waitUntil([&] { return device->sync().status().isSyncing(); }));
    EXPECT_FALSE(form->canReset());
    EXPECT_FALSE(form->canSyncNow());
    const auto detail = form->statusDetail();
    EXPECT_EQ(detail.title, "Sincronizando…");
    EXPECT_EQ(detail.progressText, device->sync().progressText());

    // The widget shows the same: disabled buttons and the status column.
    CloudSyncSettingsView view(form.release());
    EXPECT_FALSE(view.button("Restablecer la nube…")->isEnabled());
    EXPECT_FALSE(view.button("Sincronizar ahora")->isEnabled());
    EXPECT_TRUE(view.texts().contains("Sincronizando…"));
    ASSERT_TRUE(waitUntil([&] { return !device->sync().isSyncing(); }));
    // Gives the queued redraw its turn before the buttons are looked up.
    processEventsFor(50);
    EXPECT_TRUE(view.button("Restablecer la nube…")->isEnabled());
    EXPECT_TRUE(view.texts().contains("Sincronizado"));
    EXPECT_TRUE(view.texts().contains("Diagnóstico"));

    // Switching off from the widget hides the sections that exist only while on.
    view.syncSwitch()->click();
    processEventsFor(50);
    EXPECT_FALSE(view.syncSwitch()->isChecked());
    EXPECT_FALSE(view.texts().contains("Diagnóstico"));
    // button returns null for a title it does not find, so a missing button is told by the
    // pointer.
    EXPECT_EQ(view.button("Sincronizar ahora"), nullptr);
    EXPECT_NE(view.button("Restablecer la nube…"), nullptr);
}

// Counts the forms a view's scroll area is given.
class FormCounter : public QObject {
public:
    int forms = 0;
    // QScrollArea makes the widget it is given a child of its viewport, so each new form reaches
    // the viewport as one ChildAdded event. The base filter returns false, which lets the event go
    // on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded)
            ++forms;
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(CloudSettingsTest, ChangesOfOneTurnRedrawTheFormOnce)
{
    turnOn();
    CloudSyncSettingsView view(form.release());
    FormCounter counter;
    // Installed after the view is built, so the first form is not counted.
    view.findChild<QScrollArea*>()->viewport()->installEventFilter(&counter);
    CloudSyncManager& client = device->sync();
    // A pass's end publishes its diagnostics, its date and its status one after the other.
    const auto passEnds = [&] {
        Q_EMIT client.diagnosticsChanged();
        Q_EMIT client.lastSyncDateChanged();
        Q_EMIT client.statusChanged();
    };
    passEnds();
    // Three signals have been handled and no form made yet: the redraw is left for the event loop,
    // where the three become one.
    EXPECT_EQ(counter.forms, 0);
    processEventsFor(50);
    EXPECT_EQ(counter.forms, 1);
    // Read before the event loop's turn, the form is already the new one, and it is not made again after.
    passEnds();
    EXPECT_TRUE(view.texts().contains("Sincronizado"));
    // Asking for the texts made the pending form at once, which takes the count from 1 to 2. The
    // redraw still queued then has nothing left to do.
    EXPECT_EQ(counter.forms, 2);
    processEventsFor(50);
    EXPECT_EQ(counter.forms, 2);
}

}  // namespace

TEST_F(CloudSettingsTest, WhenSwitchingOnFailsTheReasonShowsBesideTheSwitch)
{
    CloudSyncSettingsView view(form.release());
    view.resize(580, 600);  // the preferences window's size
    view.show();
    // Must come before the click, so that the very first pass fails.
    store.setOnline(false);
    view.syncSwitch()->click();
    ASSERT_TRUE(waitUntil([&] { return device->sync().status().kind == CloudSyncStatus::Kind::failed; }));
    processEventsFor(50);
    // A failed pass leaves the switch on, unlike a missing account, which keeps sync off.
    ASSERT_TRUE(view.syncSwitch()->isChecked());
    const QString reason = device->sync().status().reason;
    ASSERT_TRUE(reason.contains("Sin conexión")) << reason.toStdString();

    // Seen without scrolling, in the switch's own group, under the switch.
    QLabel* shown = nullptr;
    // Climbs from the switch to the scroll area around it. Despite its name the variable ends up
    // holding the scroll area itself, whose viewport is taken below, or null if there is none.
    QWidget* viewport = view.syncSwitch()->parentWidget();
    while (viewport && !viewport->inherits("QAbstractScrollArea"))
        viewport = viewport->parentWidget();
    ASSERT_NE(viewport, nullptr);
    const QWidget* visible = static_cast<QAbstractScrollArea*>(viewport)->viewport();
    for (QLabel* l : view.content()->findChildren<QLabel*>()) {
        if (l->text() != reason || !l->isVisible())
            continue;
        // isVisible stays true for a label that is scrolled out of sight, so its rectangle is
        // mapped to the viewport and must lie wholly inside.
        const QRect where(l->mapTo(visible, QPoint(0, 0)), l->size());
        // The label sits one container deeper than the switch, so its grandparent has to be the
        // switch's parent.
        if (visible->rect().contains(where) && l->parentWidget()->parentWidget() == view.syncSwitch()->parentWidget())
            shown = l;
    }
    ASSERT_NE(shown, nullptr) << "the reason is not beside the switch";
    EXPECT_GT(shown->mapTo(visible, QPoint(0, 0)).y(), view.syncSwitch()->mapTo(visible, QPoint(0, 0)).y());

    // Gone once a pass gets through.
    store.setOnline(true);
    // Goes through the view's controller because the fixture's own pointer was released.
    view.controller().syncNow();
    ASSERT_TRUE(waitUntil([&] { return device->sync().status().kind == CloudSyncStatus::Kind::synced; }));
    processEventsFor(50);
    EXPECT_FALSE(view.texts().contains(reason));
}
