/*
 * Tests the track editor sheet against one stored track, a fake music service and scripted
 * dialogs. Each test opens an editor on the library's first track, changes fields through the
 * widgets or calls the handlers directly, then saves or cancels and compares the stored track.
 * Edits, fetched values and artwork live in the editor until saveTapped() writes them. Web lookups
 * finish asynchronously, so tests wait on the editor's own state before reading results. The last
 * test stands apart: it answers a real modal import alert that contains a star picker.
 */
#include "views/trackeditor/TrackInfoEditorViewController.h"

#include "artwork/ArtworkFetcher.h"
#include "library/LibraryManager.h"
#include "sync/CloudSyncManager.h"
#include "views/trackeditor/BusySpinner.h"
#include "platform/widgets/QtDialogs.h"
#include "trackedit/ImportFollowUp.h"
#include "views/trackeditor/StarPickerView.h"

#include "support/FakeMusicService.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace sondrel;
using Field = TrackInfoEditorViewController::FetchField;
using sondrel::test::FakeMusicService;
using sondrel::test::ScriptedDialogs;
using sondrel::test::waitUntil;

namespace {

// Encodes a plain image in memory. Equal arguments give equal bytes, which lets tests compare
// artwork directly and create duplicate covers on purpose.
QByteArray png(const QColor& colour, int width = 20, int height = 20)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Owns the fake service, the scripted dialogs and the library state for each test. The editor's
// static hooks are pointed at this object and must be cleared before it goes away.
class TrackInfoEditorTest : public sondrel::test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // A failed start ends SetUp here, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(web.start());
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        // These hooks are static and capture this fixture, so TearDown sets them back to null; a
        // later call would otherwise reach a destroyed object.
        TrackInfoEditorViewController::openURL = [this](const QUrl& url) { opened.append(url); };
        TrackInfoEditorViewController::revealFile = [this](const QString& path) { revealed.append(path); };
        song.id = QUuid::createUuid();
        song.title = QStringLiteral("Zamba");
        song.artist = QStringLiteral("Dúo");
        song.album = QStringLiteral("Norte");
        song.year = 1972;
        song.rating = 0;
        // The half second is deliberate: the field shows whole seconds, so a save that parsed the
        // text back would lose it.
        song.startTime = 83.5;
        song.duration = 3725;
        song.artworkData = png(Qt::red);
        LibraryManager::shared().setTracks({song});
    }
    void TearDown() override
    {
        // Does nothing if the editor is already gone, since the QPointer is then null. It covers
        // the last editor opened; tests that open several close the earlier ones themselves.
        delete editor;
        TrackInfoEditorViewController::openURL = nullptr;
        TrackInfoEditorViewController::revealFile = nullptr;
        // Restores the default that one test shortens and that the same test checks on entry.
        TrackInfoEditorViewController::fetchWarningSeconds = 3;
        // Pending saves have to finish before the shared library is reset underneath them.
        LibraryManager::waitForPendingSaves();
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        ArtworkFetcher::resetForTesting();
        IsolatedTest::TearDown();
    }
    // Needs at least one track in the library. Each call points the editor member at a new editor.
    TrackInfoEditorViewController& open()
    {
        editor = new TrackInfoEditorViewController(LibraryManager::shared().tracks()[0]);
        return *editor;
    }
    // Looks the track up by id each time, so it sees the current state. A deleted track gives a
    // default Track instead of an index of -1 into the list.
    Track stored() const
    {
        const qsizetype i = LibraryManager::shared().indexOfTrack(song.id);
        return i >= 0 ? LibraryManager::shared().tracks()[i] : Track();
    }

    FakeMusicService web;
    ScriptedDialogs dialogs;
    // Being a member, it puts the scripted dialogs in place before SetUp runs. It has to follow
    // the dialogs member, because members are built in order and destroyed in reverse.
    sondrel::ScopedDialogs scoped{dialogs};
    Track song;
    QPointer<TrackInfoEditorViewController> editor;
    QList<QUrl> opened;
    QStringList revealed;
};

TEST_F(TrackInfoEditorTest, OpensWithTheTrackAndFollowsTypingInTheHeader)
{
    TrackInfoEditorViewController& e = open();
    EXPECT_EQ(e.titleField()->text(), QStringLiteral("Zamba"));
    EXPECT_EQ(e.yearField()->text(), QStringLiteral("1972"));
    // 83.5 seconds is one minute and 23 seconds, with the fraction dropped.
    EXPECT_EQ(e.startField()->text(), QStringLiteral("1:23"));
    EXPECT_EQ(e.endField()->text(), QString());
    // An unset end shows the full length as a hint only. Minutes are not turned into hours: 3725 =
    // 62 * 60 + 5.
    EXPECT_EQ(e.endField()->placeholderText(), QStringLiteral("62:05"));
    EXPECT_EQ(e.trackNumberField()->placeholderText(), QStringLiteral("#"));
    EXPECT_EQ(e.fileLabel()->text(), QStringLiteral("No se encuentra"));
    EXPECT_FALSE(e.revealButton()->isEnabled());
    for (QToolButton* star : e.starButtons())
        EXPECT_EQ(star->property("symbol").toString(), QStringLiteral("star"));  // a stored 0 lights none

    e.titleField()->setText(QStringLiteral("  Chacarera "));
    EXPECT_EQ(e.headerTitle()->property("fullText").toString(), QStringLiteral("Chacarera"));
    e.titleField()->setText(QStringLiteral(" "));
    // Text that is blank after trimming counts as empty, so the header falls back to its
    // placeholder name.
    EXPECT_EQ(e.headerTitle()->property("fullText").toString(), QStringLiteral("Sin título"));
    e.artistField()->clear();
    EXPECT_EQ(e.headerArtist()->property("fullText").toString(), QStringLiteral("Sin artista"));
}

TEST_F(TrackInfoEditorTest, SavingWritesOnlyWhatChangedAndCancelNothing)
{
    TrackInfoEditorViewController& e = open();
    // Text that is not a number clears the year, while a signed "+7" below is accepted as 7.
    e.yearField()->setText(QStringLiteral("abc"));
    e.trackNumberField()->setText(QStringLiteral("+7"));
    // Changes the stored track while the editor is open. Saving must leave both values alone,
    // because their fields were not edited; writing back the whole track as opened would undo
    // them.
    LibraryManager::shared().modifyTracks([](QList<Track>& tracks) {
        tracks[0].album = QStringLiteral("Escrito por un lote");
        tracks[0].playCount = 4;
    });
    e.saveTapped();
    const Track saved = stored();
    EXPECT_FALSE(saved.year);
    EXPECT_EQ(saved.trackNumber, 7);
    EXPECT_EQ(saved.startTime, 83.5);  // shown as 1:23, untouched
    EXPECT_EQ(saved.album, QStringLiteral("Escrito por un lote"));
    EXPECT_EQ(saved.playCount, 4);
    EXPECT_EQ(saved.rating, 0);
    EXPECT_EQ(saved.artworkData, song.artworkData);

    TrackInfoEditorViewController& again = open();
    again.titleField()->setText(QStringLiteral("Otra"));
    again.starTapped(3);
    again.cancelTapped();
    EXPECT_EQ(stored().title, QStringLiteral("Zamba"));

    TrackInfoEditorViewController& gone = open();
    gone.titleField()->setText(QStringLiteral("Otra"));
    // The track disappears under an open editor. Saving must not put it back, so the library stays
    // empty.
    LibraryManager::shared().setTracks({});
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    gone.saveTapped();
    EXPECT_TRUE(LibraryManager::shared().tracks().isEmpty());
    // Saving the edit of a track deleted meanwhile says so, then the sheet closes.
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("La canción ya no existe"));
}

TEST_F(TrackInfoEditorTest, StarsToggleAndRatingIsSavedOnlyWhenClicked)
{
    TrackInfoEditorViewController& e = open();
    e.starTapped(3);
    EXPECT_EQ(e.rating(), 3);
    // The buttons are counted from zero: index 2 is the third star, the last one lit, and index 3
    // stays empty.
    EXPECT_EQ(e.starButtons()[2]->property("symbol").toString(), QStringLiteral("star.fill"));
    EXPECT_EQ(e.starButtons()[3]->property("symbol").toString(), QStringLiteral("star"));
    // Tapping the star that matches the current rating clears it, and the save below stores the
    // cleared rating.
    e.starTapped(3);
    EXPECT_FALSE(e.rating());
    e.saveTapped();
    EXPECT_FALSE(stored().rating);
}

TEST_F(TrackInfoEditorTest, ArtworkFromTheWebUsesTheTypedTexts)
{
    // The service only knows this track under another artist, so the first lookup, made with the
    // stored artist, finds nothing.
    web.add({QStringLiteral("Otro Dúo"), QStringLiteral("Zamba"), QStringLiteral("Norte"), {}, {}, QColor(Qt::blue)});
    TrackInfoEditorViewController& e = open();
    e.fetchArtworkFromWeb();  // nothing found for the stored artist
    // The button changes to its busy state before the call returns, without waiting for the event
    // loop.
    EXPECT_FALSE(e.webArtworkButton()->isEnabled());
    EXPECT_EQ(e.webArtworkButton()->text(), QStringLiteral("Buscando portada…"));
    EXPECT_EQ(e.webArtworkButton()->property("symbol").toString(), QStringLiteral("arrow.clockwise"));
    e.fetchArtworkFromWeb();  // ignored while one runs
    ASSERT_TRUE(waitUntil([&] { return !e.isFetchingArtwork(); }));
    EXPECT_EQ(e.webArtworkButton()->text(), QStringLiteral("Buscar portada en internet"));
    EXPECT_EQ(e.artworkData(), song.artworkData);
    EXPECT_FALSE(e.artworkEdited());
    // One search for two calls: the second was dropped while the first was running. The query is
    // the artist followed by the title.
    EXPECT_EQ(web.songSearches(), QStringList{QStringLiteral("Dúo Zamba")});

    e.artistField()->setText(QStringLiteral(" Otro Dúo "));
    e.fetchArtworkFromWeb();
    ASSERT_TRUE(waitUntil([&] { return !e.isFetchingArtwork(); }));
    ASSERT_TRUE(e.artworkData());
    // A threshold and not an exact match, which leaves room for small colour shifts from image
    // encoding.
    EXPECT_GT(FakeMusicService::colourOf(*e.artworkData()).blue(), 250);
    e.cancelTapped();
    EXPECT_EQ(stored().artworkData, song.artworkData);
}

TEST_F(TrackInfoEditorTest, ArtworkFromFilesIsCheckedAndReduced)
{
    const QString small = tempPath(QStringLiteral("tapa.png"));
    // Named like an image but filled with plain text, so the content and not the extension has to
    // be what gets it refused.
    const QString text = tempPath(QStringLiteral("nota.png"));
    const QString large = tempPath(QStringLiteral("grande.bmp"));
    const QByteArray smallBytes = png(Qt::green);
    QImage big(2400, 1200, QImage::Format_RGB32);
    big.fill(Qt::yellow);
    ASSERT_TRUE(big.save(large, "BMP"));
    for (const auto& [path, bytes] : {std::pair{small, smallBytes}, std::pair{text, QByteArray("no es una imagen")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    TrackInfoEditorViewController& e = open();
    // One answer is used per chooseArtworkFile() call, in this order: unreadable file, cancelled
    // panel, small image, large image.
    dialogs.openAnswers << QStringList{text} << QStringList{} << QStringList{small} << QStringList{large};
    dialogs.alertAnswers << 0;

    e.chooseArtworkFile();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("No se pudo leer la imagen."));
    EXPECT_EQ(dialogs.alerts[0].buttons, QStringList{QStringLiteral("Cerrar")});
    EXPECT_EQ(e.artworkData(), song.artworkData);
    EXPECT_EQ(dialogs.openPanels[0].title, QStringLiteral("Elegir desde archivos"));
    EXPECT_EQ(dialogs.openPanels[0].message, QStringLiteral("Elegí una imagen para la portada."));
    e.chooseArtworkFile();  // cancelled
    EXPECT_FALSE(e.artworkEdited());

    e.chooseArtworkFile();
    // A small image is kept byte for byte, without being encoded again.
    EXPECT_EQ(e.artworkData(), smallBytes);
    e.chooseArtworkFile();
    ASSERT_TRUE(e.artworkData());
    // FF D8 is how a JPEG begins, so the large BMP was converted as well as reduced.
    EXPECT_TRUE(e.artworkData()->startsWith("\xFF\xD8"));
    // 2400 x 1200 is halved, so the longer side becomes 1200 and the proportions stay the same.
    EXPECT_EQ(QImage::fromData(*e.artworkData()).size(), QSize(1200, 600));
    e.saveTapped();
    EXPECT_EQ(stored().artworkData, e.artworkData());
}

TEST_F(TrackInfoEditorTest, SameArtistPickerOffersDistinctCoversAndHandsOneOver)
{
    const auto other = [](const QString& artist, const QByteArray& art, const QString& album) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = QStringLiteral("Tema de ") + album;
        t.artist = artist;
        t.album = album;
        t.artworkData = art;
        return t;
    };
    LibraryManager::shared().modifyTracks([&](QList<Track>& tracks) {
        tracks << other(QStringLiteral("dúo"), png(Qt::blue), QStringLiteral("Sur"))
               << other(QStringLiteral("DÚO"), png(Qt::blue), QStringLiteral("Sur"))
               << other(QStringLiteral("Dúo"), png(Qt::cyan), QString())
               << other(QStringLiteral("Trío"), png(Qt::black), QStringLiteral("Ajeno"));
    });
    TrackInfoEditorViewController& e = open();
    e.pickArtworkFromArtist(e.webArtworkButton());
    ArtworkFromArtistPickerViewController* picker = e.artistPicker();
    ASSERT_TRUE(picker);
    // Five tracks leave two covers. The edited track's own red one is not offered, the two blue
    // ones count once, the cyan one stays, and "Trío" is another artist. Letter case in the
    // artist's name makes no difference.
    ASSERT_EQ(picker->candidates().size(), 2);
    EXPECT_EQ(picker->size(), QSize(436, 190));
    EXPECT_EQ(picker->coverButtons()[0]->toolTip(), QStringLiteral("Sur"));
    EXPECT_EQ(picker->coverButtons()[1]->toolTip(), QStringLiteral("Tema de "));  // no album: the title
    picker->pick(1);
    EXPECT_EQ(e.artworkData(), png(Qt::cyan));
    EXPECT_TRUE(e.artworkEdited());
    // The picker closes itself after a choice, and artistPicker() returns null once it is gone.
    ASSERT_TRUE(waitUntil([&] { return !e.artistPicker(); }));

    // The typed artist decides; none of its tracks has artwork.
    e.artistField()->setText(QStringLiteral("Nadie"));
    e.pickArtworkFromArtist(e.webArtworkButton());
    ASSERT_TRUE(e.artistPicker());
    EXPECT_TRUE(e.artistPicker()->candidates().isEmpty());
    EXPECT_EQ(e.artistPicker()->size(), QSize(436, 190));
    // The empty message is shown whole: every wrapped line gets its height.
    QLabel* message = nullptr;
    for (QLabel* label : e.artistPicker()->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("No hay otras portadas de este artista en tu biblioteca."))
            message = label;
    ASSERT_TRUE(message);
    // The sizes compared below are only settled once the message has been laid out and shown.
    ASSERT_TRUE(waitUntil([&] { return message->isVisible(); }));
    EXPECT_GE(message->height(), message->heightForWidth(message->width())) << message->width();
    // Maps the label's corner into the picker's coordinates, since its own geometry is relative to
    // its parent widget.
    EXPECT_TRUE(e.artistPicker()->rect().contains(QRect(message->mapTo(e.artistPicker(), QPoint()), message->size())));
    e.artistPicker()->close();
}

TEST_F(TrackInfoEditorTest, RemovingArtworkForgetsTheCachedLookup)
{
    web.add({QStringLiteral("Dúo"), QStringLiteral("Zamba"), QStringLiteral("Norte"), {}, {}, QColor(Qt::blue)});
    TrackInfoEditorViewController& e = open();
    e.fetchArtworkFromWeb();
    ASSERT_TRUE(waitUntil([&] { return !e.isFetchingArtwork(); }));
    // The lookup has to have filled the cache, or finding it empty later would prove nothing.
    ASSERT_EQ(ArtworkFetcher::shared().cachedArtworkCount(), 1);
    e.removeArtwork();
    EXPECT_FALSE(e.artworkData());
    EXPECT_TRUE(e.removeArtworkButton()->isHidden());
    EXPECT_EQ(e.thumbView()->property("symbol").toString(), QStringLiteral("music.note"));
    e.cancelTapped();
    delete editor;
    // The cached lookup is dropped although the edit was cancelled, whereas the stored artwork
    // stays as it was.
    ASSERT_TRUE(waitUntil([&] { return ArtworkFetcher::shared().cachedArtworkCount() == 0; }));
    EXPECT_EQ(stored().artworkData, song.artworkData);

    TrackInfoEditorViewController& again = open();
    again.removeArtwork();
    again.saveTapped();
    EXPECT_FALSE(stored().artworkData);
}

TEST_F(TrackInfoEditorTest, FieldLookupsFillOneFieldOrWarnForAWhile)
{
    EXPECT_EQ(TrackInfoEditorViewController::fetchWarningSeconds, 3);
    // Short enough to see the warning expire in the test, yet long enough for the wait to catch it
    // while it shows.
    TrackInfoEditorViewController::fetchWarningSeconds = 0.4;
    // The entry has an album and a genre but no year, so one lookup can succeed and another fail
    // against the same song.
    web.add({QStringLiteral("Dúo"), QStringLiteral("Zamba"), QStringLiteral("Del Sur"), QStringLiteral("Folclore"), {}, {}});
    TrackInfoEditorViewController& e = open();
    e.albumField()->setText(QStringLiteral("Escrito a mano"));
    e.yearField()->setText(QStringLiteral("1999"));

    e.fetchFieldClicked(int(Field::year));  // an album but no year comes back
    EXPECT_TRUE(e.isFetching(Field::year));
    EXPECT_TRUE(e.fetchButton(Field::year)->isHidden());
    EXPECT_TRUE(e.fetchSpinner(Field::year)->isAnimating());
    // Started while the year lookup is still running: each field has its own state, and one does
    // not block the other.
    e.fetchFieldClicked(int(Field::album));
    e.fetchFieldClicked(7);  // no such field
    ASSERT_TRUE(waitUntil([&] { return e.fetchFailed(Field::year); }));
    EXPECT_FALSE(e.fetchSpinner(Field::year)->isAnimating());
    EXPECT_EQ(e.fetchButton(Field::year)->property("symbol").toString(), QStringLiteral("exclamationmark.triangle.fill"));
    // A failed lookup leaves the typed text in place.
    EXPECT_EQ(e.yearField()->text(), QStringLiteral("1999"));
    ASSERT_TRUE(waitUntil([&] { return !e.isFetching(Field::album); }));
    EXPECT_EQ(e.albumField()->text(), QStringLiteral("Del Sur"));
    EXPECT_FALSE(e.fetchFailed(Field::album));
    EXPECT_EQ(e.genreField()->text(), QString());  // only the clicked field is filled
    ASSERT_TRUE(waitUntil([&] { return !e.fetchFailed(Field::year); }));
    EXPECT_EQ(e.fetchButton(Field::year)->property("symbol").toString(), QStringLiteral("arrow.down.circle"));
    // One search for each valid click; the unknown field number 7 sent nothing.
    EXPECT_EQ(web.songSearches().size(), 2);
    EXPECT_EQ(stored().album, QStringLiteral("Norte"));  // nothing stored before "Guardar"

    // A lookup still running when the sheet closes changes nothing.
    e.fetchFieldClicked(int(Field::genre));
    e.cancelTapped();
    delete editor;
    // Gives a late reply time to arrive after the editor is deleted, so that any write it caused
    // would show in the comparison.
    sondrel::test::processEventsFor(300);
    EXPECT_EQ(stored(), song);
}

TEST_F(TrackInfoEditorTest, TriviaSearchUsesTheTrackAsOpened)
{
    TrackInfoEditorViewController& e = open();
    e.titleField()->setText(QStringLiteral("Cambiado"));
    e.searchOnGoogle();
    ASSERT_EQ(opened.size(), 1);
    // Title, artist and album as opened, then a fixed word; the typed "Cambiado" is absent.
    // FullyEncoded keeps the escapes in the string: a space is %20 and "ú" is its two UTF-8 bytes,
    // %C3%BA.
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.google.com/search?q=Zamba%20D%C3%BAo%20Norte%20curiosidades"));
    e.revealInFinder();
    EXPECT_TRUE(revealed.isEmpty());  // no file
}

// Uses no fixture, so it resets the shared ImportFollowUp itself before and after.
TEST(ImportRatingQuestion, StarPickerInTheAlertGivesTheChosenRating)
{
    // Real dialogs here, not scripted ones, because the test needs an actual modal window with the
    // picker inside.
    QtDialogs presenter;
    ScopedDialogs scope(presenter);
    ImportFollowUp::resetForTesting();
    ImportFollowUp::Hooks hooks;
    hooks.ratingAccessory = [](std::shared_ptr<int> rating) -> QWidget* {
        auto* picker = new StarPickerView(*rating);
        // The shared integer carries the choice from the picker back to the code that asked. The
        // lambda holds a reference to it, and using the picker as context ends the connection when
        // the picker is destroyed.
        QObject::connect(picker, &StarPickerView::ratingChanged, picker, [rating](int value) { *rating = value; });
        return picker;
    };
    ImportFollowUp::shared().setHooks(hooks);
    bool lit = false;
    // Answers the alert from inside its modal loop: the fifth star, then "Importar".
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* alert = QApplication::activeModalWidget();
        auto* picker = alert->findChild<StarPickerView*>();
        ASSERT_TRUE(picker);
        // Third star lit and fourth empty means the question starts at a rating of three. The
        // result is kept in a variable and checked after the alert has closed.
        lit = picker->buttons()[2]->property("symbol").toString() == QStringLiteral("star.fill") &&
              picker->buttons()[3]->property("symbol").toString() == QStringLiteral("star");
        picker->buttons()[4]->click();
        for (QPushButton* button : alert->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Importar"))
                button->click();
        }
    });
    // Blocks until the alert is answered, which is why the timer above has to be set first: it
    // fires from the alert's own event loop.
    const ImportFollowUp::RatingChoice choice = ImportFollowUp::shared().askImportRating();
    EXPECT_TRUE(lit);  // three stars at first
    EXPECT_FALSE(choice.cancelled);
    EXPECT_EQ(choice.rating, 5);
    ImportFollowUp::resetForTesting();
}

}  // namespace
