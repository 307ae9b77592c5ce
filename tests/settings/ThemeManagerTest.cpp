/*
 * Checks the settings store for themes and player options against the stored defaults it loads
 * from and writes to. A test typically puts raw values under their keys, builds a store through
 * launch() as an app start would, and compares the store's getters with what the defaults then
 * hold. PostCounter and connected lambdas count notifications and signals, so the tests also pin
 * how often a change is announced and that its key is written first. Loading happens while the
 * store is constructed, so values meant to be loaded must be set before launch().
 */
#include "settings/ThemeManager.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QMetaType>

#include <memory>

using namespace sondrel;

namespace {

UserDefaults& ud() { return UserDefaults::standard(); }

// Counts postings of one notification while it lives.
class PostCounter {
public:
    // The lambda captures this, so the counter has to stay at one address. Its QObject member
    // makes it non-copyable, and as the last member it is destroyed before count.
    explicit PostCounter(const QString& name)
    {
        NotificationCenter::shared().observe(name, &m_context, [this](const QVariant& object) {
            ++count;
            // Postings of the observed name must carry no object: an invalid QVariant is the
            // expected payload.
            EXPECT_FALSE(object.isValid());
        });
    }
    int count = 0;

private:
    QObject m_context;
};

// Gives each test its own defaults through IsolatedTest and a way to start the store over those
// defaults more than once.
class ThemeManagerTest : public test::IsolatedTest {
protected:
    void TearDown() override
    {
        // The store is reset while the isolated environment still exists; the base class takes
        // that down afterwards.
        ThemeManager::resetForTesting();
        test::IsolatedTest::TearDown();
    }
    // A store read from what is stored now, like the next launch.
    ThemeManager& launch()
    {
        // The previous store is reset before the next is built, so that shared() names the new
        // one. A reference from an earlier launch() is not to be used after this call.
        ThemeManager::resetForTesting();
        return *new ThemeManager();
    }
};

// Builds a theme with just the four required colours and, if given, an accent. Player colours and
// variants stay unset, so tests see how absent optional fields are handled.
AppTheme customTheme(const QString& id, std::optional<QString> accent = std::nullopt)
{
    AppTheme t;
    t.id = id;
    t.name = "Mine";
    t.accentHex = accent;
    t.backgroundHex = "#101010";
    t.surfaceHex = "#202020";
    t.primaryTextHex = "#F0F0F0";
    t.secondaryTextHex = "#A0A0A0";
    return t;
}

}  // namespace

TEST_F(ThemeManagerTest, FirstLaunchHasDefaultsAndWritesOnlyTheVariantMap)
{
    // Observing starts before launch() because the posting counted at the end happens while the
    // store is being constructed.
    PostCounter themeChanges(Notifications::themeDidChange);
    ThemeManager& s = launch();
    EXPECT_EQ(ThemeManager::shared(), &s);
    EXPECT_EQ(s.selectedThemeID(), "sage_light");
    EXPECT_TRUE(s.themeVariantIDs().isEmpty());
    EXPECT_EQ(s.fontName(), "Avenir Next");
    EXPECT_EQ(s.fontSizeName(), "Normal");
    EXPECT_EQ(s.customAccentHex(), "#4F46E5");
    EXPECT_TRUE(s.alternatingRows());
    EXPECT_FALSE(s.hidePlayCount());
    EXPECT_TRUE(s.npShowSleepTimer());
    EXPECT_FALSE(s.npButtonOutline());
    EXPECT_TRUE(s.useColumnPlaylistBrowser());
    EXPECT_DOUBLE_EQ(s.playlistGlowBlur(), 0.5);
    EXPECT_DOUBLE_EQ(s.windowOpacity(), 1.0);
    EXPECT_EQ(s.titleCaseStyle(), TitleCaseStyle::asIs);
    EXPECT_FLOAT_EQ(s.safeVolumeLevel(), 0.5f);
    EXPECT_EQ(s.safeVolumeMode(), "onLaunch");
    EXPECT_EQ(s.transitionMode(), TransitionMode::normal);
    EXPECT_DOUBLE_EQ(s.crossfadeDuration(), 3.0);
    EXPECT_EQ(s.miniPlayerStyle(), MiniPlayerStyle::expanded);
    EXPECT_EQ(s.miniPlayerDividerStyle(), MiniPlayerDividerStyle::chevron);
    EXPECT_EQ(s.miniPlayerThemeColor(), MiniPlayerThemeColor::secondary);
    EXPECT_TRUE(s.miniPlayerProgressLine());
    EXPECT_EQ(s.nowPlayingStyle(), NowPlayingStyle::standard);
    EXPECT_TRUE(s.translucentToolbars());
    EXPECT_EQ(s.currentColorScheme(), ColorScheme::light);
    EXPECT_DOUBLE_EQ(s.playedThreshold(), 0.5);
    EXPECT_EQ(s.milestoneDotShape(), MilestoneDotShape::dot);
    EXPECT_EQ(s.playlistPaletteMode(), PlaylistPaletteMode::single);
    EXPECT_EQ(s.progressIndicatorShape(), ProgressIndicatorShape::circle);
    EXPECT_EQ(s.progressLineStyle(), ProgressLineStyle::gradient);
    EXPECT_DOUBLE_EQ(s.progressLineThickness(), 2.0);
    EXPECT_FALSE(s.useAdaptiveTheme());
    EXPECT_EQ(s.adaptiveLightThemeID(), "everforest_light");
    EXPECT_EQ(s.adaptiveDarkThemeID(), "carbon");
    EXPECT_TRUE(s.customThemes().isEmpty());

    // Reading a default does not store it, so the keys of all the settings above stay absent. The
    // variant map is the exception: it is written at launch even when empty, and as a map.
    EXPECT_EQ(ud().keys(), QStringList{"themeVariantIDs"});
    EXPECT_EQ(ud().object("themeVariantIDs").typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(themeChanges.count, 1);
}

TEST_F(ThemeManagerTest, AssignmentsWriteTheirKeyInTheirKindAndReadBack)
{
    ThemeManager& s = launch();
    s.setSelectedThemeID("nord");
    s.setFontSizeName(u"Pequeña"_qs);
    s.setLargeCovers(true);
    s.setNpShowQueue(false);
    s.setWindowOpacity(0.75);
    s.setSafeVolumeLevel(0.3f);
    s.setTitleCaseStyle(TitleCaseStyle::allUpper);
    s.setTransitionMode(TransitionMode::gapless);
    s.setMiniPlayerStyle(MiniPlayerStyle::nano);
    s.setPlaylistColorMode(MiniPlayerDividerColorMode::inverse);
    s.setProgressLineStyle(ProgressLineStyle::solid);
    // Replaces the whole map: the argument is the complete new set of choices, not an entry to
    // merge.
    s.setThemeVariantIDs({{"nord", "B"}});

    // Kinds are exact: flags are booleans, numbers doubles, options their raw texts.
    EXPECT_EQ(ud().object("largeCovers").typeId(), QMetaType::Bool);
    EXPECT_EQ(ud().object("windowOpacity").typeId(), QMetaType::Double);
    // The level is a float widened to double, so the stored number is about 0.300000012. Comparing
    // it with the literal 0.3 would fail.
    EXPECT_EQ(ud().object("safeVolumeLevel").toDouble(), double(0.3f));
    EXPECT_EQ(ud().stringValue("fontSize"), u"Pequeña"_qs);
    EXPECT_EQ(ud().stringValue("themeID"), "nord");
    // The stored text is the option's raw text, which need not resemble the enumerator's name.
    // Changing such a text would make values already stored unknown, and unknown texts load as the
    // default.
    EXPECT_EQ(ud().stringValue("titleCaseStyle"), u"TODO EN MAYÚSCULAS"_qs);
    EXPECT_EQ(ud().stringValue("transitionMode"), "gapless");
    EXPECT_EQ(ud().stringValue("miniPlayerStyle"), "nano");
    EXPECT_EQ(ud().stringValue("playlistColorMode"), "inverse");
    EXPECT_EQ(ud().stringValue("progressLineStyle"), "solid");
    EXPECT_EQ(ud().stringMapValue("themeVariantIDs"), (QMap<QString, QString>{{"nord", "B"}}));

    // Saving, reloading the defaults and launching again makes the checks below depend on what was
    // persisted, not on members of the first store.
    ASSERT_TRUE(ud().synchronize());
    UserDefaults::reloadForTesting();
    ThemeManager& again = launch();
    EXPECT_EQ(again.selectedThemeID(), "nord");
    EXPECT_EQ(again.fontSizeName(), u"Pequeña"_qs);
    EXPECT_TRUE(again.largeCovers());
    EXPECT_FALSE(again.npShowQueue());
    EXPECT_DOUBLE_EQ(again.windowOpacity(), 0.75);
    EXPECT_FLOAT_EQ(again.safeVolumeLevel(), 0.3f);
    EXPECT_EQ(again.titleCaseStyle(), TitleCaseStyle::allUpper);
    EXPECT_EQ(again.transitionMode(), TransitionMode::gapless);
    EXPECT_EQ(again.miniPlayerStyle(), MiniPlayerStyle::nano);
    EXPECT_EQ(again.playlistColorMode(), MiniPlayerDividerColorMode::inverse);
    EXPECT_EQ(again.progressLineStyle(), ProgressLineStyle::solid);
    EXPECT_EQ(again.themeVariantIDs().value("nord"), "B");
}

TEST_F(ThemeManagerTest, StoredValuesOfAnotherKindOrUnknownTextGiveDefaults)
{
    // Kinds are matched without conversion: the text "no" is not read as false, and the text "5"
    // below is not read as 5.0, so both settings show their defaults.
    ud().set("alternatingRows", "no");
    ud().set("crossfadeDuration", "5");
    ud().set("fontChoice", 12);
    // Raw texts are case-sensitive. "nano" is the stored form of this style, so "Nano" is unknown
    // and gives expanded; "Solid" below likewise gives gradient.
    ud().set("miniPlayerStyle", "Nano");
    ud().set("nowPlayingStyle", "XL");
    ud().set("progressLineStyle", "Solid");
    ud().set("titleCaseStyle", "como está");
    ud().set("themeID", "");
    ThemeManager& s = launch();
    EXPECT_TRUE(s.alternatingRows());
    EXPECT_DOUBLE_EQ(s.crossfadeDuration(), 3.0);
    EXPECT_EQ(s.fontName(), "Avenir Next");
    EXPECT_EQ(s.miniPlayerStyle(), MiniPlayerStyle::expanded);
    EXPECT_EQ(s.nowPlayingStyle(), NowPlayingStyle::standard);
    EXPECT_EQ(s.progressLineStyle(), ProgressLineStyle::gradient);
    EXPECT_EQ(s.titleCaseStyle(), TitleCaseStyle::asIs);
    // An empty stored id stays empty and resolves to the first built-in theme.
    EXPECT_EQ(s.selectedThemeID(), "");
    EXPECT_EQ(s.currentTheme().id, "solarized_light");
}

TEST_F(ThemeManagerTest, WindowOpacityIsClampedOnlyWhenLoaded)
{
    // Loading holds the value between 0.4 and 1.0: 0.2 is raised to 0.4, 5.0 is lowered to 1.0,
    // and 0.6 passes unchanged.
    for (const auto& [stored, loaded] : {std::pair{0.2, 0.4}, {5.0, 1.0}, {0.6, 0.6}}) {
        ud().set("windowOpacity", stored);
        EXPECT_DOUBLE_EQ(launch().windowOpacity(), loaded) << stored;
    }
    ThemeManager& s = launch();
    // The setter neither clamps the member nor the stored number. The 0.2 written here would come
    // back as 0.4 at the next launch, as the first pass of the loop shows.
    s.setWindowOpacity(0.2);
    EXPECT_DOUBLE_EQ(s.windowOpacity(), 0.2);
    EXPECT_EQ(ud().numberValue("windowOpacity"), 0.2);
}

TEST_F(ThemeManagerTest, LegacyTransitionFlagsAreMigratedInMemoryOnly)
{
    struct Case {
        // nullopt means the key is absent, which is a different stored state from false although
        // both lead to the same mode.
        std::optional<bool> crossfade, gapless;
        TransitionMode expected;
    };
    // Crossfade is looked at first, so it wins when both flags are true. A false flag counts like
    // an absent one: gapless then decides, and with neither set the mode is normal.
    const QList<Case> cases{{true, true, TransitionMode::crossfade},
                            {false, true, TransitionMode::gapless},
                            {std::nullopt, true, TransitionMode::gapless},
                            {true, std::nullopt, TransitionMode::crossfade},
                            {false, false, TransitionMode::normal},
                            {std::nullopt, std::nullopt, TransitionMode::normal}};
    for (const Case& c : cases) {
        // Both keys are cleared first; otherwise a flag stored by the previous case would still be
        // there when this one leaves it out.
        ud().remove("crossfadeEnabled");
        ud().remove("gaplessPlayback");
        if (c.crossfade)
            ud().set("crossfadeEnabled", *c.crossfade);
        if (c.gapless)
            ud().set("gaplessPlayback", *c.gapless);
        EXPECT_EQ(launch().transitionMode(), c.expected);
        // The derived mode is not stored, so each launch derives it again from the flags until a
        // mode is assigned.
        EXPECT_FALSE(ud().contains("transitionMode"));
    }
    // The legacy flags are neither rewritten nor removed.
    ud().set("crossfadeEnabled", true);
    ud().set("gaplessPlayback", false);
    launch();
    EXPECT_EQ(ud().boolValue("crossfadeEnabled"), true);
    EXPECT_EQ(ud().boolValue("gaplessPlayback"), false);

    // A stored mode wins over the legacy flags; an unknown one reads as normal.
    ud().set("crossfadeEnabled", true);
    // With crossfadeEnabled true and gaplessPlayback false, the flags alone would give crossfade.
    // Seeing gapless proves that the stored mode decided.
    ud().set("transitionMode", "gapless");
    EXPECT_EQ(launch().transitionMode(), TransitionMode::gapless);
    // An unknown mode does not fall back to the flags: crossfadeEnabled is still true here, yet
    // the result is normal and not crossfade.
    ud().set("transitionMode", "fade");
    EXPECT_EQ(launch().transitionMode(), TransitionMode::normal);
}

TEST_F(ThemeManagerTest, ThemeAndTransitionChangesArePostedOnEveryAssignment)
{
    ThemeManager& s = launch();
    // The counters are created after launch(), so the posting made during construction is not
    // included in the numbers below.
    PostCounter themeChanges(Notifications::themeDidChange);
    PostCounter transitionChanges(Notifications::transitionModeChanged);
    QString storedWhenPosted;
    QObject context;
    // Reads the key at the moment of posting. The optional can be dereferenced because themeID has
    // been written by the time the first posting arrives.
    NotificationCenter::shared().observe(Notifications::themeDidChange, &context,
                                         [&](const QVariant&) { storedWhenPosted = *ud().stringValue("themeID"); });

    s.setSelectedThemeID("dracula");
    EXPECT_EQ(storedWhenPosted, "dracula");  // the key is written before the posting
    s.setSelectedThemeID("dracula");
    s.setThemeVariantIDs({{"dracula", "C"}});
    // Two assignments of the same theme id plus one of the variant map make three. Equal values
    // are not filtered out, so observers must cope with repeated postings.
    EXPECT_EQ(themeChanges.count, 3);
    EXPECT_EQ(transitionChanges.count, 0);

    s.setTransitionMode(TransitionMode::crossfade);
    s.setTransitionMode(TransitionMode::crossfade);
    EXPECT_EQ(transitionChanges.count, 2);

    // Neither the font nor the id of an adaptive theme changes the theme on show while adaptive
    // switching is off, so the count stays at three.
    s.setFontName("Georgia");
    s.setAdaptiveDarkThemeID("nord");
    EXPECT_EQ(themeChanges.count, 3);
}

TEST_F(ThemeManagerTest, EveryAssignmentAnnouncesItselfAndSignals)
{
    ThemeManager& s = launch();
    int willChange = 0, coversChanged = 0, styleChanged = 0;
    QObject::connect(&s, &ThemeManager::willChange, [&] { ++willChange; });
    QObject::connect(&s, &ThemeManager::largeCoversChanged, [&] {
        ++coversChanged;
        // Runs inside the signal and compares the stored flag with the getter: a slot may read
        // either one, since both already hold the new value.
        EXPECT_EQ(ud().boolValue("largeCovers"), s.largeCovers());
    });
    QObject::connect(&s, &ThemeManager::titleCaseStyleChanged, [&] { ++styleChanged; });
    s.setLargeCovers(true);
    s.setLargeCovers(true);
    s.setTitleCaseStyle(TitleCaseStyle::sentence);
    // willChange is shared by the settings: two assignments of largeCovers and one of
    // titleCaseStyle give three, while each setting's own signal counts just its own assignments,
    // repeats included.
    EXPECT_EQ(willChange, 3);
    EXPECT_EQ(coversChanged, 2);
    EXPECT_EQ(styleChanged, 1);
}

TEST_F(ThemeManagerTest, NowPlayingColourSourcesExcludeEachOther)
{
    // Both flags stored as true is a state the setters do not produce. Loading settles it in
    // favour of the artwork colours, and in memory only.
    ud().set("nowPlayingUsesTheme", true);
    ud().set("nowPlayingArtworkColors", true);
    ThemeManager& s = launch();
    EXPECT_TRUE(s.nowPlayingArtworkColors());
    EXPECT_FALSE(s.nowPlayingUsesTheme());
    EXPECT_EQ(ud().boolValue("nowPlayingUsesTheme"), true);  // untouched until assigned

    // Turning one source on turns the other off in the member and under its key, so the next
    // launch does not meet the conflict again.
    s.setNowPlayingUsesTheme(true);
    EXPECT_TRUE(s.nowPlayingUsesTheme());
    EXPECT_FALSE(s.nowPlayingArtworkColors());
    EXPECT_EQ(ud().boolValue("nowPlayingArtworkColors"), false);

    s.setNowPlayingArtworkColors(true);
    EXPECT_FALSE(s.nowPlayingUsesTheme());
    EXPECT_EQ(ud().boolValue("nowPlayingUsesTheme"), false);
    EXPECT_EQ(ud().boolValue("nowPlayingArtworkColors"), true);
}

TEST_F(ThemeManagerTest, VariantMapWithANonTextValueLoadsEmptyAndIsWrittenBack)
{
    // One value that is not text voids the whole map. The valid choice for "nord" is lost together
    // with the number under "dracula", and the empty map replaces the stored one at launch.
    ud().set("themeVariantIDs", QVariantMap{{"nord", "B"}, {"dracula", 3}});
    ThemeManager& s = launch();
    EXPECT_TRUE(s.themeVariantIDs().isEmpty());
    EXPECT_EQ(ud().dictionaryValue("themeVariantIDs"), QVariantMap());

    // A value that is no map at all is treated in the same way and is also overwritten with an
    // empty map.
    ud().set("themeVariantIDs", "nord");
    EXPECT_TRUE(launch().themeVariantIDs().isEmpty());
    EXPECT_EQ(ud().dictionaryValue("themeVariantIDs"), QVariantMap());
}

TEST_F(ThemeManagerTest, CustomThemesAreStoredAsJsonData)
{
    ThemeManager& s = launch();
    AppTheme first = customTheme("custom_1", "#FF0000");
    s.saveCustomTheme(first);
    s.saveCustomTheme(customTheme("custom_2"));
    // Themes are matched by id. The renamed copy still has the id "custom_1", so it takes over
    // position 0 and the list keeps two entries.
    first.name = "Renamed";
    s.saveCustomTheme(first);  // replaces in place
    ASSERT_EQ(s.customThemes().size(), 2);
    EXPECT_EQ(s.customThemes()[0].name, "Renamed");
    EXPECT_EQ(ud().object("customThemes").typeId(), QMetaType::QByteArray);
    // decodeThemes returns an optional, so a failed decoding compares unequal to the list instead
    // of passing as an empty one.
    EXPECT_EQ(decodeThemes(*ud().dataValue("customThemes")), s.customThemes());

    // The selection is repaired only when the deleted theme was selected.
    s.setSelectedThemeID("custom_2");
    s.deleteCustomTheme("custom_1");
    EXPECT_EQ(s.selectedThemeID(), "custom_2");
    // Created after the selection and the first deletion, so it counts only the posting caused by
    // deleting the selected theme.
    PostCounter themeChanges(Notifications::themeDidChange);
    s.deleteCustomTheme("custom_2");
    EXPECT_TRUE(s.customThemes().isEmpty());
    // With the selected theme gone, the selection moves to the first built-in theme. It goes
    // through storage and notification like an ordinary assignment.
    EXPECT_EQ(s.selectedThemeID(), "solarized_light");
    EXPECT_EQ(ud().stringValue("themeID"), "solarized_light");
    EXPECT_EQ(themeChanges.count, 1);
    // Deleting the last theme leaves an encoded empty list under the key; the key is not removed.
    EXPECT_EQ(ud().dataValue("customThemes"), QByteArray("[]"));
}

TEST_F(ThemeManagerTest, CustomThemesAreReencodedAtLaunch)
{
    // Unknown keys are dropped when the list is written back.
    ud().set("customThemes", QByteArray(R"([{"id":"custom_a","name":"A","backgroundHex":"#000000","surfaceHex":"#111111",)"
                                       R"("primaryTextHex":"#FFFFFF","secondaryTextHex":"#888888","extra":1}])"));
    ThemeManager& s = launch();
    ASSERT_EQ(s.customThemes().size(), 1);
    // The comparison is byte for byte, so it also fixes the order of the keys and that absent
    // optional fields, such as the accent, are left out and not written as null.
    EXPECT_EQ(ud().dataValue("customThemes"),
              QByteArray(R"([{"id":"custom_a","name":"A","backgroundHex":"#000000","surfaceHex":"#111111",)"
                         R"("primaryTextHex":"#FFFFFF","secondaryTextHex":"#888888"}])"));
}

TEST_F(ThemeManagerTest, UndecodableCustomThemesLoadEmptyAndStayUntilNextSave)
{
    // The entry has no colours, and one such entry makes the whole list undecodable. Unlike a bad
    // variant map, the bytes are left as they are at launch.
    const QByteArray broken(R"([{"id":"custom_a","name":"A"}])");
    ud().set("customThemes", broken);
    ThemeManager& s = launch();
    EXPECT_TRUE(s.customThemes().isEmpty());
    EXPECT_EQ(ud().dataValue("customThemes"), broken);
    // Saving encodes the list in memory, which is empty apart from the new theme, so the
    // undecodable bytes are replaced for good.
    s.saveCustomTheme(customTheme("custom_new"));
    const auto stored = decodeThemes(*ud().dataValue("customThemes"));
    // Stops the test here if decoding failed, since the lines below dereference the optional.
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1);
    EXPECT_EQ(stored->first().id, "custom_new");
}

TEST_F(ThemeManagerTest, SharedReferenceIsWeak)
{
    EXPECT_EQ(ThemeManager::shared(), nullptr);
    // This test owns the store itself: constructing it registers it with shared(), and destroying
    // it clears the pointer, so callers of shared() must be ready for null.
    auto store = std::make_unique<ThemeManager>();
    EXPECT_EQ(ThemeManager::shared(), store.get());
    store.reset();
    EXPECT_EQ(ThemeManager::shared(), nullptr);
}

TEST_F(ThemeManagerTest, SettingsAreWritablePropertiesByName)
{
    ThemeManager& s = launch();
    EXPECT_EQ(s.property("largeCovers"), QVariant(false));
    // setProperty returns true only for a declared property. For an unknown name it would add a
    // dynamic property and return false, so a renamed setting fails here.
    ASSERT_TRUE(s.setProperty("largeCovers", true));
    EXPECT_TRUE(s.largeCovers());
    EXPECT_EQ(ud().boolValue("largeCovers"), true);
    ASSERT_TRUE(s.setProperty("progressLineThickness", 3.5));
    EXPECT_EQ(ud().numberValue("progressLineThickness"), 3.5);
    // The enum travels in the variant as its own type, yet the key receives the raw text, the same
    // as through the typed setter.
    ASSERT_TRUE(s.setProperty("miniPlayerStyle", QVariant::fromValue(MiniPlayerStyle::compact)));
    EXPECT_EQ(ud().stringValue("miniPlayerStyle"), "compact");
}
