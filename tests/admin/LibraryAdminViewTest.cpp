/*
 * Drives the admin window through its real widgets: the figures and progress bars, the backup
 * export and import sheet, the duplicate review sheet, translation, theming and the layout of the
 * status line. A test fills the store, opens the view, clicks buttons and reads labels, with the
 * alerts and file dialogs answered from queues. Some effects are there when click() returns, such
 * as a restore or a merge; others, such as an export, an opened import sheet or recomputed
 * figures, arrive through the event loop and are waited for. The view must be opened before its
 * parts are read.
 */
#include "admin/AdminFixture.h"
#include "admin/widgets/BackupImportSheet.h"
#include "admin/widgets/DuplicatesReviewSheet.h"
#include "admin/widgets/LibraryAdminLabel.h"
#include "admin/widgets/LibraryAdminProgress.h"
#include "admin/widgets/LibraryAdminView.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/Fonts.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTranslator>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>

using namespace sondrel;
using sondrel::test::waitUntil;

namespace {

class LibraryAdminViewTest : public test::AdminTest {
protected:
    void TearDown() override
    {
        // The view goes first, while the fixture it works on is still set up. Left to the member's
        // own destruction, it would outlive the base class's TearDown().
        view.reset();
        AdminTest::TearDown();
    }
    // A second call replaces the view, so references from an earlier call and pointers to its
    // parts become invalid.
    LibraryAdminView& open()
    {
        view = std::make_unique<LibraryAdminView>();
        // Paths to be revealed are collected in a list instead of being handed to the desktop.
        view->controller().revealFile = [this](const QString& path) { revealed << path; };
        view->resize(640, 560);
        view->show();
        return *view;
    }
    // Needs a prior open(), as the pointer is null until then.
    const LibraryAdminView::Parts& parts() const { return view->parts(); }

    std::unique_ptr<LibraryAdminView> view;
};

}  // namespace

TEST_F(LibraryAdminViewTest, ShowsTheFiguresOfTheLibrary)
{
    // Two tracks share this file, and the window must still show 512 KB rather than the double.
    storeFile(QStringLiteral("a.mp3"), 512 * 1024);
    Track unknown = storedTrack(QStringLiteral("Tema"), QStringLiteral("a.mp3"));
    unknown.album = QStringLiteral("Unknown Album");
    store().setTracks({unknown, storedTrack(QStringLiteral("tema"), QStringLiteral("a.mp3")), makeTrack(QStringLiteral("Otra"))});
    store().setPlaylists({makePlaylist(QStringLiteral("Una")), makePlaylist(QStringLiteral("Dos"))});
    open();
    EXPECT_EQ(parts().songsValue->text(), QStringLiteral("3"));
    EXPECT_EQ(parts().listsValue->text(), QStringLiteral("2"));
    EXPECT_EQ(parts().volumeValue->text(), QStringLiteral("3 canciones"));
    EXPECT_EQ(parts().duplicatesValue->text(), QStringLiteral("2 canciones"));
    // isHidden() tells whether the widget itself was hidden, whatever the state of its parents, so
    // it suits rows and bars inside a scrolled page.
    EXPECT_FALSE(parts().cleanUnknownRow->isHidden());
    EXPECT_EQ(parts().cleanUnknownButton->text(), QStringLiteral("Limpiar \"Unknown Album\" (1)"));
    EXPECT_TRUE(parts().statusBar->isHidden());
    EXPECT_TRUE(waitUntil([&] { return parts().spaceValue->text() == QStringLiteral("512 KB"); }));

    // The row disappears once the figures are recomputed and no album with that name is left.
    parts().cleanUnknownButton->click();
    EXPECT_TRUE(waitUntil([&] { return parts().cleanUnknownRow->isHidden(); }));

    store().setArtworkFetchTotal(8);
    store().setArtworkFetchDone(3);
    // A progress above 1 must not push the bar beyond its last step. The count beside it comes
    // from the done and total figures, so it still reads 3/8.
    store().setArtworkFetchProgress(1.7);
    store().setArtworkFetchStatus(QStringLiteral("Buscando portadas…"));
    store().setIsFetchingArtwork(true);
    EXPECT_FALSE(parts().artworkProgress->isHidden());
    EXPECT_TRUE(parts().artworkButtons->isHidden());
    EXPECT_EQ(parts().artworkProgress->bar()->value(), LibraryAdminProgress::barSteps);  // clamped
    EXPECT_EQ(parts().artworkProgress->count()->text(), QStringLiteral("3/8"));
    // Counters: the system font with digits of one width, not a typewriter face.
    EXPECT_EQ(QFontInfo(parts().artworkProgress->count()->font()).family(), QFontInfo(monospacedDigitFont(12)).family());
    EXPECT_EQ(parts().artworkProgress->count()->font().pixelSize(), 12);
    EXPECT_FALSE(parts().reviewDuplicatesButton->isEnabled());
    EXPECT_FALSE(parts().deleteAllButton->isEnabled());
    // While the job runs its progress replaces the buttons. Once it ends, the last status moves to
    // a label of its own and stays readable.
    store().setArtworkFetchStatus(QStringLiteral("12 portadas nuevas"));
    store().setIsFetchingArtwork(false);
    EXPECT_TRUE(parts().artworkProgress->isHidden());
    EXPECT_FALSE(parts().artworkStatus->isHidden());
    EXPECT_EQ(parts().artworkStatus->text(), QStringLiteral("12 portadas nuevas"));
    EXPECT_TRUE(parts().reviewDuplicatesButton->isEnabled());
}

TEST_F(LibraryAdminViewTest, ExportThenSelectiveRestoreThroughTheWindows)
{
    Track song = makeTrack(QStringLiteral("Canción"));
    song.rating = 4;
    const Playlist keep = makePlaylist(QStringLiteral("Viaje"), {song.id});
    const Playlist skip = makePlaylist(QStringLiteral("Gimnasio"), {song.id});
    store().setTracks({song});
    store().setPlaylists({keep, skip});
    UserDefaults::standard().set(QStringLiteral("userName"), QStringLiteral("Ana"));
    open();

    const QString path = tempPath(QStringLiteral("copia.json"));
    dialogs.saveAnswers.enqueue(path);
    parts().exportButton->click();
    // The export goes on after click() returns. Until it ends the button is off and the spinner
    // shows.
    EXPECT_FALSE(parts().exportButton->isEnabled());
    EXPECT_FALSE(parts().workingSpinner->isHidden());
    ASSERT_TRUE(waitUntil([&] { return parts().exportButton->isEnabled(); }));
    EXPECT_TRUE(parts().workingSpinner->isHidden());
    EXPECT_EQ(parts().statusLabel->text(), QStringLiteral("Backup guardado: copia.json"));
    EXPECT_FALSE(parts().statusBar->isHidden());

    // The library and the profile now differ from the backup in rating, playlists and user name,
    // so what the restore touches can be told from what it leaves.
    Track changed = song;
    changed.rating = 1;
    store().setTracks({changed});
    store().setPlaylists({});
    UserDefaults::standard().set(QStringLiteral("userName"), QStringLiteral("Beto"));

    dialogs.openAnswers.enqueue({path});
    parts().importButton->click();
    // Starting an import clears the message of the export.
    EXPECT_TRUE(parts().statusBar->isHidden());
    // The sheet appears only once the chosen file has been read, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return view->importSheet() != nullptr; }));
    BackupImportSheet& sheet = *view->importSheet();
    ASSERT_EQ(sheet.playlistChecks().size(), 2);
    ASSERT_TRUE(sheet.settingsCheck());
    EXPECT_EQ(sheet.playlistsToggle()->text(), QStringLiteral("Ninguna"));
    // The checks follow the order of the playlists in the backup. With one of them off, the toggle
    // offers to select them all again.
    sheet.playlistChecks()[1]->click();  // "Gimnasio" off
    EXPECT_EQ(sheet.playlistsToggle()->text(), QStringLiteral("Todas"));
    sheet.settingsCheck()->click();  // profile off
    sheet.metaCheck()->click();      // song data off: covers follow
    EXPECT_FALSE(sheet.artworkCheck()->isEnabled());
    sheet.confirmButton()->click();

    // The restore is complete when the click returns. The one checked playlist is back, while the
    // rating stays 1 and the name stays "Beto", not the 4 and "Ana" from the backup.
    ASSERT_EQ(store().playlists().size(), 1);
    EXPECT_EQ(store().playlists()[0].name, QStringLiteral("Viaje"));
    EXPECT_EQ(store().tracks()[0].rating, 1);
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("userName")), QStringLiteral("Beto"));
    EXPECT_EQ(parts().statusLabel->text(), QStringLiteral("1 lista importada."));
    // The sheet goes away later through the event loop, so the reference to it must not be used
    // from here on.
    EXPECT_TRUE(waitUntil([&] { return view->importSheet() == nullptr; }));

    // Cancelling a second sheet restores nothing.
    dialogs.openAnswers.enqueue({path});
    parts().importButton->click();
    ASSERT_TRUE(waitUntil([&] { return view->importSheet() != nullptr; }));
    view->importSheet()->cancelButton()->click();
    EXPECT_EQ(store().playlists().size(), 1);
    // The text is empty because starting this import cleared the earlier message and cancelling
    // writes none.
    EXPECT_EQ(parts().statusLabel->text(), QString());
}

TEST_F(LibraryAdminViewTest, DuplicateReviewSheetMergesTheChosenCopy)
{
    Track first = makeTrack(QStringLiteral("Tema"));
    Track second = makeTrack(QStringLiteral("tema"));
    second.playCount = 4;  // suggested
    store().setTracks({first, second});
    open();
    ASSERT_TRUE(parts().reviewDuplicatesButton->isEnabled());
    parts().reviewDuplicatesButton->click();
    ASSERT_TRUE(view->duplicatesSheet());
    DuplicatesReviewSheet& sheet = *view->duplicatesSheet();
    ASSERT_EQ(sheet.radios().size(), 2);
    EXPECT_FALSE(sheet.radios()[0]->isChecked());
    EXPECT_TRUE(sheet.radios()[1]->isChecked());
    // Choosing the other copy goes against the suggestion and must switch off its radio, since a
    // group keeps one copy.
    sheet.radios()[0]->click();
    EXPECT_TRUE(sheet.radios()[0]->isChecked());
    EXPECT_FALSE(sheet.radios()[1]->isChecked());

    dialogs.alertAnswers.enqueue(0);
    sheet.mergeButton()->click();
    ASSERT_EQ(store().tracks().size(), 1);
    EXPECT_EQ(store().tracks()[0].id, first.id);
    // The kept copy had no plays of its own and takes the 4 of the removed one.
    EXPECT_EQ(store().tracks()[0].playCount, 4);
    EXPECT_EQ(parts().statusLabel->text(), QStringLiteral("Duplicados combinados: se eliminó 1 copia."));
    // With one song left there is no group, and the button goes off when the figures catch up.
    EXPECT_TRUE(waitUntil([&] { return !parts().reviewDuplicatesButton->isEnabled(); }));
}

TEST_F(LibraryAdminViewTest, EmptyReviewSheetSaysSoAndCannotMerge)
{
    store().setTracks({makeTrack(QStringLiteral("Sola"))});
    open();
    // Called directly, because the button that leads here is off when there are no duplicates.
    view->reviewDuplicates();
    ASSERT_TRUE(view->duplicatesSheet());
    EXPECT_FALSE(view->duplicatesSheet()->mergeButton()->isEnabled());
    bool saysNone = false;
    // The message has no accessor of its own, so it is searched for among the sheet's labels.
    for (QLabel* label : view->duplicatesSheet()->findChildren<QLabel*>())
        saysNone |= label->text() == QStringLiteral("No se encontraron canciones duplicadas.");
    EXPECT_TRUE(saysNone);
}

// Marks every text that goes through the translation lookup while it lives.
class MarkingTranslator : public QTranslator {
public:
    // Installing in the constructor and removing in the destructor keeps the marks to one scope,
    // even when an assertion leaves the test early.
    MarkingTranslator() { QCoreApplication::installTranslator(this); }
    ~MarkingTranslator() override { QCoreApplication::removeTranslator(this); }
    // A QTranslator with no file loaded reports itself as empty, and installing an empty one sends
    // no language change event.
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char*, int) const override
    {
        // Context, disambiguation and number are ignored, so the source text comes back in marks
        // whatever the lookup. Placeholders remain inside and are filled in afterwards.
        return QStringLiteral("‹") + QString::fromUtf8(source) + QStringLiteral("›");
    }
};

TEST_F(LibraryAdminViewTest, EveryTextOfTheWindowGoesThroughTranslation)
{
    storeFile(QStringLiteral("a.mp3"), 2048);
    Track unknown = storedTrack(QStringLiteral("Tema"), QStringLiteral("a.mp3"));
    unknown.album = QStringLiteral("Unknown Album");
    store().setTracks({unknown, storedTrack(QStringLiteral("tema"), QStringLiteral("a.mp3"))});
    // Has to exist before open(), since texts looked up while the window is built would otherwise
    // miss their marks.
    const MarkingTranslator marking;
    open();
    // Sizes such as "2 KB" contain letters but are formatted without the translation lookup, so
    // they are exempt.
    static const QRegularExpression size(QStringLiteral("^[0-9.]+ [KMG]B$"));
    QStringList unmarked;
    // Text with no letter in it, such as a bare count, has nothing to translate and passes.
    // Offending texts are collected so that one failure lists them together.
    const auto check = [&](const QString& text) {
        if (text.contains(QRegularExpression(QStringLiteral("\\p{L}"))) && !text.contains(QStringLiteral("‹")) &&
            !size.match(text).hasMatch())
            unmarked << text;
    };
    for (const QLabel* label : view->findChildren<QLabel*>())
        check(label->text());
    for (const QAbstractButton* button : view->findChildren<QAbstractButton*>())
        check(button->text());
    check(view->windowTitle());
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(parts().cleanUnknownButton->text().startsWith(QStringLiteral("‹Limpiar")));

    // The alerts too.
    dialogs.alertAnswers.enqueue(1);
    view->controller().deleteMusic();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_TRUE(dialogs.alerts[0].message.startsWith(QStringLiteral("‹")));
    EXPECT_TRUE(dialogs.alerts[0].informative.startsWith(QStringLiteral("‹")));
    for (const QString& button : dialogs.alerts[0].buttons)
        EXPECT_TRUE(button.startsWith(QStringLiteral("‹"))) << button.toStdString();
}

TEST_F(LibraryAdminViewTest, ThemeChangeRestylesEveryRegisteredLabel)
{
    // Clears what earlier tests may have left, so that the window opens with the fixed colours.
    // The reset at the end does the same for the tests that follow.
    ThemeManager::resetForTesting();
    open();
    // Without a settings store: the fixed colours.
    EXPECT_EQ(parts().songsValue->palette().color(QPalette::WindowText), QColor("#5E6B52"));
    // This label belongs to no window and serves as the control: the theme change must leave its
    // colour alone.
    QLabel unregistered(QStringLiteral("suelta"));
    const QColor before = unregistered.palette().color(QPalette::WindowText);
    {
        // The block limits the life of the manager, so it is destroyed before the final reset.
        ThemeManager store;
        store.setSelectedThemeID(QStringLiteral("carbon"));
        store.setFontSizeName(QStringLiteral("Grande"));
        // The colours and font are read right after post(), so the labels have to be restyled
        // before it returns.
        NotificationCenter::shared().post(Notifications::themeDidChange);
        const QColor secondary = hexColor(store.currentTheme().secondaryTextHex);
        EXPECT_EQ(parts().songsValue->palette().color(QPalette::WindowText), secondary);
        EXPECT_EQ(parts().statusLabel->palette().color(QPalette::WindowText), secondary);
        EXPECT_EQ(parts().songsValue->font().pixelSize(), store.font(false, 14).pixelSize());
        EXPECT_EQ(unregistered.palette().color(QPalette::WindowText), before);
    }
    ThemeManager::resetForTesting();
}

namespace {

// The status line takes its room from the bottom of the page: what was showing there moves up, not under it.
TEST_F(LibraryAdminViewTest, TheStatusLineCoversNoTextThatWasShowing)
{
    open();
    // Gives the layout time to settle, since the positions below are computed from real geometry.
    test::processEventsFor(50);
    auto* scroll = view->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The hint has no accessor either and is found by how its text begins.
    QLabel* hint = nullptr;
    for (QLabel* label : scroll->widget()->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Se recomienda completar la metadata")))
            hint = label;
    ASSERT_TRUE(hint);
    // Maps the label's bottom edge into the visible part of the page. It is in view when its y is
    // no greater than the viewport's height.
    const auto bottomInView = [&] {
        return hint->mapTo(scroll->viewport(), QPoint(0, hint->height())).y() <= scroll->viewport()->height();
    };
    // The artwork hint wholly in view, its last line at the page's bottom edge.
    scroll->verticalScrollBar()->setValue(hint->mapTo(scroll->widget(), QPoint(0, hint->height())).y()
                                          - scroll->viewport()->height());
    // Confirms the starting position. If the hint were not in view already, the last check would
    // say nothing about the status line.
    ASSERT_TRUE(bottomInView());

    // The status line takes height away from the viewport. As the hint sat right at the lower
    // edge, it stays in view only if the page scrolls up by the same amount.
    view->controller().setStatus(QStringLiteral("Backup guardado: Sondrel-Backup-2026-03-05.json"));
    test::processEventsFor(50);
    ASSERT_TRUE(parts().statusBar->isVisible());
    EXPECT_TRUE(bottomInView());
}

}  // namespace
