/*
 * Checks the rules of smart playlists as the editor handles them: the ten kinds it offers, with
 * their defaults and limits, and the model that holds a list while it is edited. A stored rule is
 * first turned into an offered kind, then changed through the model by its ID, then validated,
 * previewed against a library and built into a playlist. Validation stops at the first problem, so
 * the tests mend one thing at a time to reach the next message. The model's operations also report
 * whether the rows must be rebuilt now, later or not at all.
 */
#include "playlists/SmartRuleKinds.h"
#include "playlists/SmartRuleModel.h"

#include "library/LibraryFixture.h"
#include "platform/Json.h"
#include "playlists/PlaylistCatalogue.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace sondrel;
namespace kinds = sondrel::smartRuleKinds;

namespace {

SmartRule rule(RuleType type, const QString& value, const QString& subMode = {}, bool negated = false)
{
    // The ID is needed because the model finds the rule to change by it.
    SmartRule r;
    r.id = QUuid::createUuid();
    r.type = type;
    r.value = value;
    r.subMode = subMode;
    r.isNegated = negated;
    return r;
}

SmartPlaylist smartList(const QString& name, QList<SmartRule> rules)
{
    SmartPlaylist list;
    list.id = QUuid::createUuid();
    list.name = name;
    list.rules = std::move(rules);
    list.symbolName = QStringLiteral("star.fill");
    list.colorHex = QStringLiteral("#5E81F4");
    // A fixed early date lets a test see that building an edited list keeps it.
    list.dateCreated = Date{1000};
    return list;
}

Track track(const QString& title, double minutes, const QString& artist = QStringLiteral("Artista"))
{
    Track t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.artist = artist;
    // Tests give minutes, as duration rules do, while the track holds seconds.
    t.duration = minutes * 60;
    return t;
}

}  // namespace

// Each offered kind: its default value and sub-mode, whether the default is complete, what a typed
// text is stored as, and the validation text of a model holding only an incomplete rule of the kind.
TEST(SmartRuleKinds, OfferedKindsDefaultsCompletenessAndTypedValues)
{
    struct Case {
        RuleType type;
        const char* title;
        const char* defaultValue;
        const char* defaultSubMode;
        bool defaultComplete;
        const char* typed;
        const char* stored;
        const char* incompleteValue;
    };
    // The order is part of the check: row i is compared with kinds::all()[i], and the model's
    // tests pass the same indexes to addRule and changeKind. In the typed column, artist and genre
    // texts are split at commas, trimmed and freed of empty parts, so " Soda ,, Charly ," becomes
    // "Soda, Charly". A decimal comma becomes a point, and a list reference is only trimmed.
    const Case cases[] = {
        {RuleType::artist, "Artista", "", "", false, " Soda ,, Charly ,", "Soda, Charly", " , "},
        {RuleType::genre, "Género", "", "", false, "Rock,  Jazz ,", "Rock, Jazz", ""},
        {RuleType::durationLessThan, "Duración", "5", "lt", true, " 2,5 ", "2.5", "0"},
        {RuleType::mostPlayed, "Reproducciones", "5", "gt", true, " 7\n", "7", "-1"},
        {RuleType::recentlyAdded, "Agregado a la biblioteca", "30", "", true, "14", "14", "0"},
        {RuleType::notPlayedInDays, "No escuchada", "30", "days", true, " 3 ", "3", "0"},
        {RuleType::yearIs, "Año", "2020", "before", true, "1999", "1999", "10000"},
        {RuleType::ratingAtLeast, "Calificación", "3", "atLeast", true, "4", "4", "6"},
        {RuleType::mostSkipped, "Salteadas", "3", "moreThan", true, "0", "0", "x"},
        {RuleType::inPlaylist, "Lista", "", "is", false, " a , b ", "a , b", "not-a-list"},
    };
    // Stops the test here if the size differs, since the loop reads ten elements from both sides.
    ASSERT_EQ(kinds::all().size(), 10);
    for (int i = 0; i < 10; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.title);
        const SmartRuleKind& kind = kinds::all()[i];
        EXPECT_EQ(kind.type, c.type);
        EXPECT_EQ(kind.title, QString::fromUtf8(c.title));
        const SmartRule fresh = kinds::defaultRule(c.type);
        EXPECT_FALSE(fresh.id.isNull());
        EXPECT_EQ(fresh.value, QString::fromUtf8(c.defaultValue));
        EXPECT_EQ(fresh.subMode, QString::fromUtf8(c.defaultSubMode));
        EXPECT_FALSE(fresh.isNegated);
        // The kinds that start with a number are complete at once. Artist, genre and list start
        // empty and need a choice first.
        EXPECT_EQ(kinds::isComplete(fresh, {}), c.defaultComplete);
        EXPECT_EQ(kinds::normalisedValue(c.type, QString::fromUtf8(c.typed)), QString::fromUtf8(c.stored));

        SmartRuleModel model;
        // A name is set because validation asks for it before it looks at the rules.
        model.name = QStringLiteral("Lista");
        model.rules = {rule(c.type, QString::fromUtf8(c.incompleteValue), fresh.subMode)};
        EXPECT_EQ(model.validationMessage({}), QStringLiteral("Completá todos los criterios."));
    }
    // This type can be stored but is not offered by itself; canonicalRule shows it as
    // notPlayedInDays with the sub-mode "never".
    EXPECT_FALSE(kinds::indexOf(RuleType::neverPlayed));
}

TEST(SmartRuleKinds, BoundariesOfCompleteness)
{
    // No list ID is valid here, so an inPlaylist rule can be complete only with the sub-mode
    // "none", which names no list.
    const QSet<QString> none;
    struct Case {
        SmartRule r;
        bool complete;
    };
    // Years run from 1 to 9999, and ratings of 0 and 6 are out of range. A play count may be 0,
    // but a duration or a number of days may not. Sub-modes such as "unrated" and "never" need no
    // value. "2,5" fails because completeness reads the stored form, where normalisedValue has
    // already put a point. The number of twenty digits fails because it overflows.
    const Case cases[] = {
        {rule(RuleType::yearIs, "0", ""), false},
        {rule(RuleType::yearIs, "1", ""), true},
        {rule(RuleType::yearIs, "9999", "after"), true},
        {rule(RuleType::yearIs, "10000", "before"), false},
        {rule(RuleType::ratingAtLeast, "0", "atLeast"), false},
        {rule(RuleType::ratingAtLeast, "6", "atMost"), false},
        {rule(RuleType::ratingAtLeast, "", "unrated"), true},
        {rule(RuleType::durationLessThan, "0", "lt"), false},
        {rule(RuleType::durationLessThan, "2.5", "gt"), true},
        {rule(RuleType::durationLessThan, "2,5", "gt"), false},
        {rule(RuleType::mostPlayed, "0", "gt"), true},
        {rule(RuleType::mostPlayed, "+3", "gt"), true},
        {rule(RuleType::mostPlayed, "99999999999999999999", "gt"), false},
        {rule(RuleType::recentlyAdded, "0", ""), false},
        {rule(RuleType::notPlayedInDays, "", "never"), true},
        {rule(RuleType::notPlayedInDays, "", "days"), false},
        {rule(RuleType::mostSkipped, "", "never"), true},
        {rule(RuleType::inPlaylist, "", "none"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kinds::isComplete(c.r, none), c.complete)
            << RuleTypes::rawValue(c.r.type).toStdString() << " " << c.r.value.toStdString() << " "
            << c.r.subMode.toStdString();
}

// Every stored kind opens as one of the offered kinds and is written back in that form.
TEST(SmartRuleKinds, StoredRulesMapToTheOfferedKinds)
{
    struct Case {
        RuleType stored;
        const char* storedSubMode;
        bool storedNegated;
        RuleType shown;
        const char* shownSubMode;
        bool shownNegated;
    };
    // Types without a kind of their own become a sub-mode of an offered one: yearBefore turns into
    // yearIs with "before". An empty or unknown sub-mode takes a known one, so "zz" on a duration
    // becomes "lt" and "equal" on a year becomes the empty sub-mode. Artist keeps even an unknown
    // sub-mode. Negation is carried over for the offered types, but a negated notInPlaylist opens
    // as "isNot" without it.
    const Case cases[] = {
        {RuleType::artist, "x", true, RuleType::artist, "x", true},
        {RuleType::genre, "", false, RuleType::genre, "", false},
        {RuleType::recentlyAdded, "", false, RuleType::recentlyAdded, "", false},
        {RuleType::durationLessThan, "gt", false, RuleType::durationLessThan, "gt", false},
        {RuleType::durationLessThan, "zz", false, RuleType::durationLessThan, "lt", false},
        {RuleType::durationGreaterThan, "", false, RuleType::durationLessThan, "gt", false},
        {RuleType::mostPlayed, "lt", false, RuleType::mostPlayed, "lt", false},
        {RuleType::mostPlayed, "", false, RuleType::mostPlayed, "gt", false},
        {RuleType::notPlayedInDays, "never", false, RuleType::notPlayedInDays, "never", false},
        {RuleType::notPlayedInDays, "", false, RuleType::notPlayedInDays, "days", false},
        {RuleType::neverPlayed, "", false, RuleType::notPlayedInDays, "never", false},
        {RuleType::yearIs, "after", false, RuleType::yearIs, "after", false},
        {RuleType::yearIs, "equal", false, RuleType::yearIs, "", false},
        {RuleType::yearBefore, "", false, RuleType::yearIs, "before", false},
        {RuleType::yearAfter, "", false, RuleType::yearIs, "after", false},
        {RuleType::ratingAtLeast, "unrated", false, RuleType::ratingAtLeast, "unrated", false},
        {RuleType::ratingAtLeast, "", true, RuleType::ratingAtLeast, "atLeast", true},
        {RuleType::ratingAtMost, "", false, RuleType::ratingAtLeast, "atMost", false},
        {RuleType::unrated, "", false, RuleType::ratingAtLeast, "unrated", false},
        {RuleType::mostSkipped, "", false, RuleType::mostSkipped, "moreThan", false},
        {RuleType::neverSkipped, "", false, RuleType::mostSkipped, "never", false},
        {RuleType::inPlaylist, "isNot", true, RuleType::inPlaylist, "isNot", true},
        {RuleType::inPlaylist, "", false, RuleType::inPlaylist, "is", false},
        {RuleType::notInPlaylist, "", true, RuleType::inPlaylist, "isNot", false},
        {RuleType::notInAnyPlaylist, "", false, RuleType::inPlaylist, "none", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(RuleTypes::rawValue(c.stored).toStdString() + " " + c.storedSubMode);
        // "v" is no sensible value for most kinds, which shows that the mapping passes the value
        // on without reading it.
        const SmartRule stored = rule(c.stored, QStringLiteral("v"), QString::fromLatin1(c.storedSubMode), c.storedNegated);
        const SmartRule shown = kinds::canonicalRule(stored);
        // The ID must survive, so that the rule stays the same one after opening and saving.
        EXPECT_EQ(shown.id, stored.id);
        EXPECT_EQ(shown.value, stored.value);
        EXPECT_EQ(shown.type, c.shown);
        EXPECT_EQ(shown.subMode, QString::fromLatin1(c.shownSubMode));
        EXPECT_EQ(shown.isNegated, c.shownNegated);
    }
}

TEST(SmartRuleModel, ValidationOrderAndMaximum)
{
    SmartRuleModel model;
    EXPECT_EQ(model.limitText, QStringLiteral("25"));
    EXPECT_FALSE(model.hasLimit);
    EXPECT_TRUE(model.matchAll);
    EXPECT_FALSE(model.symbolName.isEmpty());
    // The default symbol has to be one that the chooser can show as selected.
    EXPECT_TRUE(playlistCatalogue::symbols().contains(model.symbolName));
    EXPECT_EQ(model.validationMessage({}), QStringLiteral("Poné un nombre para la lista."));
    model.name = QStringLiteral("  \n ");
    // Blanks and line breaks alone count as no name.
    EXPECT_EQ(model.validationMessage({}), QStringLiteral("Poné un nombre para la lista."));
    model.name = QStringLiteral("Cortas");
    EXPECT_EQ(model.validationMessage({}), QStringLiteral("Agregá al menos un criterio."));
    EXPECT_EQ(model.addRule(2), SmartRuleModel::Rebuild::now);  // "Duración", "5", "Menor a"
    // Valid indexes are 0 to 9, so 10 adds nothing. The model stays valid below, as an added
    // incomplete rule would give a message.
    EXPECT_EQ(model.addRule(10), SmartRuleModel::Rebuild::none);
    EXPECT_EQ(model.validationMessage({}), std::nullopt);
    // From here on the text of the maximum counts; it is checked last, after name and rules.
    model.hasLimit = true;
    for (const char* bad : {"0", "-3", "abc", "", " "}) {
        model.limitText = QString::fromLatin1(bad);
        EXPECT_EQ(model.validationMessage({}), QStringLiteral("Ingresá un máximo válido.")) << bad;
    }
    // Blanks around the number and a plus sign are accepted, and the built list gets 7.
    model.limitText = QStringLiteral(" +7 ");
    EXPECT_EQ(model.validationMessage({}), std::nullopt);
    EXPECT_EQ(model.buildPlaylist(Date{5}).limit, 7);
    model.hasLimit = false;
    // With the maximum switched off its text is neither validated nor used, so leftover input
    // cannot block saving.
    model.limitText = QStringLiteral("abc");
    EXPECT_EQ(model.validationMessage({}), std::nullopt);
    EXPECT_EQ(model.buildPlaylist(Date{5}).limit, std::nullopt);
}

TEST(SmartRuleModel, OperationsOnRules)
{
    SmartRuleModel model;
    model.addRule(5);  // "No escuchada", "30", "days"
    const QUuid id = model.rules[0].id;
    // Choosing the same kind again must do nothing, or it would reset what the user has entered.
    EXPECT_EQ(model.changeKind(id, 5), SmartRuleModel::Rebuild::none);  // its own kind
    model.rules[0].value = QStringLiteral(" ");
    EXPECT_EQ(model.changeSubMode(id, QStringLiteral("never")), SmartRuleModel::Rebuild::later);
    EXPECT_EQ(model.rules[0].value, QStringLiteral("30"));  // an empty value takes the default again
    // Set so that the change of kind below can be seen to clear it.
    model.rules[0].isNegated = true;
    EXPECT_EQ(model.changeKind(id, 7), SmartRuleModel::Rebuild::later);
    // A new kind replaces type, value and sub-mode but keeps the ID, so the row can still be found
    // by it.
    EXPECT_EQ(model.rules[0].id, id);
    EXPECT_EQ(model.rules[0].type, RuleType::ratingAtLeast);
    EXPECT_EQ(model.rules[0].subMode, QStringLiteral("atLeast"));
    EXPECT_FALSE(model.rules[0].isNegated);
    // Levels are rounded to whole stars, halves upwards: 2.5 gives 3 and 4.49 gives 4. A level
    // that rounds to 0 is stored as an empty value, because 0 is no valid rating.
    for (const auto& [level, stored] : {std::pair{2.5, "3"}, {0.4, ""}, {4.49, "4"}, {5.0, "5"}}) {
        ASSERT_TRUE(model.setStars(id, level));
        EXPECT_EQ(model.rules[0].value, QString::fromLatin1(stored)) << level;
    }
    EXPECT_FALSE(kinds::isComplete(model.rules[0], {}) && model.rules[0].value.isEmpty());
    // An unknown ID must be refused quietly, since a control may still report a change after its
    // rule is gone.
    EXPECT_FALSE(model.setStars(QUuid::createUuid(), 3));  // a control of a row being replaced
    EXPECT_EQ(model.removeRule(QUuid::createUuid()), SmartRuleModel::Rebuild::none);
    EXPECT_EQ(model.removeRule(id), SmartRuleModel::Rebuild::later);
    EXPECT_TRUE(model.rules.isEmpty());
}

TEST(SmartRuleModel, ChooserTogglesSortNamesAndDropStaleLists)
{
    SmartRuleModel model;
    model.rules = {rule(RuleType::artist, QStringLiteral("C"))};
    const QUuid artist = model.rules[0].id;
    model.toggleChoice(artist, QStringLiteral("B"), {});
    model.toggleChoice(artist, QStringLiteral("A"), {});
    // Names are sorted after each addition: B and then A were added to C, and the result is "A, B,
    // C".
    EXPECT_EQ(model.rules[0].value, QStringLiteral("A, B, C"));
    // Toggling a name that is already there removes it.
    model.toggleChoice(artist, QStringLiteral("B"), {});
    EXPECT_EQ(model.rules[0].value, QStringLiteral("A, C"));

    const QString kept = json::uuidString(QUuid::createUuid());
    const QString stale = json::uuidString(QUuid::createUuid());
    const QString added = json::uuidString(QUuid::createUuid());
    // The value starts with the ID of a list that no longer exists, followed by one that does.
    model.rules = {rule(RuleType::inPlaylist, stale + QStringLiteral(", ") + kept, QStringLiteral("is"))};
    const QUuid list = model.rules[0].id;
    const QSet<QString> valid{kept, added};
    EXPECT_EQ(model.toggleChoice(list, added, valid), SmartRuleModel::Rebuild::later);
    // One toggle does two things: it drops the stale ID and appends the new one. IDs keep the
    // order in which they were chosen; sorting random IDs would make this check fail now and then.
    EXPECT_EQ(model.rules[0].value, kept + QStringLiteral(", ") + added);
    model.toggleChoice(list, kept, valid);
    EXPECT_EQ(model.rules[0].value, added);

    model.rules = {rule(RuleType::yearIs, QStringLiteral("1990"), QStringLiteral("before"))};
    // A year rule has no chooser, so the call changes nothing and asks for no rebuild.
    EXPECT_EQ(model.toggleChoice(model.rules[0].id, QStringLiteral("x"), valid), SmartRuleModel::Rebuild::none);
    EXPECT_EQ(model.rules[0].value, QStringLiteral("1990"));
}

// Needs a suite name other than SmartRuleModel, because GoogleTest requires all tests of one suite
// to use the same fixture class, and those tests use none.
class SmartRuleModelLibrary : public test::LibraryTest {};

// The count runs the real rule engine over the library; the editor's own list cannot be named.
TEST_F(SmartRuleModelLibrary, CountPlaylistReferencesAndBuiltPlaylist)
{
    // Lengths of 2, 9 and 4 minutes. The limits of 8, 1 and 5 minutes used below pick one, none
    // and two of them.
    const QList<Track> tracks{track(QStringLiteral("Corta"), 2), track(QStringLiteral("Larga"), 9),
                              track(QStringLiteral("Media"), 4)};
    Playlist plain;
    plain.id = QUuid::createUuid();
    plain.name = QStringLiteral("Viaje");
    // The plain list holds only the track of 9 minutes, so a rule that refers to this list matches
    // one track.
    plain.trackIDs = {tracks[1].id};
    const SmartPlaylist edited = smartList(QStringLiteral("Cortas"), {rule(RuleType::durationGreaterThan, QStringLiteral("8"))});
    const SmartPlaylist other = smartList(QStringLiteral("Otra"), {rule(RuleType::neverPlayed, QString())});
    const QList<Playlist> playlists{plain};
    const QList<SmartPlaylist> smarts{edited, other};

    SmartRuleModel model(edited);
    // Opening the list already converts its rule: durationGreaterThan becomes durationLessThan
    // with the sub-mode "gt", still with the value 8.
    EXPECT_EQ(model.rules[0].type, RuleType::durationLessThan);
    EXPECT_EQ(model.previewText(tracks, playlists, smarts), QStringLiteral("1 canción coincide"));
    model.rules[0].subMode = QStringLiteral("lt");
    model.rules[0].value = QStringLiteral("1");
    EXPECT_EQ(model.previewText(tracks, playlists, smarts), QStringLiteral("0 canciones coinciden"));
    model.rules[0].value = QStringLiteral("5");
    // The tracks of 2 and 4 minutes are below 5, the one of 9 is not.
    EXPECT_EQ(model.previewText(tracks, playlists, smarts), QStringLiteral("2 canciones coinciden"));
    model.hasLimit = true;
    model.limitText = QStringLiteral("0");
    // An invalid maximum gives an empty text and not a count of zero, which would read as a real
    // result.
    EXPECT_EQ(model.previewText(tracks, playlists, smarts), QString());
    model.limitText = QStringLiteral("1");
    // The maximum applies to the count as well: two tracks match, but the list would hold one.
    EXPECT_EQ(model.previewText(tracks, playlists, smarts), QStringLiteral("1 canción coincide"));
    model.rules[0].value = QStringLiteral("0");
    // A duration of 0 makes the rule incomplete, and that also leaves the preview empty.
    EXPECT_EQ(model.previewText(tracks, playlists, smarts), QString());

    // The edited list is left out, or it could refer to itself.
    const QSet<QString> valid = model.validPlaylistIDs(playlists, smarts);
    EXPECT_EQ(valid, (QSet<QString>{json::uuidString(plain.id), json::uuidString(other.id)}));
    // A new model is none of the stored lists, so all three may be chosen.
    EXPECT_EQ(SmartRuleModel().validPlaylistIDs(playlists, smarts).size(), 3);

    // Blanks around the ID must not stop the reference from being found.
    model.rules = {rule(RuleType::inPlaylist, QStringLiteral(" ") + json::uuidString(plain.id) + QStringLiteral(" "),
                        QStringLiteral("is"))};
    model.hasLimit = false;
    EXPECT_EQ(model.previewText(tracks, playlists, smarts), QStringLiteral("1 canción coincide"));
    model.rules[0].value = json::uuidString(edited.id);  // itself: not a valid reference
    // An ID outside the valid set makes the rule incomplete, so validation reports it like an
    // empty one.
    EXPECT_EQ(model.validationMessage(valid), QStringLiteral("Completá todos los criterios."));

    model.name = QStringLiteral("  Largas ");
    // Building trims the name and the rule's value, so the stored ID is exact.
    model.rules[0].value = QStringLiteral(" ") + json::uuidString(plain.id) + QStringLiteral("\n");
    const SmartPlaylist built = model.buildPlaylist(Date{7777});
    // Building an opened list keeps its ID and creation date, so it replaces the stored list and
    // does not add a second one. Only the modification date takes the given time.
    EXPECT_EQ(built.id, edited.id);
    EXPECT_EQ(built.name, QStringLiteral("Largas"));
    EXPECT_EQ(built.rules[0].value, json::uuidString(plain.id));
    EXPECT_EQ(built.dateCreated, edited.dateCreated);
    EXPECT_EQ(built.dateModified, Date{7777});
    EXPECT_EQ(built.symbolName, edited.symbolName);

    SmartRuleModel fresh;
    const SmartPlaylist made = fresh.buildPlaylist(Date{42});
    // A new list takes the ID that the model already had as a draft, and the given time becomes
    // its creation date.
    EXPECT_EQ(made.id, fresh.draftID());
    EXPECT_EQ(made.dateCreated, Date{42});
}

TEST(SmartRuleModel, ChooserTitlesAndNameLists)
{
    Playlist a;
    a.id = QUuid::createUuid();
    a.name = QStringLiteral("Viaje");
    // Copied from the first list, so it needs an ID of its own; with the same one the two could
    // not be told apart.
    Playlist b = a;
    b.id = QUuid::createUuid();
    b.name = QStringLiteral("Gym");
    const SmartPlaylist s = smartList(QStringLiteral("Favoritas"), {});
    // Joins the IDs with ", ", the form in which toggleChoice stores them.
    const auto title = [&](const QStringList& ids) {
        return SmartRuleModel::playlistChoiceTitle(rule(RuleType::inPlaylist, ids.join(QStringLiteral(", ")), QStringLiteral("is")),
                                                   {a, b}, {s});
    };
    // An ID that belongs to no list counts as no choice, so the prompt appears.
    EXPECT_EQ(title({json::uuidString(QUuid::createUuid())}), QStringLiteral("Elegir lista…"));
    EXPECT_EQ(title({json::uuidString(a.id)}), QStringLiteral("Viaje"));
    // Up to two names are written out, with a star before a smart list. From three on only the
    // number is shown, as the next check does.
    EXPECT_EQ(title({json::uuidString(a.id), json::uuidString(s.id)}), QStringLiteral("Viaje, ★ Favoritas"));
    EXPECT_EQ(title({json::uuidString(a.id), json::uuidString(b.id), json::uuidString(s.id)}), QStringLiteral("3 listas"));

    SmartRuleModel model;
    // One artist appears twice and one is empty; both cases must leave no trace in the list of
    // names.
    QList<Track> tracks{track(QStringLiteral("1"), 1, QStringLiteral("banda 10")), track(QStringLiteral("2"), 1, QStringLiteral("Banda 9")),
                        track(QStringLiteral("3"), 1, QString()), track(QStringLiteral("4"), 1, QStringLiteral("banda 10"))};
    tracks[0].genre = QStringLiteral("Rock");
    // Case is ignored and numbers compare by value, so "Banda 9" comes before "banda 10".
    EXPECT_EQ(model.allArtists(tracks), (QStringList{QStringLiteral("Banda 9"), QStringLiteral("banda 10")}));
    EXPECT_EQ(model.allGenres(tracks), QStringList{QStringLiteral("Rock")});
    tracks.clear();
    // The tracks are gone but the names remain, because the first call fixes the list for this
    // model. That first call must therefore get the whole library.
    EXPECT_EQ(model.allArtists(tracks).size(), 2);  // computed once per editor
}
