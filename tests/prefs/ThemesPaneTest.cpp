/*
 * Checks the themes pane and the theme editor through their controllers alone, with no widgets.
 * The pane turns the store's themes into rows and cards whose callbacks select, edit or delete a
 * theme, write the store and rebuild the rows. The tests therefore fetch a row or card anew after
 * such a call. Changes made directly in the store are followed by an explicit rebuild before the
 * rows are read. The editor tests cover the path from colour wells and name field to the finished
 * theme.
 */
#include "PrefsFixtures.h"

#include "prefs/AppearancePrefsViewController.h"
#include "prefs/ThemeEditorViewController.h"
#include "settings/ThemeColors.h"

#include <QRegularExpression>

using namespace sondrel;
using namespace sondrel::test;

namespace {

using ThemesPaneTest = PrefsTest;

QStringList ids(const QList<AppTheme>& themes)
{
    QStringList list;
    for (const AppTheme& theme : themes)
        list << theme.id;
    return list;
}

// Builds a complete light theme without variants or player colours. Passing std::nullopt as the
// accent gives a theme that relies on the custom accent setting.
AppTheme custom(const QString& id, const QString& name, std::optional<QString> accent = QStringLiteral("#AA3311"))
{
    AppTheme theme;
    theme.id = id;
    theme.name = name;
    theme.accentHex = accent;
    theme.backgroundHex = "#FAFAF8";
    theme.surfaceHex = "#EFEFEB";
    theme.primaryTextHex = "#111212";
    theme.secondaryTextHex = "#5A5F5A";
    return theme;
}

// Every gallery card of the pane, in display order.
QList<ThemeCardModel> cards(const PrefPaneViewController& pane)
{
    QList<ThemeCardModel> all;
    for (const PrefRow& row : pane.rows())
        if (row.kind == PrefRow::Kind::cards)
            all += row.cards;
    return all;
}

// Points into the pane's own rows, so the result is good only until the next rebuild. It is null
// when no card has the id; rows of other kinds simply have no cards to search.
const ThemeCardModel* card(const PrefPaneViewController& pane, const QString& id)
{
    for (const PrefRow& row : pane.rows())
        for (const ThemeCardModel& c : row.cards)
            if (c.theme.id == id)
                return &c;
    return nullptr;
}

TEST_F(ThemesPaneTest, GalleryGroupsHoldEveryBuiltInThemeLightFirst)
{
    const auto groups = AppearancePrefsViewController::galleryGroups(&store());
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].title, "Básico");
    EXPECT_EQ(ids(groups[0].themes),
              QStringList({"solarized_light", "everforest_light", "rose_pine_dawn", "paper", "peachy_orange", "rose",
                           "sand", "lavender", "polar_dawn", "sage_light", "solarized_dark", "gruvbox_dark", "nord",
                           "catppuccin_frappe", "everforest_dark", "carbon", "dulce_de_leche_dark", "sage_dark"}));
    EXPECT_EQ(groups[1].title, "Vibrante");
    EXPECT_EQ(ids(groups[1].themes),
              QStringList({"pumpkin_light", "vibrant_cobalt", "vibrant_fuchsia", "vibrant_scarlet", "vibrant_amethyst",
                           "vibrant_emerald", "vibrant_jade", "vibrant_ocean", "vibrant_tangerine",
                           "vibrant_cobalt_dark", "vibrant_fuchsia_dark", "vibrant_scarlet_dark",
                           "vibrant_amethyst_dark", "vibrant_emerald_dark", "vibrant_jade_dark", "vibrant_ocean_dark",
                           "vibrant_tangerine_dark", "pumpkin_dark", "neon_tokyo", "acid_green", "flamingo",
                           "hypersun"}));
    EXPECT_EQ(groups[2].title, "Estrambótico");
    EXPECT_EQ(ids(groups[2].themes), QStringList({"dracula", "monokai", "malbec", "kanagawa", "rust_dark", "sunny"}));
    EXPECT_EQ(groups[3].title, "Personalizados");
    EXPECT_TRUE(groups[3].editable);
    // The custom group is present even when it has no themes, but the pane leaves out its heading,
    // as checked below.
    EXPECT_TRUE(groups[3].themes.isEmpty());

    AppearancePrefsViewController pane;
    pane.rebuild();
    // Three sections of two cards per row (9, 11 and 3 rows), then the button.
    EXPECT_EQ(rowTexts(pane).mid(0, 2), QStringList({"Modo de tema", "Tema automático según el modo del sistema"}));
    // Two cards share a row, so 18, 22 and 6 themes take 9, 11 and 3 rows.
    EXPECT_EQ(rowTexts(pane).filter(QRegularExpression("^\\[cards")).size(), 9 + 11 + 3);
    EXPECT_EQ(rowTexts(pane).last(), "[Crear tema…]");
    EXPECT_FALSE(rowTexts(pane).contains("Personalizados"));
    EXPECT_EQ(cards(pane).size(), 46);
    const ThemeCardModel* sage = card(pane, "sage_light");
    ASSERT_NE(sage, nullptr);
    // With fresh defaults sage_light is the selected theme.
    EXPECT_TRUE(sage->isSelected);
    EXPECT_FALSE(sage->hasContextMenu());
    EXPECT_EQ(sage->variants().size(), 3);
    EXPECT_EQ(sage->selectedVariantIndex(), 0);
}

TEST_F(ThemesPaneTest, AutomaticSwitchingShowsTheChoicesInsteadOfTheGallery)
{
    store().saveCustomTheme(custom("custom_A", "Propio"));
    AppearancePrefsViewController pane;
    pane.rebuild();
    // The toggle rebuilds the pane itself, so the new rows can be read without calling rebuild.
    rowNamed(pane, "Tema automático según el modo del sistema").setOn(true);
    EXPECT_EQ(rowTexts(pane),
              QStringList({"Modo de tema", "Tema automático según el modo del sistema", "Con el modo claro",
                           "Con el modo oscuro",
                           "Mientras esto esté activado, el tema cambia solo cuando cambia el modo del sistema."}));
    const PrefRow& light = rowNamed(pane, "Con el modo claro");
    ASSERT_EQ(light.optionTitles.size(), 47);
    EXPECT_EQ(light.optionTitles.last(), "Propio");
    // The popup has its own order: everforest_light is at index 8 here, but second in the gallery.
    EXPECT_EQ(light.selectedIndex(), 8);  // everforest_light
    // The 46 built-in themes take indexes 0 to 45, which puts the custom theme at 46.
    light.choose(46);
    EXPECT_EQ(*defaults().stringValue("adaptiveLightThemeID"), "custom_A");
    // The choices are not filtered by brightness: a light theme can be picked for the dark mode.
    rowNamed(pane, "Con el modo oscuro").choose(0);
    EXPECT_EQ(*defaults().stringValue("adaptiveDarkThemeID"), "solarized_light");
    rowNamed(pane, "Tema automático según el modo del sistema").setOn(false);
    EXPECT_EQ(rowTexts(pane).last(), "[Crear tema…]");
}

TEST_F(ThemesPaneTest, VariantsCardsAndCustomThemes)
{
    AppearancePrefsViewController pane;
    pane.rebuild();
    // Picking a variant also selects its theme; index 1 is stored as "B".
    card(pane, "nord")->pickVariant(1);
    EXPECT_EQ(store().selectedThemeID(), "nord");
    EXPECT_EQ(store().themeVariantIDs().value("nord"), "B");
    EXPECT_EQ(*defaults().stringValue("themeID"), "nord");
    // The card is looked up again because the pick rebuilt the rows.
    EXPECT_TRUE(card(pane, "nord")->isSelected);
    EXPECT_EQ(card(pane, "nord")->selectedVariantIndex(), 1);
    card(pane, "dracula")->onClick();
    EXPECT_EQ(store().selectedThemeID(), "dracula");

    // Saving from the editor adds "Personalizados" above the button, the new theme selected.
    std::optional<AppTheme> presented = AppTheme();
    std::function<void(const AppTheme&)> save;
    pane.presentEditor = [&](const std::optional<AppTheme>& editing, std::function<void(const AppTheme&)> onSave) {
        presented = editing;
        // Keeps the pane's save callback so that the test can call it several times after the
        // button press.
        save = std::move(onSave);
    };
    rowNamed(pane, "Crear tema…").press();
    ASSERT_TRUE(save);
    // presented started out holding a theme, so finding it empty shows that the button really
    // passed none, which means a new theme.
    EXPECT_FALSE(presented.has_value());
    ThemeEditorViewController editor(presented);
    for (const QString& name : {QStringLiteral("Uno"), QStringLiteral("Dos"), QStringLiteral("Tres")}) {
        editor.setNameText(name);
        // One editor can yield three separate themes because it was opened without a theme, and
        // themeFromFields then makes a new id on each call.
        save(editor.themeFromFields());
    }
    // Three themes fill one row of two cards and one row with the single card left over.
    EXPECT_EQ(rowTexts(pane).mid(rowTexts(pane).size() - 4),
              QStringList({"Personalizados", "[cards 2]", "[cards 1]", "[Crear tema…]"}));
    const QList<AppTheme> stored = store().customThemes();
    ASSERT_EQ(stored.size(), 3);
    // Each save selects the theme it stored, so the last one wins.
    EXPECT_EQ(store().selectedThemeID(), stored[2].id);
    const ThemeCardModel* tres = card(pane, stored[2].id);
    ASSERT_NE(tres, nullptr);
    EXPECT_TRUE(tres->isSelected);
    EXPECT_TRUE(tres->variants().isEmpty());
    EXPECT_TRUE(tres->hasContextMenu());

    // Editing hands the card's theme to the editor.
    tres->onEdit();
    ASSERT_TRUE(presented.has_value());
    EXPECT_EQ(presented->id, stored[2].id);

    // Deleting another theme keeps the selection; deleting the current one selects solarized_light.
    card(pane, stored[0].id)->onDelete();
    // The deleted theme was not the current one, so nothing else about the selection changes.
    EXPECT_EQ(store().selectedThemeID(), stored[2].id);
    card(pane, stored[2].id)->onDelete();
    EXPECT_EQ(store().selectedThemeID(), "solarized_light");
    // Of the three saved themes only "Dos" is left.
    EXPECT_EQ(store().customThemes().size(), 1);
}

TEST_F(ThemesPaneTest, AccentRowsOnlyForACurrentThemeWithoutAccent)
{
    AppearancePrefsViewController pane;
    pane.rebuild();
    // The theme selected at the start has an accent of its own, so the pane does not offer the
    // setting.
    EXPECT_FALSE(rowTexts(pane).contains("Color de acento"));
    store().saveCustomTheme(custom("custom_B", "Sin acento", std::nullopt));
    card(pane, "solarized_dark")->onClick();
    pane.rebuild();
    store().setSelectedThemeID("custom_B");
    // The selection was changed in the store and not through a card, so the test rebuilds the pane
    // itself to get the accent row.
    pane.rebuild();
    const PrefRow& accent = rowNamed(pane, "Acento", PrefRow::Kind::colorWell);
    // No custom accent has been stored yet, so the well starts from the default colour.
    EXPECT_EQ(accent.initialHex, "#4F46E5");
    accent.pickColor(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(*defaults().stringValue("customAccentHex"), "#123456");
}

TEST_F(ThemesPaneTest, EditorPalettesFromTheAccent)
{
    ThemeEditorViewController editor(std::nullopt);
    // Pure red has hue 0 and full saturation, so the generated colours should keep hue 0 and
    // differ only in saturation and brightness.
    editor.setWellColor("accent", QColor::fromRgbF(1, 0, 0));
    struct Expect {
        const char* well;
        double saturation, brightness;
    };
    const auto check = [&](const QList<Expect>& expected) {
        for (const Expect& e : expected) {
            const Hsb hsb = hsbComponents(editor.wellColor(e.well));
            EXPECT_NEAR(hsb.hue, 0, 1e-3) << e.well;
            EXPECT_NEAR(hsb.saturation, e.saturation, 4e-3) << e.well;
            // The tolerance covers rounding to 8-bit channels, where one step is 1 / 255, about
            // 0.0039.
            EXPECT_NEAR(hsb.brightness, e.brightness, 4e-3) << e.well;
        }
    };
    editor.generateLight();
    // For the light background, brightness 0.98 and saturation 0.12 mean red at 0.98 and green and
    // blue at 0.98 * 0.88, about 0.862.
    check({{"background", 0.12, 0.98}, {"surface", 0.14, 0.92}, {"primary", 0.25, 0.13}, {"secondary", 0.18, 0.42}});
    editor.generateDark();
    check({{"background", 0.17, 0.12}, {"surface", 0.18, 0.19}, {"primary", 0.08, 0.97}, {"secondary", 0.12, 0.68}});
    // Generating a palette fills the other four wells and leaves the accent it started from alone.
    EXPECT_EQ(editor.wellHex("accent"), "#FF0000");
    EXPECT_EQ(editor.previewTheme().backgroundHex, editor.wellHex("background"));

    editor.setWellColor("accent", QColor::fromRgbF(0.5, 0.5, 0.5));
    editor.generateLight();
    // A grey accent has no hue to pass on, so the background must stay neutral instead of taking
    // the 0.12 saturation used for red.
    EXPECT_NEAR(hsbComponents(editor.wellColor("background")).saturation, 0, 1e-3);
}

TEST_F(ThemesPaneTest, EditorNamesAndIdentifiers)
{
    ThemeEditorViewController fresh(std::nullopt);
    // A new theme carries this placeholder id while it is being edited; themeFromFields replaces
    // it with a unique one.
    EXPECT_EQ(fresh.workingTheme().id, "custom_new");
    EXPECT_EQ(fresh.wellHex("background"), "#FAFAF8");
    // An unknown well name gives black and not an empty text.
    EXPECT_EQ(fresh.wellHex("nothing"), "#000000");

    // The id is "custom_" followed by a UUID in capitals, without braces.
    const QRegularExpression idForm("^custom_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    fresh.setNameText("  \tMío \t ");
    const AppTheme first = fresh.themeFromFields();
    EXPECT_EQ(first.name, "Mío");
    EXPECT_TRUE(idForm.match(first.id).hasMatch()) << first.id.toStdString();
    fresh.setNameText("   ");
    const AppTheme second = fresh.themeFromFields();
    // A name that is empty after trimming falls back to the default name.
    EXPECT_EQ(second.name, "Mi tema");
    // Calling themeFromFields twice on a new theme gives two ids, so saving twice cannot overwrite
    // the first theme.
    EXPECT_NE(second.id, first.id);
    EXPECT_FALSE(second.variants.has_value());

    // An edited theme keeps its id and loses variants and player colours.
    AppTheme withExtras = custom("custom_X", "Viejo");
    // Both player colours are set beforehand so that their loss on saving can be seen.
    withExtras.playerBackgroundHex = "#000000";
    withExtras.playerTextHex = "#FFFFFF";
    ThemeEditorViewController edit(withExtras);
    AppTheme saved;
    edit.onSave = [&](const AppTheme& theme) { saved = theme; };
    edit.setNameText("Nuevo");
    EXPECT_EQ(edit.previewTheme().name, "Viejo");  // the name alone does not refresh the preview
    edit.save();
    // Keeping the id is what makes the save an update of the existing theme and not a second one.
    EXPECT_EQ(saved.id, "custom_X");
    EXPECT_EQ(saved.name, "Nuevo");
    EXPECT_EQ(saved.accentHex, std::optional<QString>("#AA3311"));
    EXPECT_FALSE(saved.playerBackgroundHex.has_value());
}

}  // namespace
