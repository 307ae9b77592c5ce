/*
 * Opens the playlist editor sheet on a shown widget and works it through its own fields, tiles and
 * buttons, then compares the result with the playlists in the store. The same sheet creates a list
 * when it gets none and changes an existing one otherwise, and saving reads the store again
 * instead of trusting the copy it was opened with. Icon and colour can be set in several ways, and
 * the tests check that those controls stay in step. Time comes from a replaceable clock, so stored
 * dates can be compared exactly.
 */
#include "views/editors/PlaylistEditorViewController.h"

#include "library/LibraryFixture.h"
#include "playlists/PlaylistCatalogue.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "views/editors/ColorWell.h"
#include "views/playlists/PlaylistBadgeView.h"
#include "views/playlists/PlaylistTileView.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// The clock reads m_now at each call, so a test moves time forward by assigning to it.
class PlaylistEditor : public test::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_presenter.show();
        m_song = makeTrack(QStringLiteral("Tema"));
        store().setTracks({m_song});
        Clock::setForTesting([this] { return m_now; });
    }
    void TearDown() override
    {
        // The installed clock captures this fixture, so it has to be removed before the object is
        // destroyed, or the next reading would use a dangling pointer.
        Clock::setForTesting({});
        LibraryTest::TearDown();
    }

    // Replaces all stored playlists by this one. The dates are 100 while the clock starts at 5000,
    // so an untouched date can be told from a new one. The default colour is in lower case, unlike
    // the text of the matching tile.
    Playlist stored(const QString& colorHex = QStringLiteral("#5e81f4"))
    {
        Playlist p;
        p.id = QUuid::createUuid();
        p.name = QStringLiteral("Viaje");
        p.trackIDs = {m_song.id};
        p.dateCreated = Date{100};
        p.dateModified = Date{100};
        p.symbolName = QStringLiteral("car.fill");
        p.colorHex = colorHex;
        store().setPlaylists({p});
        return p;
    }

    // Tiles are told apart by their text: a symbol name, a hex colour, or an empty string for "no
    // icon". A text without a tile gives nullptr, which callers here do not check, so it must
    // exist.
    static PlaylistTileView* tileFor(const QList<PlaylistTileView*>& tiles, const QString& text)
    {
        for (PlaylistTileView* tile : tiles)
            if (tile->kind().text == text)
                return tile;
        return nullptr;
    }
    // Selection is read from what a tile draws. A colour tile shows a checkmark, a symbol tile an
    // almost opaque glyph; the limit of 0.95 leaves room for float rounding.
    static QList<QString> selectedTiles(const QList<PlaylistTileView*>& tiles)
    {
        QList<QString> out;
        for (PlaylistTileView* tile : tiles)
            if (tile->kind().kind == PlaylistTileView::KindCase::color ? tile->glyphSymbol() == QStringLiteral("checkmark")
                                                                       : tile->glyphTint().alphaF() > 0.95f)
                out << tile->kind().text;
        return out;
    }

    QWidget m_presenter;
    Track m_song;
    Date m_now{5000};
};

}  // namespace

TEST_F(PlaylistEditor, CreatingNeedsANameAndStoresItTrimmed)
{
    // A QPointer, because the sheet is deleted after saving and the test waits for the pointer to
    // become null.
    QPointer<PlaylistEditorViewController> sheet = PlaylistEditorViewController::present(std::nullopt, &m_presenter);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->width(), 480);
    EXPECT_FALSE(PlaylistEditorViewController::present(std::nullopt, &m_presenter));  // already presenting
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Crear"));
    EXPECT_EQ(sheet->nameField()->placeholderText(), QStringLiteral("Mi lista de reproducción"));
    EXPECT_FALSE(sheet->symbol().isEmpty());
    // Which icon and colour are preselected is left open; they only have to come from the
    // catalogue.
    EXPECT_TRUE(playlistCatalogue::symbols().contains(sheet->symbol()));
    EXPECT_TRUE(std::any_of(playlistCatalogue::palette().cbegin(), playlistCatalogue::palette().cend(),
                            [&](const PaletteColor& c) { return c.hex == sheet->colorHex(); }));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    sheet->nameField()->setText(QStringLiteral(" "));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // click() on a disabled button does nothing in Qt, so the handler is called directly to reach
    // its own check of the name.
    sheet->saveTapped();  // a blank name only beeps
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(store().playlists().isEmpty());
    sheet->nameField()->setText(QStringLiteral("  Ruta 40\n"));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());

    std::optional<Playlist> handed;
    sheet->onSave = [&](const Playlist& p) { handed = p; };
    // An empty symbol is a valid choice meaning no icon, and it is stored as such, not replaced by
    // a default.
    sheet->chooseSymbol(QString());
    sheet->saveButton()->click();
    ASSERT_EQ(store().playlists().size(), 1);
    const Playlist made = store().playlists()[0];
    EXPECT_EQ(made.name, QStringLiteral("Ruta 40"));
    EXPECT_EQ(made.symbolName, QString());
    EXPECT_TRUE(made.trackIDs.isEmpty());
    EXPECT_EQ(made.dateCreated, m_now);
    EXPECT_EQ(made.dateModified, m_now);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->id, made.id);
    EXPECT_TRUE(test::waitUntil([&] { return !sheet; }));
    // Finding the name in the file shows that the new list was written out and is not just held in
    // memory.
    EXPECT_NE(readLibraryFile(LibraryManager::playlistsFileName).indexOf("Ruta 40"), -1);

    QPointer<PlaylistEditorViewController> cancelled = PlaylistEditorViewController::present(std::nullopt, &m_presenter);
    cancelled->nameField()->setText(QStringLiteral("Otra"));
    cancelled->cancelTapped();
    EXPECT_EQ(store().playlists().size(), 1);
}

TEST_F(PlaylistEditor, EditingKeepsSongsDatesAndAnUntouchedColourText)
{
    const Playlist original = stored();
    auto* sheet = PlaylistEditorViewController::present(original, &m_presenter);
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Guardar"));
    EXPECT_EQ(selectedTiles(sheet->colorTiles()), QList<QString>{QStringLiteral("#5E81F4")});  // "Azul", in any case
    EXPECT_EQ(selectedTiles(sheet->symbolTiles()), QList<QString>{QStringLiteral("car.fill")});
    // A song added elsewhere while the sheet is open stays in the list.
    const Track later = makeTrack(QStringLiteral("Otro"));
    // The song is already in the list, so this adds no second entry: the saved list has it once,
    // followed by the one appended next.
    store().addTrackToPlaylist(m_song.id, original.id);
    store().modifyPlaylists([&](QList<Playlist>& lists) { lists[0].trackIDs.append(later.id); });
    m_now = Date{9000};
    sheet->nameField()->setText(QStringLiteral("Viaje largo"));
    sheet->sortToggled(true);
    sheet->saveTapped();
    const Playlist saved = store().playlists()[0];
    EXPECT_EQ(saved.id, original.id);
    EXPECT_EQ(saved.name, QStringLiteral("Viaje largo"));
    // Colours are compared without regard to case for marking the tile, but the text itself is
    // kept. Writing back the tile's "#5E81F4" would change a colour nobody touched.
    EXPECT_EQ(saved.colorHex, QStringLiteral("#5e81f4"));
    // The second song was added after the sheet opened. Saving the copy from that moment would
    // lose it, so the edits have to go onto the list as now stored.
    EXPECT_EQ(saved.trackIDs, (QList<QUuid>{m_song.id, later.id}));
    EXPECT_EQ(saved.dateCreated, Date{100});
    EXPECT_EQ(saved.dateModified, Date{9000});
    EXPECT_TRUE(saved.sortByTitle);
}

TEST_F(PlaylistEditor, EmojiFieldTakesOnlyEmojiFromU0100OnAndWholeClusters)
{
    auto* sheet = PlaylistEditorViewController::present(std::nullopt, &m_presenter);
    QLineEdit* field = sheet->emojiField();
    field->setText(QStringLiteral("😀"));
    EXPECT_EQ(sheet->symbol(), QStringLiteral("😀"));
    EXPECT_EQ(sheet->badge()->emojiText(), QStringLiteral("😀"));
    EXPECT_TRUE(selectedTiles(sheet->symbolTiles()).isEmpty());
    field->setText(QStringLiteral("😀a"));
    EXPECT_EQ(field->text(), QStringLiteral("😀"));
    // All four have the emoji property in Unicode but lie below U+0100: © is U+00A9, ® is U+00AE,
    // and the others are ASCII. The property alone would let them in.
    for (const char* refused : {"©", "®", "#", "7"}) {
        field->setText(QStringLiteral("😀") + QString::fromUtf8(refused));
        EXPECT_EQ(field->text(), QStringLiteral("😀")) << refused;
        EXPECT_EQ(sheet->symbol(), QStringLiteral("😀")) << refused;
    }
    field->setText(QString());
    EXPECT_EQ(sheet->symbol(), QStringLiteral("😀"));  // emptying keeps the icon
    field->setText(QStringLiteral("ab🎸"));
    EXPECT_EQ(field->text(), QStringLiteral("🎸"));
    // Three emoji linked by zero-width joiners (U+200D), five code points that form one visible
    // character. Cutting between them would store only part of it.
    field->setText(QString::fromUtf8("👨‍👩‍👧"));
    EXPECT_EQ(sheet->symbol(), QString::fromUtf8("👨‍👩‍👧"));
    tileFor(sheet->symbolTiles(), QString())->onClick();  // "Sin ícono"
    EXPECT_EQ(sheet->symbol(), QString());
    EXPECT_EQ(field->text(), QString());
    // Refused input does not bring back the earlier emoji: after "no icon" the symbol stays empty.
    field->setText(QStringLiteral("©"));
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(sheet->symbol(), QString());
}

TEST_F(PlaylistEditor, ColourWellAndTilesAndDice)
{
    auto* sheet = PlaylistEditorViewController::present(std::nullopt, &m_presenter);
    sheet->colorWell()->pick(QColor(0x0E, 0xA5, 0xE9));
    EXPECT_EQ(sheet->colorHex(), QStringLiteral("#0EA5E9"));
    EXPECT_EQ(selectedTiles(sheet->colorTiles()), QList<QString>{QStringLiteral("#0EA5E9")});  // "Celeste"
    // The other direction: choosing a tile must also move the colour well, so that both show the
    // same colour.
    tileFor(sheet->colorTiles(), QStringLiteral("#F9FAFB"))->onClick();
    EXPECT_EQ(sheet->colorWell()->color(), QColor(0xF9, 0xFA, 0xFB));
    sheet->emojiField()->setText(QStringLiteral("🎧"));
    sheet->rollDice();
    EXPECT_EQ(sheet->emojiField()->text(), QString());
    EXPECT_FALSE(sheet->symbol().isEmpty());
    // Catalogue icons have plain ASCII names, so this tells a rolled icon from the emoji it
    // replaced, whichever icon comes up.
    EXPECT_FALSE(playlistCatalogue::hasNonASCIIScalar(sheet->symbol()));
}

// A list deleted while its editor was open (by sync, a restore or another window) is offered to be saved
// as a new one instead of the edit being dropped silently.
TEST_F(PlaylistEditor, SavingAListDeletedMeanwhileOffersANewOne)
{
    test::ScriptedDialogs dialogs;
    // Declared after the dialogs it refers to, and so destroyed before them.
    ScopedDialogs scope(dialogs);
    const Playlist original = stored();
    QPointer<PlaylistEditorViewController> sheet = PlaylistEditorViewController::present(original, &m_presenter);
    sheet->nameField()->setText(QStringLiteral("Viaje editado"));
    store().deletePlaylist(original.id);

    // Answers are indexes into the buttons checked below: 0 saves as a new list, 1 cancels. They
    // are queued before saveTapped because the alert is answered during that call.
    dialogs.alertAnswers.enqueue(1);  // "Cancelar": nothing stored, the sheet stays
    sheet->saveTapped();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("La lista ya no existe"));
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{QStringLiteral("Guardar como nueva"), QStringLiteral("Cancelar")}));
    EXPECT_TRUE(store().playlists().isEmpty());
    EXPECT_TRUE(sheet->isVisible());

    dialogs.alertAnswers.enqueue(0);
    sheet->saveTapped();
    ASSERT_EQ(store().playlists().size(), 1);
    const Playlist kept = store().playlists()[0];
    EXPECT_NE(kept.id, original.id);
    EXPECT_EQ(kept.name, QStringLiteral("Viaje editado"));
    // The store no longer has the list, so its songs can only come from the copy the sheet was
    // opened with. Id and creation date are new: 5000 from the clock, not the original 100.
    EXPECT_EQ(kept.trackIDs, original.trackIDs);
    EXPECT_EQ(kept.dateCreated, m_now);
    EXPECT_TRUE(test::waitUntil([&] { return !sheet; }));
    EXPECT_EQ(dialogs.unexpected, 0);
}
