/*
 * Runs the smart playlist editor from opening to saving: the tests open a sheet with present(),
 * work its widgets or call its methods, and read back its model, its labels and the store. Rule
 * rows are looked up by rule id and their inner widgets by a "role" property. Edits reach the
 * model at once, but the match count, the rebuilding of a row after a choice and the deletion of a
 * finished sheet come later through the event loop, so the tests wait for those. A second sheet is
 * refused while one is open, which makes the order of closing and opening matter.
 */
#include "views/editors/SmartPlaylistEditorViewController.h"

#include "library/LibraryFixture.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "shell/ViewHelpers.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "views/editors/ColorWell.h"
#include "views/editors/SmartAppearancePickerViewController.h"
#include "views/editors/SmartIconBadgeView.h"
#include "views/editors/StarRatingControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// Gives every test the same three tracks, no smart playlists and a visible window to present on.
// The counts and names expected in the tests follow from these tracks.
class SmartEditor : public test::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_presenter.show();
        QList<Track> tracks;
        // Durations are stored in seconds, here 120, 240 and 540, while the duration rules count
        // in minutes. Only the 9-minute track is by "Banda"; the other two share "Solista".
        for (int minutes : {2, 4, 9}) {
            Track t = makeTrack(QStringLiteral("Tema %1").arg(minutes), minutes == 9 ? QStringLiteral("Banda") : QStringLiteral("Solista"));
            t.duration = minutes * 60;
            tracks.append(t);
        }
        store().setTracks(tracks);
        store().setSmartPlaylists({});
    }

    // A complete stored list whose single rule, longer than 8 minutes, fits only the 540-second
    // track. Symbol, colour and creation date are set too, so a test can tell whether they survive
    // an edit.
    static SmartPlaylist longSongs()
    {
        SmartPlaylist list;
        list.id = QUuid::createUuid();
        list.name = QStringLiteral("Largas");
        SmartRule rule;
        rule.id = QUuid::createUuid();
        rule.type = RuleType::durationGreaterThan;
        rule.value = QStringLiteral("8");
        list.rules = {rule};
        list.symbolName = QStringLiteral("timer");
        list.colorHex = QStringLiteral("#22C55E");
        list.dateCreated = Date{100};
        return list;
    }

    // Finds a widget inside a rule row by its type and its "role" property, at any depth. Returns
    // null when the row has no such control, which tests also use to wait until one appears.
    template <class T>
    static T* control(QWidget* row, const char* role)
    {
        for (T* child : row->findChildren<T*>())
            if (child->property("role").toString() == QLatin1String(role))
                return child;
        return nullptr;
    }

    QWidget m_presenter;
};

}  // namespace

TEST_F(SmartEditor, NewEditorHintsAndCountsAfterTheLastEdit)
{
    // QPointer turns null when the sheet is destroyed, so the end of the test can watch for that
    // without touching a dead object.
    QPointer<SmartPlaylistEditorViewController> sheet = SmartPlaylistEditorViewController::present(std::nullopt, &m_presenter);
    ASSERT_TRUE(sheet);
    // While the first sheet is open, present() gives null instead of a second one.
    EXPECT_FALSE(SmartPlaylistEditorViewController::present(std::nullopt, &m_presenter));
    EXPECT_EQ(sheet->width(), 700);
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Nueva lista inteligente"));
    EXPECT_EQ(sheet->hintLabel()->text(), QStringLiteral("Poné un nombre para la lista."));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(sheet->limitField()->text(), QStringLiteral("25"));
    EXPECT_FALSE(sheet->limitField()->isEnabled());
    {
        // While off, the maximum field's text and background fade: it looks disabled.
        const QPalette field = sheet->limitField()->palette();
        // A rough contrast measure: the sum of the differences in red, green and blue, from 0 for
        // equal colours to 765 for black on white.
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // The disabled text must keep less than two thirds of the active contrast: with 600 when
        // active, it has to stay below 400.
        EXPECT_LT(distance(field.color(QPalette::Disabled, QPalette::Text), field.color(QPalette::Disabled, QPalette::Base)),
                  distance(field.color(QPalette::Active, QPalette::Text), field.color(QPalette::Active, QPalette::Base)) * 2 / 3);
        EXPECT_NE(field.color(QPalette::Disabled, QPalette::Base), field.color(QPalette::Active, QPalette::Base));
        const QPalette check = sheet->findChild<QCheckBox*>(QStringLiteral("limitCheck"))->palette();
        // The check box text must not change colour when the window loses focus.
        EXPECT_EQ(check.color(QPalette::Active, QPalette::WindowText), check.color(QPalette::Inactive, QPalette::WindowText));
    }
    EXPECT_EQ(sheet->sortPopup()->currentIndex(), 0);
    EXPECT_TRUE(sheet->emptyLabel()->isVisible());
    EXPECT_FALSE(sheet->badge()->glyphSymbol().isEmpty());

    // A name of blanks counts as no name. The missing name is also reported before the missing
    // rules, since both are lacking at this point.
    sheet->nameField()->setText(QStringLiteral("   "));
    EXPECT_EQ(sheet->hintLabel()->text(), QStringLiteral("Poné un nombre para la lista."));
    sheet->nameField()->setText(QStringLiteral("Cortas"));
    EXPECT_EQ(sheet->hintLabel()->text(), QStringLiteral("Agregá al menos un criterio."));

    // The add menu holds the ten kinds; "Duración" adds "5", "Menor a".
    const QList<QAction*> kinds = sheet->addButton()->menu()->actions();
    ASSERT_EQ(kinds.size(), 10);
    EXPECT_EQ(kinds[2]->text(), QStringLiteral("Duración"));
    // The new rule arrives with a usable value, so the hint clears and saving is allowed without
    // any further input.
    kinds[2]->trigger();
    EXPECT_FALSE(sheet->emptyLabel()->isVisible());
    EXPECT_EQ(sheet->hintLabel()->text(), QString());
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    ASSERT_EQ(sheet->model().rules.size(), 1);
    // Rows are found by this id rather than by index, and it stays the same when the row widget is
    // replaced.
    const QUuid ruleID = sheet->model().rules[0].id;
    QWidget* row = sheet->ruleRow(ruleID);
    ASSERT_TRUE(row);

    // A burst of edits gives one count, 200 ms after the last one.
    EXPECT_EQ(sheet->previewLabel()->text(), QString());
    QLineEdit* value = control<QLineEdit>(row, "value");
    value->setText(QStringLiteral("3"));
    // QLineEdit::setText() does not emit textEdited, which is kept for typing, so the signal is
    // sent by hand to act as the user.
    Q_EMIT value->textEdited(QStringLiteral("3"));
    EXPECT_TRUE(sheet->isPreviewPending());
    EXPECT_EQ(sheet->previewLabel()->text(), QString());
    EXPECT_TRUE(test::waitUntil([&] { return !sheet->previewLabel()->text().isEmpty(); }));
    // Under 3 minutes means under 180 seconds, which only the 120-second track meets; the text is
    // then in the singular.
    EXPECT_EQ(sheet->previewLabel()->text(), QStringLiteral("1 canción coincide"));
    // The decimal comma and the trailing blank are normalised before the value reaches the model.
    Q_EMIT value->textEdited(QStringLiteral("3,5 "));
    EXPECT_EQ(sheet->model().rules[0].value, QStringLiteral("3.5"));
    // Zero minutes counts as an unfinished rule: the hint returns, and the old count must vanish
    // rather than stay beside a rule it no longer describes.
    Q_EMIT value->textEdited(QStringLiteral("0"));
    EXPECT_EQ(sheet->hintLabel()->text(), QStringLiteral("Completá todos los criterios."));
    EXPECT_TRUE(test::waitUntil([&] { return sheet->previewLabel()->text().isEmpty(); }));
    // 60 minutes is above all three durations, so every track matches and the text turns plural.
    Q_EMIT value->textEdited(QStringLiteral("60"));
    EXPECT_TRUE(test::waitUntil([&] { return sheet->previewLabel()->text() == QStringLiteral("3 canciones coinciden"); }));

    // The maximum is checked only once it is switched on; the text "abc" then brings its own hint
    // until a number replaces it.
    sheet->limitToggled(true);
    sheet->limitField()->setText(QStringLiteral("abc"));
    EXPECT_EQ(sheet->hintLabel()->text(), QStringLiteral("Ingresá un máximo válido."));
    sheet->limitField()->setText(QStringLiteral("2"));
    // Index 1 stands for ordering by title, as the saved list confirms below.
    sheet->sortChanged(1);

    sheet->save();
    ASSERT_EQ(store().smartPlaylists().size(), 1);
    const SmartPlaylist saved = store().smartPlaylists()[0];
    // The sheet may be gone once save() returns, so its model is read only while the pointer is
    // still set.
    EXPECT_EQ(saved.id, sheet ? sheet->model().draftID() : saved.id);
    EXPECT_EQ(saved.name, QStringLiteral("Cortas"));
    EXPECT_EQ(saved.limit, 2);
    EXPECT_EQ(saved.sortOrder, SmartSortOrder::title);
    EXPECT_EQ(saved.rules[0].value, QStringLiteral("60"));
    // Deletion comes through the event loop, not within save(), hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return !sheet; }));
}

TEST_F(SmartEditor, EditingShowsStoredRulesInTheirKindAndSavesThemBack)
{
    const SmartPlaylist original = longSongs();
    // The list has to be in the store before it is edited: saving a list the store no longer holds
    // leads to a question instead.
    store().setSmartPlaylists({original});
    QPointer<SmartPlaylistEditorViewController> sheet = SmartPlaylistEditorViewController::present(original, &m_presenter);
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Criterios"));
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Largas"));
    QWidget* row = sheet->ruleRow(original.rules[0].id);
    ASSERT_TRUE(row);
    // One visible kind covers both directions of the duration rule; the second box tells "Mayor a"
    // from "Menor a".
    EXPECT_EQ(control<QComboBox>(row, "kind")->currentText(), QStringLiteral("Duración"));
    EXPECT_EQ(control<QComboBox>(row, "choice")->currentText(), QStringLiteral("Mayor a"));

    // Changing the sub-mode replaces the rule at once and the row after the current action.
    QComboBox* choice = control<QComboBox>(row, "choice");
    choice->setCurrentIndex(0);
    // setCurrentIndex() alone does not emit activated, which Qt keeps for choices made by the
    // user.
    Q_EMIT choice->activated(0);
    EXPECT_EQ(sheet->model().rules[0].subMode, QStringLiteral("lt"));
    // The old row is still there because it owns the combo box whose signal has just run;
    // destroying it inside that signal would delete the sender during its own call.
    EXPECT_EQ(sheet->ruleRow(original.rules[0].id), row);
    EXPECT_TRUE(test::waitUntil([&] { return sheet->ruleRow(original.rules[0].id) != row; }));
    // Fetched again because the former pointer belongs to the replaced row and must not be used
    // any more.
    row = sheet->ruleRow(original.rules[0].id);

    // A rule kind with a chooser: the library's artists.
    QComboBox* kind = control<QComboBox>(row, "kind");
    Q_EMIT kind->activated(0);
    // The row is looked up anew on each try, as the one known before is about to be replaced.
    EXPECT_TRUE(test::waitUntil([&] { return control<QToolButton>(sheet->ruleRow(original.rules[0].id), "nameChooser"); }));
    QToolButton* chooser = control<QToolButton>(sheet->ruleRow(original.rules[0].id), "nameChooser");
    // Three tracks give two entries, since "Solista" is listed once. "Banda" comes first although
    // its track was added last.
    ASSERT_EQ(chooser->menu()->actions().size(), 2);
    EXPECT_EQ(chooser->menu()->actions()[0]->text(), QStringLiteral("Banda"));
    chooser->menu()->actions()[0]->trigger();
    EXPECT_EQ(sheet->model().rules[0].value, QStringLiteral("Banda"));

    sheet->nameField()->setText(QStringLiteral(" Banda "));
    sheet->save();
    ASSERT_EQ(store().smartPlaylists().size(), 1);
    const SmartPlaylist saved = store().smartPlaylists()[0];
    // Editing keeps the identity: same id and same creation date, with the name trimmed and the
    // rule now of the artist type.
    EXPECT_EQ(saved.id, original.id);
    EXPECT_EQ(saved.name, QStringLiteral("Banda"));
    EXPECT_EQ(saved.dateCreated, original.dateCreated);
    EXPECT_EQ(saved.rules[0].type, RuleType::artist);
    // Runs the saved rule against the library: only the 9-minute track is by "Banda".
    EXPECT_EQ(store().tracksForSmartPlaylist(saved).size(), 1);
}

TEST_F(SmartEditor, CancelStoresNothingAndAVanishedListIsOfferedAsNew)
{
    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    const SmartPlaylist original = longSongs();
    store().setSmartPlaylists({original});
    QPointer<SmartPlaylistEditorViewController> cancelled = SmartPlaylistEditorViewController::present(original, &m_presenter);
    cancelled->nameField()->setText(QStringLiteral("Otra cosa"));
    cancelled->cancel();
    EXPECT_EQ(store().smartPlaylists(), QList<SmartPlaylist>{original});
    // The first sheet must be gone before the next present(), which would otherwise return null.
    EXPECT_TRUE(test::waitUntil([&] { return !cancelled; }));

    QPointer<SmartPlaylistEditorViewController> sheet = SmartPlaylistEditorViewController::present(original, &m_presenter);
    sheet->nameField()->setText(QStringLiteral("Muy largas"));
    store().deleteSmartPlaylist(original.id);  // a sync pass, say
    // The answer is queued beforehand because save() asks its question while it runs and takes the
    // reply from this queue.
    dialogs.alertAnswers.enqueue(0);
    sheet->save();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("La lista ya no existe"));
    ASSERT_EQ(store().smartPlaylists().size(), 1);
    // The list is stored again under a fresh id, with the name typed in the sheet.
    EXPECT_NE(store().smartPlaylists()[0].id, original.id);
    EXPECT_EQ(store().smartPlaylists()[0].name, QStringLiteral("Muy largas"));
    EXPECT_TRUE(test::waitUntil([&] { return !sheet; }));
}

TEST_F(SmartEditor, AppearancePopoverAndThemeChangeRebuildRows)
{
    auto* sheet = SmartPlaylistEditorViewController::present(std::nullopt, &m_presenter);
    sheet->addRuleChosen(9);  // "Lista": no lists yet
    QWidget* row = sheet->ruleRow(sheet->model().rules[0].id);
    QToolButton* lists = control<QToolButton>(row, "listChooser");
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->text(), QStringLiteral("Elegir lista…"));
    EXPECT_TRUE(lists->menu()->actions().isEmpty());
    postThemeChangeNotifications();
    // The old pointer serves only as an address to compare; neither it nor the chooser taken from
    // it may be used after the rebuild.
    EXPECT_NE(sheet->ruleRow(sheet->model().rules[0].id), row);  // rows remade at once

    sheet->toggleAppearancePopover();
    SmartAppearancePickerViewController* picker = sheet->appearancePicker();
    ASSERT_TRUE(picker);
    // One edit in the picker has to travel on to both the model and the badge in the sheet.
    picker->emojiField()->setText(QStringLiteral("🎸"));
    EXPECT_EQ(sheet->model().symbolName, QStringLiteral("🎸"));
    EXPECT_EQ(sheet->badge()->emojiText(), QStringLiteral("🎸"));
    sheet->toggleAppearancePopover();  // open: closes it
    EXPECT_TRUE(test::waitUntil([&] { return !sheet->appearancePicker(); }));
}

TEST_F(SmartEditor, CustomColourPanelOutlivesThePopUpAndColoursTheList)
{
    auto* sheet = SmartPlaylistEditorViewController::present(std::nullopt, &m_presenter);
    // The button is found by its visible label, so a change of that text has to be made here as
    // well.
    QPushButton* customize = nullptr;
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Personalizar"))
            customize = button;
    ASSERT_TRUE(customize);
    customize->click();
    QPointer<SmartAppearancePickerViewController> picker = sheet->appearancePicker();
    ASSERT_TRUE(picker);
    // The pop-up is the picker's own top-level window; it is watched separately to see when it is
    // really deleted.
    QPointer<QWidget> popover = picker->window();
    ASSERT_EQ(popover->windowType(), Qt::Popup);

    picker->well()->click();
    // The first click on the panel closes the pop-up, as any click outside it does.
    popover->close();
    // Gives any delayed deletion time to happen. The picker must survive it, because the colour
    // panel still reports through it.
    test::processEventsFor(100);
    QColorDialog* panel = nullptr;
    // The panel is a top-level window of its own, so it is searched for among all of them; hidden
    // colour dialogs are passed over.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QColorDialog*>(widget); found && found->isVisible())
            panel = found;
    ASSERT_TRUE(panel);
    // The pop-up is closed by now, yet the colour must still reach the sheet's model.
    panel->setCurrentColor(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(sheet->model().colorHex.toUpper(), QStringLiteral("#123456"));

    // Done with the panel: the pop-up it kept goes too; the next one comes with the new colour.
    panel->close();
    EXPECT_TRUE(test::waitUntil([&] { return !popover; }));
    sheet->toggleAppearancePopover();
    ASSERT_TRUE(sheet->appearancePicker());
    EXPECT_EQ(sheet->appearancePicker()->colorHex().toUpper(), QStringLiteral("#123456"));
    sheet->close();
}

// Rows show what their kind and sub-mode need, and nothing more.
TEST_F(SmartEditor, RowsOfEachShape)
{
    SmartPlaylist list = longSongs();
    const auto stored = [](RuleType type, const char* value, const char* subMode) {
        SmartRule r;
        r.id = QUuid::createUuid();
        r.type = type;
        r.value = QString::fromLatin1(value);
        r.subMode = QString::fromLatin1(subMode);
        return r;
    };
    // Five rules that need different controls. Ratings stored as "7" and "x" are out of range and
    // unreadable: the stars show 5 and 0, but both rules still count as incomplete.
    list.rules = {stored(RuleType::notInAnyPlaylist, "", ""), stored(RuleType::ratingAtLeast, "7", ""),
                  stored(RuleType::ratingAtLeast, "x", ""), stored(RuleType::yearIs, "1999", "equal"),
                  stored(RuleType::neverSkipped, "", "")};
    store().setSmartPlaylists({list});
    auto* sheet = SmartPlaylistEditorViewController::present(list, &m_presenter);
    // Counts the controls of a row by their "role" property, so labels and other helpers are left
    // out.
    const auto controls = [&](int i) {
        QWidget* row = sheet->ruleRow(list.rules[i].id);
        int count = 0;
        // Only direct children are looked at, because combo boxes and similar widgets contain
        // child widgets of their own.
        for (QWidget* child : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            count += child->property("role").isValid() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(controls(0), 3);  // "NINGUNA": kind, sub-mode, remove
    EXPECT_EQ(control<QComboBox>(sheet->ruleRow(list.rules[0].id), "choice")->currentText(), QStringLiteral("NINGUNA"));
    EXPECT_EQ(control<StarRatingControl>(sheet->ruleRow(list.rules[1].id), "stars")->value(), 5);
    EXPECT_EQ(control<StarRatingControl>(sheet->ruleRow(list.rules[2].id), "stars")->value(), 0);
    // The stored sub-mode "equal" has to select the matching entry, not just the first one.
    EXPECT_EQ(control<QComboBox>(sheet->ruleRow(list.rules[3].id), "choice")->currentText(), QStringLiteral("Igual a"));
    EXPECT_EQ(controls(4), 3);  // "Nunca salteada"
    EXPECT_EQ(sheet->hintLabel()->text(), QStringLiteral("Completá todos los criterios."));  // the ratings 7 and x
}
