// The statistics page's device section against a real sync client over an in-memory cloud database.

#include "stats/widgets/StatsView.h"

#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "stats/StatsController.h"
#include "stats/widgets/StatsActionButton.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "sync/CloudSyncManager.h"
#include "sync/InMemoryCloudDatabase.h"
#include "sync/InMemoryCloudStore.h"
#include "sync/SharedSyncLibrary.h"
#include "sync/SyncState.h"

#include <QLabel>

using namespace sondrel;
using sondrel::test::waitUntil;
using statspage::Section;

namespace {

// Runs the real StatsView against a real CloudSyncManager whose cloud is m_store, in memory. SetUp
// installs that client as the shared one, already knowing two devices but with sync off. Tests
// switch sync on and then wait, since the view learns of changes through the event loop.
class StatsDevicesTest : public sondrel::test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        LibraryManager::resetForTesting();
        // The clock stands still, so the other device's record stays exactly 3600 seconds old and
        // its row reads one hour.
        Clock::setForTesting([] { return Date::fromUnix(1'800'000'000); });
        // This device and one other that published its total an hour ago.
        SyncState state = SyncState::fresh();
        state.remoteDevices.insert(QStringLiteral("OTRO"), DeviceRec{QStringLiteral("Notebook"), 40,
                                                                     Date::fromUnix(1'800'000'000 - 3600)});
        m_thisDevice = state.deviceID;
        // Written into the folder the client is given below, and before the client exists, so that
        // it starts from this state and not from an empty one.
        ASSERT_TRUE(writeFileAtomically(appSupportPath(CloudSyncManager::stateFileName), *state.encode()));
        CloudSyncManager::Environment env;
        env.library = std::make_shared<SharedSyncLibrary>();
        env.folder = appSupportFolder();
        // The database gets a bare pointer to m_store. The store is a fixture member and TearDown
        // drops the client first, so the pointer stays valid.
        env.makeDatabase = [this](const QString& deviceID) -> std::shared_ptr<CloudDatabase> {
            return std::make_shared<InMemoryCloudDatabase>(&m_store, deviceID);
        };
        auto client = std::make_unique<CloudSyncManager>(std::move(env));
        // Set before the client is installed, since from then on other code can reach it through
        // shared().
        client->computerName = [] { return QStringLiteral("Escritorio"); };
        client->waitStep = 0.01;
        CloudSyncManager::installSharedForTesting(std::move(client));
    }
    void TearDown() override
    {
        // Taken down from the user of the data to its source: the view, then the client it listens
        // to, then the library. Pending saves are waited for, so none is still running when the
        // library is reset and the base class cleans up.
        m_view.reset();
        CloudSyncManager::resetForTesting();
        LibraryManager::waitForPendingSaves();
        LibraryManager::resetForTesting();
        Clock::setForTesting({});
        IsolatedTest::TearDown();
    }

    StatsView& shownView()
    {
        m_view = std::make_unique<StatsView>();
        m_view->resize(760, 660);
        m_view->show();  // asks the sync client for the device totals
        // This covers only the statistics. The device section may appear later, so tests wait for
        // showsDevices() separately.
        EXPECT_TRUE(waitUntil([&] { return !m_view->controller().isComputing(); }));
        return *m_view;
    }

    bool showsDevices() const { return m_view->shownSections().contains(Section::devices); }

    // Finds the rows through their rename button, which this device's row has too, and returns
    // each button's parent. Call it only while the section is shown, and call it anew after a
    // change, because the view may have rebuilt its rows.
    QList<QWidget*> deviceRows() const
    {
        QList<QWidget*> rows;
        for (auto* button : m_view->sectionWidget(Section::devices)->findChildren<StatsActionButton*>("renameDevice"))
            rows << button->parentWidget();
        return rows;
    }

    // findChildren() searches all levels and follows the order of the child widgets, so the
    // expected lists in the tests also fix the order of the labels.
    static QStringList labelTexts(const QWidget* widget)
    {
        QStringList out;
        for (const QLabel* label : widget->findChildren<QLabel*>())
            out << label->text();
        return out;
    }

    // Must outlive the client, whose database points to it.
    InMemoryCloudStore m_store;
    QString m_thisDevice;
    std::unique_ptr<StatsView> m_view;
};

}  // namespace

TEST_F(StatsDevicesTest, SectionFollowsTheSyncSwitchAndTheDeviceCount)
{
    CloudSyncManager& sync = CloudSyncManager::shared();
    StatsView& view = shownView();
    ASSERT_EQ(sync.deviceStats().size(), 2);
    // Two known devices are not enough: the section also needs sync to be on.
    EXPECT_FALSE(showsDevices());  // sync off

    sync.setIsEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return showsDevices(); }));
    EXPECT_EQ(view.shownSections().at(1), Section::devices);
    const QList<QWidget*> rows = deviceRows();
    ASSERT_EQ(rows.size(), 2);
    // The name and the 40 plays come from the record stored in SetUp. This device counts 0 because
    // the library is empty.
    EXPECT_EQ(labelTexts(rows[0]), (QStringList{"Notebook", "Última actividad: hace 1 hora", "40×"}));
    EXPECT_EQ(labelTexts(rows[1]), (QStringList{"Escritorio", "Este dispositivo", "0×"}));
    // This device's remove button keeps its place but is neither seen nor usable.
    auto* otherRemove = rows[0]->findChild<StatsActionButton*>("removeDevice");
    auto* ownRemove = rows[1]->findChild<StatsActionButton*>("removeDevice");
    // isHidden() tells whether the widget itself was hidden, whatever the state of its parents, so
    // it suits a button inside a scrolled page.
    EXPECT_FALSE(otherRemove->isHidden());
    EXPECT_EQ(otherRemove->toolTip(), "Quitar");
    EXPECT_TRUE(ownRemove->isHidden());
    EXPECT_FALSE(ownRemove->isEnabled());
    EXPECT_TRUE(ownRemove->toolTip().isEmpty());
    EXPECT_EQ(rows[1]->findChild<StatsActionButton*>("renameDevice")->toolTip(), "Cambiar nombre");

    sync.setIsEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return !showsDevices(); }));
}

TEST_F(StatsDevicesTest, RenameAndRemoveGoThroughTheSyncClient)
{
    CloudSyncManager& sync = CloudSyncManager::shared();
    // Here sync is on before the view exists, the reverse of the previous test, so the section
    // must also appear from the initial state.
    sync.setIsEnabled(true);
    shownView();
    ASSERT_TRUE(waitUntil([&] { return showsDevices(); }));
    // Dialogs take their answers from these queues and record what they were asked. An answer must
    // therefore be queued before the click that opens the dialog.
    test::ScriptedDialogs dialogs;
    ScopedDialogs scoped(dialogs);

    // Cancelled: nothing changes.
    dialogs.promptAnswers << std::nullopt;
    deviceRows()[1]->findChild<StatsActionButton*>("renameDevice")->click();
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.prompts[0].message, "Cambiar nombre");
    EXPECT_EQ(dialogs.prompts[0].informative, "Así se mostrará este dispositivo en todos tus dispositivos.");
    EXPECT_EQ(dialogs.prompts[0].initialText, "Escritorio");
    EXPECT_EQ(dialogs.prompts[0].confirmTitle, "Guardar");
    // A change would arrive through the event loop, so the loop runs for a while before the test
    // concludes that nothing happened.
    test::processEventsFor(100);
    EXPECT_FALSE(sync.state().nameOverride.has_value());

    // Saved unchanged: still handed over, to the current name.
    dialogs.promptAnswers << QStringLiteral("Escritorio");
    deviceRows()[1]->findChild<StatsActionButton*>("renameDevice")->click();
    // The name now exists as an override although the text did not change; after the cancelled
    // prompt there was none.
    ASSERT_TRUE(waitUntil([&] { return sync.state().nameOverride == QStringLiteral("Escritorio"); }));

    dialogs.promptAnswers << QStringLiteral("Estudio");
    deviceRows()[1]->findChild<StatsActionButton*>("renameDevice")->click();
    ASSERT_TRUE(waitUntil([&] { return sync.state().nameOverride == QStringLiteral("Estudio"); }));
    // The size is tested first because the rows may be in the middle of a rebuild, when index 1
    // need not exist.
    ASSERT_TRUE(waitUntil([&] { return deviceRows().size() == 2 && labelTexts(deviceRows()[1]).contains("Estudio"); }));

    // Removing the other device: asked first, cancel keeps it.
    dialogs.alertAnswers << 1;
    deviceRows()[0]->findChild<StatsActionButton*>("removeDevice")->click();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, "Quitar Notebook");
    EXPECT_TRUE(dialogs.alerts[0].informative.isEmpty());
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{"Quitar", "Cancelar"}));
    test::processEventsFor(100);
    EXPECT_TRUE(sync.state().remoteDevices.contains("OTRO"));

    // The same question again, now confirmed. The client's state is waited for first, then the
    // view that follows it.
    dialogs.alertAnswers << 0;
    deviceRows()[0]->findChild<StatsActionButton*>("removeDevice")->click();
    ASSERT_TRUE(waitUntil([&] { return !sync.state().remoteDevices.contains("OTRO"); }));
    // One device left: the section goes.
    ASSERT_TRUE(waitUntil([&] { return !showsDevices(); }));
    EXPECT_EQ(dialogs.unexpected, 0);
}
