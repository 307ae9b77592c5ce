/*
 * Works the preferences window, its panes, the theme editor sheet and the theme swatch through
 * their real widgets, then reads the outcome from the settings store and from what the widgets
 * show. A change in a control goes to the store and can make the pane rebuild its rows, so the
 * tests run the event loop and look controls up again by label or text instead of keeping old
 * pointers. The window is one shared instance that has to be reset after each test.
 */
#include "PrefsFixtures.h"

#include "prefs/AppearancePrefsViewController.h"
#include "prefs/LookPrefsViewController.h"
#include "prefs/PlaybackPrefsViewController.h"
#include "prefs/widgets/CloudSyncSettingsView.h"
#include "views/editors/ColorWell.h"
#include "prefs/widgets/PrefPaneView.h"
#include "prefs/widgets/PreferencesWindow.h"
#include "prefs/widgets/ThemeEditorView.h"
#include "prefs/widgets/ThemeGalleryCellView.h"
#include "prefs/widgets/ThemeSwatchView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

#include <memory>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class PrefsWindowTest : public PrefsTest {
protected:
    void TearDown() override
    {
        // The shared window goes first, while the settings store it works with still exists; the
        // base class then resets the store.
        PreferencesWindow::resetForTesting();
        PrefsTest::TearDown();
    }
};

// Returns the first descendant whose text matches exactly, or null. Tests also use it to check
// that a value label such as "60%" is on screen.
template <typename W>
W* findByText(QWidget* root, const QString& text)
{
    for (W* widget : root->findChildren<W*>())
        if (widget->text() == text)
            return widget;
    return nullptr;
}

// The control of the labelled row whose label reads "label:".
template <typename W>
W* labelledControl(PrefPaneView& view, const QString& label)
{
    for (QWidget* row : view.rowWidgets()) {
        // Only direct children are considered, and the first label is taken as the row's name, so
        // a value label further along cannot match. The control itself may sit deeper in the row.
        // The result is null when no row matches or the matching row holds no W.
        const auto labels = row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        if (!labels.isEmpty() && labels.first()->text() == label + ":")
            return row->findChild<W*>();
    }
    return nullptr;
}

TEST_F(PrefsWindowTest, WindowHasItsTabsAndSizesToThePane)
{
    PreferencesWindow* window = PreferencesWindow::showShared();
    EXPECT_EQ(PreferencesWindow::showShared(), window);
    EXPECT_EQ(window->windowTitle(), "Preferencias");
    EXPECT_EQ(window->minimumSize(), QSize(560, 300));
    EXPECT_EQ(window->maximumSize(), QSize(900, 2000));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    const QStringList titles{"General", "Temas", "Apariencia", "Now Playing", "Reproducción", "Nube"};
    const QStringList symbols{"gearshape", "paintpalette", "textformat", "music.note", "play.circle", "icloud"};
    ASSERT_EQ(window->tabCount(), 6);
    // The cast gives both sides the same pointer type for the comparison.
    EXPECT_EQ(window->tabView(5), static_cast<QWidget*>(window->cloudView()));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(window->tabTitle(i), titles[i]);
        EXPECT_EQ(window->tabButton(i)->property("symbol").toString(), symbols[i]);
        EXPECT_FALSE(window->tabButton(i)->icon().isNull()) << symbols[i].toStdString();
    }
    EXPECT_EQ(window->currentTab(), 0);
    EXPECT_TRUE(window->paneView(0)->isLoaded());
    EXPECT_FALSE(window->paneView(3)->isLoaded());  // loaded when first shown
    window->tabButton(3)->click();
    EXPECT_EQ(window->currentTab(), 3);
    EXPECT_TRUE(window->paneView(3)->isLoaded());
    // Showing the tab also resized the window to fit the newly loaded pane.
    EXPECT_EQ(window->width(), 580);
    EXPECT_GT(window->height(), 760);
}

TEST_F(PrefsWindowTest, ControlsWriteTheirSettingsAndRebuildThePane)
{
    PrefPaneView view(new PlaybackPrefsViewController());
    view.ensureLoaded();
    auto* threshold = labelledControl<QSlider>(view, "Canción escuchada al");
    ASSERT_NE(threshold, nullptr);
    // 0.62 of the way from 0.1 to 0.9 is not a step: it snaps to 0.6, shown "60%".
    threshold->setValue(int((0.62 - 0.1) / 0.8 * 1000));
    EXPECT_NEAR(store().playedThreshold(), 0.6, 1e-12);
    EXPECT_NE(findByText<QLabel>(view.content(), "60%"), nullptr);
    // The handle follows the snapped value: the slider counts thousandths of its range, so 0.6 in
    // 0.1 to 0.9 is 0.5 / 0.8 * 1000 = 625, not the 650 or so that was set.
    EXPECT_EQ(threshold->value(), int(std::lround((0.6 - 0.1) / 0.8 * 1000)));

    auto* transition = labelledControl<QComboBox>(view, "Transición entre canciones");
    ASSERT_NE(transition, nullptr);
    PostCounter posted(Notifications::transitionModeChanged);
    transition->setCurrentIndex(2);
    // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the test
    // sends it by hand.
    Q_EMIT transition->activated(2);
    EXPECT_EQ(posted.count, 2);
    // Lets a pending rebuild finish before the crossfade row is looked up.
    processEventsFor(10);
    ASSERT_NE(labelledControl<QSlider>(view, "Duración del crossfade"), nullptr);
    EXPECT_NE(findByText<QLabel>(view.content(), "3 seg"), nullptr);

    auto* normalize = findByText<QCheckBox>(view.content(), "Normalización de volumen");
    ASSERT_NE(normalize, nullptr);
    normalize->click();
    EXPECT_TRUE(store().normalizeVolume());
}

TEST_F(PrefsWindowTest, OpacitySliderSnapsToFivePercent)
{
    PrefPaneView view(new LookPrefsViewController());
    view.ensureLoaded();
    auto* slider = labelledControl<QSlider>(view, "Transparencia de la ventana");
    ASSERT_NE(slider, nullptr);
    // Position 1000 is the top of the range 0.4 to 1.0, so an untouched setting means a fully
    // opaque window.
    EXPECT_EQ(slider->value(), 1000);  // 100 %
    // 0.33 / 0.6 * 1000 is about 550, which stands for 0.73 and snaps to 0.75.
    slider->setValue(int((0.73 - 0.4) / 0.6 * 1000));
    EXPECT_NEAR(store().windowOpacity(), 0.75, 1e-12);
    EXPECT_NE(findByText<QLabel>(view.content(), "75%"), nullptr);
    slider->setValue(0);
    EXPECT_NEAR(store().windowOpacity(), 0.4, 1e-12);
}

TEST_F(PrefsWindowTest, GalleryCardsPickVariantsAndOfferMenusOnlyForCustomThemes)
{
    auto* pane = new AppearancePrefsViewController();
    PrefPaneView view(pane);
    view.ensureLoaded();
    QList<ThemeGalleryCellView*> cells = view.content()->findChildren<ThemeGalleryCellView*>();
    // The built-in groups hold 18, 22 and 6 themes, 46 cards in all; the custom theme saved below
    // makes 47.
    ASSERT_EQ(cells.size(), 46);
    ThemeGalleryCellView* nord = nullptr;
    for (ThemeGalleryCellView* cell : cells)
        if (cell->model().theme.id == "nord")
            nord = cell;
    ASSERT_NE(nord, nullptr);
    ASSERT_EQ(nord->variantSegments().size(), 3);
    EXPECT_EQ(nord->variantSegments()[1]->text(), "B");
    EXPECT_EQ(nord->selectedSegment(), 0);
    // A built-in theme has no menu. The unique_ptr would delete one if it were returned, so a
    // failing check does not leak it.
    EXPECT_EQ(std::unique_ptr<QMenu>(nord->contextMenu()), nullptr);
    // One click on a segment does two things: it stores the variant, index 2 being "C", and
    // selects the theme.
    nord->variantSegments()[2]->click();
    EXPECT_EQ(store().themeVariantIDs().value("nord"), "C");
    EXPECT_EQ(store().selectedThemeID(), "nord");

    // The rows were rebuilt: find the new card of a custom theme once there is one.
    pane->presentEditor = [](const std::optional<AppTheme>&, std::function<void(const AppTheme&)> onSave) {
        // Stands in for the editor sheet by saving a new theme with the default fields at once,
        // without user input.
        ThemeEditorViewController editor(std::nullopt);
        onSave(editor.themeFromFields());
    };
    processEventsFor(10);
    auto* create = findByText<QPushButton>(view.content(), "Crear tema…");
    ASSERT_NE(create, nullptr);
    create->click();
    processEventsFor(10);
    // The rebuild replaced the cards, so the earlier pointers, nord among them, must not be used
    // any more.
    cells = view.content()->findChildren<ThemeGalleryCellView*>();
    ASSERT_EQ(cells.size(), 47);
    // Custom themes come after the built-in groups, which makes the new card the last one.
    ThemeGalleryCellView* mine = cells.last();
    EXPECT_TRUE(mine->variantSegments().isEmpty());
    // The QPointer turns null if the rebuild deletes the card and its menu along with it.
    QPointer<QMenu> menu = mine->contextMenu();  // a child of the card
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Editar…");
    EXPECT_EQ(menu->actions()[1]->text(), "Eliminar");
    menu->actions()[1]->trigger();
    EXPECT_TRUE(store().customThemes().isEmpty());
    // Saving had selected the new theme, so deleting it has to move the selection to a theme that
    // still exists.
    EXPECT_EQ(store().selectedThemeID(), "solarized_light");
}

TEST_F(PrefsWindowTest, EditorSheetSavesOrCancels)
{
    QWidget host;
    AppTheme saved;
    int saves = 0;
    ThemeEditorView* sheet = ThemeEditorView::present(std::nullopt, [&](const AppTheme& t) {
        saved = t;
        ++saves;
    }, &host);
    EXPECT_EQ(sheet->nameField()->text(), "Mi tema");
    sheet->well("accent")->pick(QColor(255, 0, 0));
    EXPECT_EQ(sheet->preview()->theme().accentHex, std::optional<QString>("#FF0000"));
    sheet->lightButton()->click();
    // Generating the light palette changes the controller's colours; the well must show the new
    // one as well.
    EXPECT_EQ(sheet->well("background")->color(), sheet->controller().wellColor("background"));
    sheet->nameField()->setText("  Rojo ");
    // setText does not emit textEdited, which Qt keeps for typing, so the signal is sent by hand
    // for the sheet to take up the name.
    Q_EMIT sheet->nameField()->textEdited("  Rojo ");
    sheet->saveButton()->click();
    EXPECT_EQ(saves, 1);
    // The surrounding spaces were trimmed on saving.
    EXPECT_EQ(saved.name, "Rojo");
    EXPECT_EQ(saved.accentHex, std::optional<QString>("#FF0000"));

    ThemeEditorView* other = ThemeEditorView::present(saved, [&](const AppTheme&) { ++saves; }, &host);
    other->well("surface")->pick(QColor(0, 0, 0));
    other->cancelButton()->click();
    // The count is still 1: cancelling drops the edited surface colour without calling the save
    // callback.
    EXPECT_EQ(saves, 1);
}

TEST_F(PrefsWindowTest, SwatchDrawsTheCustomAccentForAThemeWithoutOne)
{
    AppTheme theme;
    theme.id = "custom_S";
    theme.name = "Tema Claro";
    theme.backgroundHex = "#FFFFFF";
    theme.surfaceHex = "#DDDDDD";
    theme.primaryTextHex = "#000000";
    theme.secondaryTextHex = "#777777";
    // The theme above has no accentHex, so the swatch has to fall back to this setting.
    store().setCustomAccentHex("#00AA00");
    ThemeSwatchView swatch(theme);
    EXPECT_EQ(swatch.size(), QSize(118, 64));
    EXPECT_EQ(swatch.accentColor(), QColor("#00AA00"));
    // grab renders the widget without showing it. The pixel positions below assume one image pixel
    // per widget unit.
    const QImage image = swatch.grab().toImage();
    // The dot sits 2 + 8 + 5 from the left and in the surface bar near the bottom.
    EXPECT_EQ(image.pixelColor(2 + 8 + 5 + 4, 64 - 2 - 8 - 4 - 4), QColor("#00AA00"));
    EXPECT_EQ(image.pixelColor(100, 34), QColor("#FFFFFF"));
    // This point has the same height as the accent dot, y = 46, but lies to its right, where the
    // bar shows the surface colour.
    EXPECT_EQ(image.pixelColor(60, 46), QColor("#DDDDDD"));
}

}  // namespace

namespace {

TEST_F(PrefsWindowTest, RebuildingKeepsThePlaceInThePane)
{
    PrefPaneView view(new AppearancePrefsViewController());
    view.resize(580, 560);
    view.show();
    // A scroll bar limits its value to its current maximum, so the position can only be set once
    // the tall content has been laid out.
    ASSERT_TRUE(waitUntil([&] { return view.isLoaded() && view.content()->height() > 2000; }));
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(1500);
    ThemeGalleryCellView* cell = view.content()->findChildren<ThemeGalleryCellView*>().value(30);
    ASSERT_NE(cell, nullptr);
    // Copied before the click, since the rebuild can delete the cell.
    const QString chosen = cell->model().theme.id;
    cell->overlay()->onClick();  // rebuilds the rows
    processEventsFor(50);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 1500);
    EXPECT_EQ(store().selectedThemeID(), chosen);
}

}  // namespace
