/*
 * Runs the export and import flows from end to end, with scripted dialogs in place of a user. A
 * test queues the answers first, calls the flow, and then looks at the recorded panels and alerts,
 * the files in the temporary folder and the playlists in the store. A flow that finds no queued
 * answer sees a cancelled panel, so the order of queueing and calling matters. Panels and alerts
 * pile up during a test, which is why later checks use higher indexes or unchanged counts.
 */
#include "playlists/SmartlistFile.h"
#include "playlists/SmartlistFlows.h"
#include "playlists/PlaylistCatalogue.h"

#include "library/LibraryFixture.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace sondrel;
using test::ScriptedDialogs;

namespace {

const Date kFlowsNow{790000000.0};

class SmartlistFlows : public test::LibraryTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the store it provides is read below to count the
        // lists already present.
        LibraryTest::SetUp();
        Clock::setForTesting([] { return kFlowsNow; });
        // The scope puts the scripted dialogs in force. Holding it in an optional lets it start
        // here and end in TearDown, instead of lasting as long as the fixture object.
        m_scope.emplace(dialogs);
        m_before = store().smartPlaylists().size();  // the seeded defaults
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, so the dialogs and the clock are released before the library
        // goes away.
        m_scope.reset();
        Clock::setForTesting({});
        LibraryTest::TearDown();
    }

    QString writeFile(const QString& name, const QByteArray& bytes) { return test::writeTestFile(tempPath(name), bytes); }
    static QByteArray readFile(const QString& path) { return test::readTestFile(path); }
    // Everything after the lists present at the start. This relies on new lists going to the end
    // and on no test removing a seeded one.
    QList<SmartPlaylist> added() { return store().smartPlaylists().mid(m_before); }

    // Sets every criterion to something recognisable, and uses a name with characters that a file
    // name has to replace. The ids are new on each call, so two results agree in their criteria
    // but not as whole values.
    static SmartPlaylist rockList()
    {
        SmartPlaylist l;
        l.id = QUuid::createUuid();
        l.name = QStringLiteral("Rock/Pop: 2024");
        l.rules = {{QUuid::createUuid(), RuleType::genre, QStringLiteral("Rock"), false, {}},
                   {QUuid::createUuid(), RuleType::ratingAtLeast, QStringLiteral("4"), true, QStringLiteral("atLeast")}};
        l.limit = 20;
        l.matchAll = false;
        l.sortOrder = SmartSortOrder::artist;
        l.symbolName = QStringLiteral("guitars");
        l.colorHex = QStringLiteral("#EF4444");
        l.dateCreated = Date{1000};
        return l;
    }

    // Declared before m_scope so that it is destroyed after it, and the scope never refers to
    // dialogs that are gone.
    ScriptedDialogs dialogs;
    std::optional<ScopedDialogs> m_scope;
    qsizetype m_before = 0;
};

}  // namespace

TEST_F(SmartlistFlows, ExportWritesTheCriteriaWhereTheUserChose)
{
    const QString target = tempPath(QStringLiteral("elegido.smartlist"));
    // The chosen name differs from the proposed one, so finding the file here shows that the
    // user's answer decides the path.
    dialogs.saveAnswers.enqueue(target);
    exportSmartlistFile(rockList());

    ASSERT_EQ(dialogs.savePanels.size(), 1);
    EXPECT_EQ(dialogs.savePanels[0].title, QStringLiteral("Exportar criterios"));
    EXPECT_EQ(dialogs.savePanels[0].confirmTitle, QStringLiteral("Exportar"));
    EXPECT_EQ(dialogs.savePanels[0].proposedName, QStringLiteral("Rock-Pop- 2024.smartlist"));
    // Two separate rockList() calls can be compared byte by byte because the ids, which differ,
    // are not written.
    EXPECT_EQ(readFile(target), *encodeSmartlist(rockList()));
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_EQ(dialogs.unexpected, 0);
    EXPECT_EQ(QDir(tempPath(QString())).entryList(QDir::Files), QStringList{"elegido.smartlist"});  // no temporary left
}

TEST_F(SmartlistFlows, ExportCancelledWritesNothing)
{
    exportSmartlistFile(rockList());  // no answer queued: cancelled
    // The panel did appear, and cancelling it is not an error, so there is neither an alert nor a
    // file.
    EXPECT_EQ(dialogs.savePanels.size(), 1);
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_TRUE(QDir(tempPath(QString())).entryList(QDir::Files).isEmpty());
}

TEST_F(SmartlistFlows, ExportFailuresShowTheAlert)
{
    SmartPlaylist broken = rockList();
    // A lone surrogate makes encoding fail. Encoding comes before the panel, so the user is not
    // asked for a place to save something that cannot be written.
    broken.name = QString(QChar(0xDC00));
    exportSmartlistFile(broken);
    EXPECT_TRUE(dialogs.savePanels.isEmpty());  // no panel when the list cannot be encoded
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("No se pudo completar la operación"));
    EXPECT_EQ(dialogs.alerts[0].informative, QStringLiteral("No se pudieron exportar los criterios."));
    EXPECT_EQ(dialogs.alerts[0].buttons, QStringList{"Aceptar"});
    EXPECT_EQ(dialogs.alerts[0].style, AlertStyle::warning);

    // A folder that does not exist: the system's description of the failure.
    dialogs.saveAnswers.enqueue(tempPath(QStringLiteral("no-such-folder/x.smartlist")));
    exportSmartlistFile(rockList());
    ASSERT_EQ(dialogs.alerts.size(), 2);
    EXPECT_EQ(dialogs.alerts[1].message, QStringLiteral("No se pudo completar la operación"));
    // The wording comes from the system and can vary, so the test only requires some text other
    // than the encoding message.
    EXPECT_FALSE(dialogs.alerts[1].informative.isEmpty());
    EXPECT_NE(dialogs.alerts[1].informative, QStringLiteral("No se pudieron exportar los criterios."));
}

TEST_F(SmartlistFlows, ImportAppendsEachCriteriaFileAndCountsTheOthers)
{
    // The two bad files lie between the good ones, which shows that a failure does not stop the
    // import and that the good ones keep their order. One is not JSON and the other is JSON with
    // an array at the top; both count as failures, giving a single alert for 2 files.
    const QString first = writeFile(QStringLiteral("a.smartlist"), *encodeSmartlist(rockList()));
    const QString notJson = writeFile(QStringLiteral("b.smartlist"), "no es JSON");
    const QString array = writeFile(QStringLiteral("c.json"), R"([{"rules":[]}])");
    const QString second = writeFile(QStringLiteral("d.smartlist"), R"({"name":" Segunda ","rules":[]})");
    dialogs.openAnswers.enqueue({first, notJson, array, second});
    importSmartlistFiles();

    ASSERT_EQ(dialogs.openPanels.size(), 1);
    EXPECT_EQ(dialogs.openPanels[0].title, QStringLiteral("Importar criterios"));
    EXPECT_EQ(dialogs.openPanels[0].confirmTitle, QStringLiteral("Importar"));
    EXPECT_TRUE(dialogs.openPanels[0].allowsMultiple);

    const QList<SmartPlaylist> lists = added();
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[0].name, QStringLiteral("Rock/Pop: 2024"));
    EXPECT_EQ(lists[0].limit, 20);
    EXPECT_FALSE(lists[0].matchAll);
    EXPECT_EQ(lists[0].sortOrder, SmartSortOrder::artist);
    ASSERT_EQ(lists[0].rules.size(), 2);
    EXPECT_TRUE(lists[0].rules[1].isNegated);
    EXPECT_NE(lists[0].id, rockList().id);
    // The file carries no look, so the import picks one. The test accepts any catalogue symbol
    // except the first and any palette colour, without tying itself to a particular choice.
    EXPECT_TRUE(playlistCatalogue::symbols().mid(1).contains(lists[0].symbolName));
    EXPECT_TRUE(std::any_of(playlistCatalogue::palette().cbegin(), playlistCatalogue::palette().cend(),
                            [&](const PaletteColor& c) { return c.hex == lists[0].colorHex; }));
    EXPECT_EQ(lists[0].dateModified, kFlowsNow);
    EXPECT_EQ(lists[1].name, QStringLiteral("Segunda"));

    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("No se pudo completar la operación"));
    EXPECT_EQ(dialogs.alerts[0].informative,
              QStringLiteral("2 archivos no tienen el formato de criterios de una lista inteligente."));
    EXPECT_EQ(dialogs.alerts[0].buttons, QStringList{"Aceptar"});

    // Saved: a new store reads both from the smart-playlist file.
    const QList<SmartPlaylist> stored = reloaded().smartPlaylists();
    // Reading through a second store shows that the import reached the disk and not just the lists
    // in memory.
    ASSERT_EQ(stored.size(), m_before + 2);
    EXPECT_EQ(stored.last().name, QStringLiteral("Segunda"));
}

TEST_F(SmartlistFlows, ImportWithOneFailureOrNone)
{
    const QString good = writeFile(QStringLiteral("ok.smartlist"), R"({"rules":[]})");
    // A file that cannot be read counts the same as one with the wrong content. With one failure
    // the alert uses the singular text, and the good file is still added under the fallback name.
    dialogs.openAnswers.enqueue({good, tempPath(QStringLiteral("gone.smartlist"))});  // the second cannot be read
    importSmartlistFiles();
    EXPECT_EQ(added().size(), 1);
    EXPECT_EQ(added()[0].name, QStringLiteral("Importada"));
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].informative,
              QStringLiteral("El archivo no tiene el formato de criterios de una lista inteligente."));

    dialogs.openAnswers.enqueue({good, good});  // the same file twice: two lists, no alert
    importSmartlistFiles();
    // The one list from before plus two from this call. The alert count stays at 1 because the
    // earlier alert is still recorded.
    EXPECT_EQ(added().size(), 3);
    EXPECT_EQ(dialogs.alerts.size(), 1);

    importSmartlistFiles();  // cancelled
    EXPECT_EQ(added().size(), 3);
    EXPECT_EQ(dialogs.alerts.size(), 1);
}

TEST_F(SmartlistFlows, ExportedFromTheStoreAndImportedBackGivesEqualRules)
{
    store().addSmartPlaylist(rockList());
    // Held by value, so it stays as it was when the import below adds another list to the store.
    const SmartPlaylist original = store().smartPlaylists().last();
    const QString path = tempPath(QStringLiteral("ida-y-vuelta.smartlist"));
    dialogs.saveAnswers.enqueue(path);
    exportSmartlistFile(original);
    dialogs.openAnswers.enqueue({path});
    importSmartlistFiles();

    const SmartPlaylist copy = store().smartPlaylists().last();
    EXPECT_NE(copy.id, original.id);
    EXPECT_EQ(copy.name, original.name);
    EXPECT_EQ(copy.matchAll, original.matchAll);
    EXPECT_EQ(copy.limit, original.limit);
    EXPECT_EQ(copy.sortOrder, original.sortOrder);
    ASSERT_EQ(copy.rules.size(), original.rules.size());
    for (qsizetype i = 0; i < copy.rules.size(); ++i) {
        // Once the ids are shown to differ, the copy takes the original's id. The equality then
        // covers the whole rule, including fields that may be added to it later.
        SmartRule withOriginalId = copy.rules[i];
        EXPECT_NE(withOriginalId.id, original.rules[i].id);
        withOriginalId.id = original.rules[i].id;
        EXPECT_EQ(withOriginalId, original.rules[i]);
    }
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}
