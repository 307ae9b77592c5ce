/*
 * Exercises a track list controller without any widget: rows, selection, sorting, menus, key
 * handling, drops and deletion are driven by direct calls and checked against the library. The
 * fixture puts four songs in the library, and make() builds a controller whose services write into
 * a shared Calls record instead of playing, queueing or importing. Library changes reach the
 * controller through observers some time later, so tests wait for a condition or let events run
 * before they look at rebuild counts. Dialogs are answered from a queue that must be filled before
 * the call that asks. One test skips make() to run the controller's own import on files it writes.
 */
#include "SongListFixture.h"

#include "support/AudioFixtures.h"
#include "support/ScriptedDialogs.h"
#include "views/library/TrackListViewController.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeData>

using namespace sondrel;
using namespace sondrel::test;

namespace {

QStringList rowTitles(const QList<Track>& tracks)
{
    QStringList out;
    for (const Track& t : tracks)
        out << t.title;
    return out;
}

// Filled by the services that make() installs. It belongs to the fixture, so the entries carry
// over when a test calls make() again.
struct Calls {
    QList<std::tuple<QString, int, QString>> plays;  // title, index, source key
    QList<QList<Track>> queued;
    int toggles = 0;
    // An input, unlike the other fields: a test sets it to choose what hasCurrentTrack answers.
    bool hasCurrent = false;
    // The URLs as handed over, with the id of the playlist to fill, or nullopt when the import
    // goes to the library alone.
    QList<std::pair<QList<QUrl>, std::optional<QUuid>>> imports;
    QList<QStringList> reveals;
};

class SongList : public SongListTest {
protected:
    void SetUp() override
    {
        // The base runs first because library() is used a few lines below.
        SongListTest::SetUp();
        a = songTrack("Alfa", "Ana", "Uno", 200);
        b = songTrack("Beta", "Beto", "Dos", 100);
        c = songTrack("Gama", "Ana", "Uno", 300);
        d = songTrack("Delta", "Beto", "Dos", 50);
        // This order is the natural one, so unsorted rows 0 to 3 are Alfa, Beta, Gama and Delta.
        // Row numbers in the tests rest on it.
        library().setTracks({a, b, c, d});
    }
    void TearDown() override
    {
        // The controller observes the library, so it goes before the base takes down its part of
        // the fixture.
        list.reset();
        SongListTest::TearDown();
    }
    // Replaces the fixture's controller, so a reference from an earlier call dangles after the
    // next one. Source and services are in place before viewDidLoad, which does the first load.
    TrackListViewController& make(const LibrarySource& source = LibrarySource::allSongs())
    {
        list = std::make_unique<TrackListViewController>();
        list->setSource(source);
        auto& s = list->services();
        s.playFromList = [this](const Track& t, const QList<Track>&, qint64 i, const QString& key) {
            calls.plays.append({t.title, int(i), key});
        };
        s.addToQueue = [this](const QList<Track>& tracks) { calls.queued.append(tracks); };
        s.hasCurrentTrack = [this] { return calls.hasCurrent; };
        s.togglePlayPause = [this] { ++calls.toggles; };
        s.importURLs = [this](const QList<QUrl>& urls, std::optional<QUuid> id) { calls.imports.append({urls, id}); };
        s.reveal = [this](const QStringList& paths) { calls.reveals.append(paths); };
        list->viewDidLoad();
        return *list;
    }
    // Returns a copy taken at the time of adding: its id stays good for lookups, but later changes
    // to the stored playlist don't show in it.
    Playlist addPlaylist(const QString& name, const QList<QUuid>& ids, bool byTitle = false)
    {
        Playlist p = songPlaylist(name, ids, byTitle);
        library().modifyPlaylists([&](QList<Playlist>& all) { all.append(p); });
        return p;
    }

    // Copies from SetUp. The library's own tracks move on, for instance in play count, so tests
    // use these mainly for their ids.
    Track a, b, c, d;
    Calls calls;
    std::unique_ptr<TrackListViewController> list;
};

TEST_F(SongList, StoredSortKeyAndDirection)
{
    // An invalid QVariant stands for nothing stored. A key that isn't recognised, such as "Title"
    // with a capital, falls back to natural, and a direction that isn't a bool, such as "no",
    // falls back to ascending. Each falls back alone: "date_added" with false gives natural but
    // keeps descending.
    struct Case {
        QVariant key;
        QVariant ascending;
        TrackSortKey expectedKey;
        bool expectedAscending;
    };
    const Case cases[] = {
        {{}, {}, TrackSortKey::natural, true},
        {QStringLiteral("Title"), QStringLiteral("no"), TrackSortKey::natural, true},
        {QStringLiteral("date_added"), false, TrackSortKey::natural, false},
        {QString(), true, TrackSortKey::natural, true},
        {QStringLiteral("plays"), false, TrackSortKey::plays, false},
    };
    for (const Case& c : cases) {
        UserDefaults::standard().set(TrackListViewController::sortKeyDefaultsKey, c.key);
        UserDefaults::standard().set(TrackListViewController::sortAscendingDefaultsKey, c.ascending);
        // Built after the defaults are written, since the stored sort is read on construction;
        // neither a source nor viewDidLoad is needed for it.
        TrackListViewController fresh;
        EXPECT_EQ(fresh.sortKey(), c.expectedKey);
        EXPECT_EQ(fresh.sortAscending(), c.expectedAscending);
    }
    TrackListViewController& l = make();
    // Setting the key writes it to the defaults at once, under its stored name and not as an enum
    // number.
    l.setSortKey(TrackSortKey::duration);
    EXPECT_EQ(UserDefaults::standard().stringValue(TrackListViewController::sortKeyDefaultsKey), QStringLiteral("duration"));
}

TEST_F(SongList, SelectionKeptByIdAcrossResortAndLibraryChange)
{
    TrackListViewController& l = make();
    QString summary;
    // Set before the sort changes so that it catches the summary they produce.
    l.onSummaryChange = [&](const QString& s) { summary = s; };
    l.selectRows({1, 3});  // Beta, Delta
    l.setSortAscending(true);
    l.setSortKey(TrackSortKey::title);  // Alfa Beta Delta Gama
    EXPECT_EQ(rowTitles(l.displayed()), (QStringList{"Alfa", "Beta", "Delta", "Gama"}));
    EXPECT_EQ(rowTitles(l.selectedTracks()), (QStringList{"Beta", "Delta"}));
    // The four lengths add up to 200 + 100 + 300 + 50 = 650 seconds, which is 10 minutes 50; the
    // summary drops the rest.
    EXPECT_EQ(summary, QStringLiteral("4 canciones · 10 min"));

    // The library loses Beta and gains a track: Delta stays selected at its new row.
    Track e = songTrack("Carlos");
    library().modifyTracks([&](QList<Track>& tracks) {
        // Index 1 counts in the library's order, not in the sorted rows. It is Beta in both here.
        tracks.removeAt(1);
        tracks.append(e);
    });
    // The size is 4 before and after, one track lost and one gained, so only the presence of the
    // new track tells that the list was rebuilt.
    ASSERT_TRUE(waitUntil([&] { return l.displayed().size() == 4 && l.displayed().contains(e); }));
    EXPECT_EQ(rowTitles(l.selectedTracks()), (QStringList{"Delta"}));

    // Filtering Delta away leaves no selection; the empty state follows the filter.
    l.setFilterText(QStringLiteral(" zzz "));
    // Applies the filter now, so that the checks below need no waiting.
    l.reload();
    EXPECT_TRUE(l.selectedTracks().isEmpty());
    EXPECT_EQ(l.emptyMessage(), QStringLiteral("Sin resultados."));
    EXPECT_EQ(summary, QString());
    l.setFilterText(QString());
    l.reload();
    EXPECT_EQ(l.emptyMessage(), QString());
}

TEST_F(SongList, HiddenListRebuildsOnlyWhenShownOrRead)
{
    TrackListViewController& l = make();
    ASSERT_TRUE(waitUntil([&] { return l.rebuildCount() >= 2; }));  // load + the observers' first delivery
    // Lets late deliveries settle. A rebuild still pending here would be counted after the number
    // is taken and look like one made while hidden.
    processEventsFor(200);
    const int before = l.rebuildCount();
    l.setShown(false);
    library().recordPlay(a.id);
    // Long enough for a delayed rebuild to have happened if the hidden list had scheduled one; the
    // count must not move.
    processEventsFor(400);
    EXPECT_EQ(l.rebuildCount(), before);
    EXPECT_TRUE(l.isStale());
    l.viewDidAppear();
    // Read with no event processing in between: appearing rebuilds a stale list within the call,
    // and just once.
    EXPECT_EQ(l.rebuildCount(), before + 1);
    EXPECT_EQ(TrackListViewController::active(), &l);
    EXPECT_EQ(l.displayed().first().playCount, 1);

    // A hidden list read by the queue commands is brought up to date first.
    l.setShown(false);
    library().recordPlay(a.id);
    processEventsFor(300);
    // displayed() itself does the catching up, as the list is still hidden and nothing has shown
    // it again.
    EXPECT_EQ(l.displayed().first().playCount, 2);
}

// Sync switched on gives every track an identity and a fingerprint, which no row shows: the rows take them in
// place, keeping the selection, without a rebuild. Any other change still rebuilds the list.
TEST_F(SongList, SyncIdentitiesWrittenKeepTheRowsOtherChangesRebuild)
{
    struct Case {
        const char* what;
        LibrarySource source;
        std::function<void()> change;
        bool rebuilds;
    };
    // Fixed outside the lambda so that the end of the test can recognise the identity given to a.
    const QUuid syncA = QUuid::createUuid();
    auto identities = [&] {
        library().modifyTrackSyncIdentities([&](QList<Track>& tracks) {
            for (Track& t : tracks) {
                t.syncID = t.id == a.id ? syncA : QUuid::createUuid();
                t.fingerprint = t.title.toLower();
            }
        });
    };
    const Playlist p = addPlaylist("P", {c.id, a.id, d.id});
    // The flag says whether the change must rebuild. The last case writes identities and also adds
    // a row to the playlist, so the in-place path must not swallow a change that comes along with
    // them.
    const Case cases[] = {
        {"identities, all songs", LibrarySource::allSongs(), identities, false},
        {"identities, artist sorted", LibrarySource::filter(std::nullopt, std::nullopt), identities, false},
        {"identities, playlist", LibrarySource::playlist(p.id), identities, false},
        {"a title", LibrarySource::allSongs(),
         [&] { library().modifyTracks([](QList<Track>& tracks) { tracks[0].title = QStringLiteral("Alfa 2"); }); },
         true},
        {"a play", LibrarySource::allSongs(), [&] { library().recordPlay(c.id); }, true},
        {"identities and a playlist", LibrarySource::playlist(p.id),
         [&] {
             identities();
             library().modifyPlaylists([&](QList<Playlist>& all) { all[0].trackIDs.append(b.id); });
         },
         true},
    };
    for (const Case& k : cases) {
        // The cases share one library and their changes add up. Clearing the identities makes each
        // case write them afresh, and doing it before make() keeps this change out of the counts
        // taken below.
        library().modifyTracks([&](QList<Track>& tracks) {
            for (Track& t : tracks) {
                t.syncID.reset();
                t.fingerprint.reset();
            }
        });
        TrackListViewController& l = make(k.source);
        ASSERT_TRUE(waitUntil([&] { return l.rebuildCount() >= 2; })) << k.what;  // load + the observers' first
        processEventsFor(200);
        const QList<Track> before = l.displayed();
        ASSERT_GE(before.size(), 2) << k.what;
        l.selectRows({1});
        // Remembered by id, because a rebuild may put the track on another row.
        const QUuid selected = before[1].id;
        const int rebuilds = l.rebuildCount();
        int resets = 0;
        // A reset would make views drop their selection and scroll position, so the model is
        // watched as well as the controller's own count.
        QObject::connect(l.model(), &QAbstractItemModel::modelAboutToBeReset, [&] { ++resets; });

        k.change();
        processEventsFor(400);
        EXPECT_EQ(l.rebuildCount() > rebuilds, k.rebuilds) << k.what;
        EXPECT_EQ(resets > 0, k.rebuilds) << k.what;
        ASSERT_EQ(l.selectedTracks().size(), 1) << k.what;
        EXPECT_EQ(l.selectedTracks()[0].id, selected) << k.what;
        // The rows hold the library's tracks as they are now, identities included.
        for (const Track& row : l.model()->tracks()) {
            const qsizetype index = library().indexOfTrack(row.id);
            ASSERT_GE(index, 0) << k.what;
            EXPECT_EQ(row, library().tracks()[index]) << k.what << " " << row.title.toStdString();
        }
        if (!k.rebuilds) {
            EXPECT_EQ(l.model()->tracks().size(), before.size()) << k.what;
            for (qsizetype row = 0; row < before.size(); ++row)
                EXPECT_EQ(l.model()->tracks()[row].id, before[row].id) << k.what;
        }
    }
    // Identities are cleared only at the start of a round, so those written by the last case are
    // still there.
    EXPECT_EQ(library().tracks()[library().indexOfTrack(a.id)].syncID, syncA);
}

TEST_F(SongList, KeysPlayToggleAndDelete)
{
    TrackListViewController& l = make();
    // Nothing selected: Return and Space do nothing.
    EXPECT_TRUE(l.handleKey(Qt::Key_Return, {}));
    // The keys count as handled even with nothing to play, so they don't travel on to another
    // handler.
    EXPECT_TRUE(l.handleKey(Qt::Key_Space, Qt::ShiftModifier));
    EXPECT_TRUE(calls.plays.isEmpty());

    // Given out of order on purpose: playback starts from the topmost selected row, Beta at 1, not
    // from the first row named.
    l.selectRows({2, 1});
    EXPECT_TRUE(l.handleKey(Qt::Key_Enter, Qt::KeypadModifier));
    ASSERT_EQ(calls.plays.size(), 1);
    EXPECT_EQ(calls.plays[0], std::make_tuple(QStringLiteral("Beta"), 1, QStringLiteral("library")));
    // With no current track Space plays the selection like Return; with one it toggles playback
    // and starts nothing. That is why the number of plays is still 2 further down.
    EXPECT_TRUE(l.handleKey(Qt::Key_Space, {}));
    EXPECT_EQ(calls.plays.size(), 2);
    calls.hasCurrent = true;
    EXPECT_TRUE(l.handleKey(Qt::Key_Space, {}));
    EXPECT_EQ(calls.toggles, 1);
    // False leaves the key to others. Alt with Return and Ctrl with Delete are not the list's,
    // though the bare keys are.
    EXPECT_FALSE(l.handleKey(Qt::Key_Return, Qt::AltModifier));
    EXPECT_FALSE(l.handleKey(Qt::Key_Delete, Qt::ControlModifier));
    EXPECT_FALSE(l.handleKey(Qt::Key_A, {}));
    // Rows past the end and below zero are ignored; the list has four.
    l.doubleClicked(7);
    l.playRow(-1);
    EXPECT_EQ(calls.plays.size(), 2);

    // Delete in the library asks first; cancelling changes nothing.
    ScriptedDialogs dialogs;
    ScopedDialogs scoped(dialogs);
    // Answers are positions in the button list: 1 is "Cancelar" and 0 is "Eliminar".
    dialogs.alertAnswers.enqueue(1);
    EXPECT_TRUE(l.handleKey(Qt::Key_Backspace, {}));
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("¿Eliminar 2 canciones de la biblioteca?"));
    EXPECT_EQ(dialogs.alerts[0].informative, QStringLiteral("Los archivos de música no se borran del disco."));
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{"Eliminar", "Cancelar"}));
    EXPECT_EQ(library().tracks().size(), 4);

    // The cancelled attempt kept rows 1 and 2 selected, so the same two songs, Beta and Gama, go
    // now.
    dialogs.alertAnswers.enqueue(0);
    EXPECT_TRUE(l.handleKey(Qt::Key_Delete, {}));
    EXPECT_EQ(rowTitles(library().tracks()), (QStringList{"Alfa", "Delta"}));
}

TEST_F(SongList, DeleteConfirmationShowsStoredTitleUnchanged)
{
    // The title holds a QString::arg marker and a bare percent sign. If it were put into the
    // message before another arg() call, "%1" would be taken for a placeholder and replaced.
    Track quoted = songTrack(QStringLiteral("it's \"%1\" 50%"));
    library().modifyTracks([&](QList<Track>& tracks) { tracks = {quoted}; });
    TrackListViewController& l = make();
    l.selectRows({0});
    ScriptedDialogs dialogs;
    ScopedDialogs scoped(dialogs);
    dialogs.alertAnswers.enqueue(1);
    l.confirmDeleteSelection();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("¿Eliminar “it's \"%1\" 50%” de la biblioteca?"));
}

TEST_F(SongList, DeleteKeyInPlaylistRemovesEveryOccurrenceWithoutAsking)
{
    const Playlist p = addPlaylist("P", {a.id, b.id, a.id, c.id});
    const Playlist other = addPlaylist("O", {a.id});
    TrackListViewController& l = make(LibrarySource::playlist(p.id));
    // Selects only the first Alfa. Removal goes by track id, so the entry at position 2 goes too,
    // leaving Beta and Gama.
    l.selectRows({0});
    ScriptedDialogs dialogs;
    ScopedDialogs scoped(dialogs);
    l.deletePressed();
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_EQ(library().playlists()[0].trackIDs, (QList<QUuid>{b.id, c.id}));
    // Neither the other playlist holding Alfa nor the library itself loses it.
    EXPECT_EQ(library().playlists()[1].trackIDs, other.trackIDs);
    EXPECT_EQ(library().tracks().size(), 4);
    EXPECT_EQ(rowTitles(l.displayed()), (QStringList{"Beta", "Gama"}));
}

TEST_F(SongList, ContextMenuForClickedRowCases)
{
    const Playlist shown = addPlaylist("Mia", {a.id, b.id, c.id});
    const Playlist rock = addPlaylist("Rock", {});
    // Playlists are addressed by the order they were added: 0 is Mia, 1 is Rock, 2 is Emoji.
    library().modifyPlaylists([](QList<Playlist>& all) { all[1].symbolName = QStringLiteral("guitars"); });
    addPlaylist("Emoji", {});
    library().modifyPlaylists([](QList<Playlist>& all) { all[2].symbolName = QStringLiteral("🎸"); });

    TrackListViewController& l = make(LibrarySource::playlist(shown.id));
    l.selectRows({0, 2});
    // A click on a selected row keeps the selection: no "Editar información…".
    QList<MenuSpec> menu = l.contextMenu(2);
    EXPECT_EQ(MenuSpec::outline(menu),
              (QStringList{"Reproducir", "Agregar a Siguientes", "-", "Agregar a lista", "Quitar de esta lista",
                           "Calificar", "-", "Mostrar en la carpeta", "Eliminar de la biblioteca…"}));
    EXPECT_EQ(l.selectedTracks().size(), 2);
    const MenuSpec* add = MenuSpec::find(menu, QStringLiteral("Agregar a lista"));
    ASSERT_TRUE(add);
    // The playlist on show is not offered as a target for its own songs.
    EXPECT_EQ(MenuSpec::outline(add->children), (QStringList{"Nueva lista…", "-", "Rock", "Emoji"}));
    EXPECT_EQ(add->children[0].symbol, QStringLiteral("plus.circle"));
    EXPECT_EQ(add->children[2].symbol, QStringLiteral("guitars"));
    // An emoji in symbolName is not passed on as a menu symbol.
    EXPECT_TRUE(add->children[3].symbol.isEmpty());
    const MenuSpec* rate = MenuSpec::find(menu, QStringLiteral("Calificar"));
    EXPECT_EQ(MenuSpec::outline(rate->children), (QStringList{"★★★★★", "★★★★", "★★★", "★★", "★", "Sin calificar"}));
    EXPECT_EQ(rate->children[5].tag, 0);

    // A click on an unselected row selects only it; one track: "Editar información…".
    menu = l.contextMenu(1);
    EXPECT_EQ(rowTitles(l.selectedTracks()), (QStringList{"Beta"}));
    EXPECT_TRUE(MenuSpec::find(menu, QStringLiteral("Editar información…")));
    // Outside the rows: no menu.
    EXPECT_TRUE(l.contextMenu(-1).isEmpty());
    EXPECT_TRUE(l.contextMenu(9).isEmpty());

    // In the library: no "Quitar de esta lista"; every playlist offered.
    TrackListViewController& all = make();
    menu = all.contextMenu(0);
    EXPECT_FALSE(MenuSpec::find(menu, QStringLiteral("Quitar de esta lista")));
    EXPECT_EQ(MenuSpec::outline(MenuSpec::find(menu, QStringLiteral("Agregar a lista"))->children),
              (QStringList{"Nueva lista…", "-", "Mia", "Rock", "Emoji"}));

    // Adding to a playlist appends only new tracks, in row order; a playlist already holding them is untouched.
    all.selectRows({0, 1});
    const MenuSpec* mia = MenuSpec::find(menu, QStringLiteral("Mia"));
    const Date before = library().playlists()[0].dateModified;
    all.runCommand(*mia);
    // Alfa and Beta are both in Mia already, so nothing is written and the modification date
    // stays.
    EXPECT_EQ(library().playlists()[0].dateModified, before);
    const MenuSpec* rockItem = MenuSpec::find(menu, QStringLiteral("Rock"));
    // Named as 3 then 1, but Beta lands before Delta because the rows' order decides.
    all.selectRows({3, 1});
    all.runCommand(*rockItem);
    EXPECT_EQ(library().playlists()[1].trackIDs, (QList<QUuid>{b.id, d.id}));
    EXPECT_EQ(rock.trackIDs.size(), 0);

    // Queue menu: selection entry disabled without a selection.
    all.selectRows({});
    const QList<MenuSpec> queue = all.queueMenu();
    EXPECT_FALSE(queue[0].enabled);
    EXPECT_TRUE(queue[1].enabled);
    // The second entry works without a selection and queues the whole list, all four songs.
    all.runCommand(queue[1]);
    ASSERT_EQ(calls.queued.size(), 1);
    EXPECT_EQ(calls.queued[0].size(), 4);
}

TEST_F(SongList, BatchRatingAndDeleteWriteTheSameFilesAsOneByOne)
{
    QList<Track> many;
    for (int i = 0; i < 500; ++i)
        many << songTrack(QStringLiteral("T%1").arg(i));
    // Track 3 appears twice and is deleted, since 3 is a multiple of 3; 10 and 499 stay. Both ways
    // must therefore take out repeated entries and end with the same two.
    const Playlist p = songPlaylist("P", {many[3].id, many[10].id, many[3].id, many[499].id});
    // Starts both runs from the same tracks and playlist, ids included; fresh ones would make the
    // files differ from the outset.
    auto fill = [&] {
        library().setTracks(many);
        library().setPlaylists({p});
    };
    auto files = [&] {
        // Saving goes on in the background, so the files are read only after pending writes are
        // done.
        library().waitForSaves();
        QByteArray out;
        for (const QString& name : {LibraryManager::tracksFileName, LibraryManager::playlistsFileName}) {
            QFile f(QDir(dataHome()).filePath(QStringLiteral("Sondrel/") + name));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            out += f.readAll();
        }
        return out;
    };
    fill();
    QList<QUuid> rated, deleted;
    for (int i = 0; i < 500; i += 2)
        rated << many[i].id;
    for (int i = 0; i < 500; i += 3)
        deleted << many[i].id;
    for (const QUuid& id : rated)
        library().setRating(library().tracks()[library().indexOfTrack(id)], 4);
    // The index is looked up anew each time, because every deletion shifts the tracks after it.
    for (const QUuid& id : deleted)
        library().deleteTrack(library().tracks()[library().indexOfTrack(id)]);
    const QByteArray oneByOne = files();

    fill();
    TrackListViewController& l = make();
    QList<int> rows;
    for (int i = 0; i < 500; i += 2)
        rows << i;
    l.selectRows(rows);
    int changes = 0;
    QObject::connect(&library(), &LibraryManager::tracksChanged, [&] { ++changes; });
    l.rateSelection(4);
    // One signal for 250 ratings: the batch is a single change, not one per track. The deletion
    // below likewise adds just one.
    EXPECT_EQ(changes, 1);
    rows.clear();
    for (int i = 0; i < 500; i += 3)
        rows << i;
    // Rating moved nothing, so row i is still track i and the rows match the ids deleted one by
    // one.
    l.selectRows(rows);
    ScriptedDialogs dialogs;
    ScopedDialogs scoped(dialogs);
    dialogs.alertAnswers.enqueue(0);
    l.confirmDeleteSelection();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(files(), oneByOne);
}

TEST_F(SongList, RowDragsReorderThePlaylistByPosition)
{
    const QUuid gone = QUuid::createUuid();
    // The id gone matches no track. It gets no row but keeps its place in the playlist, so rows
    // and entries differ: row 1 is entry 2 and row 3 is entry 4.
    const Playlist p = addPlaylist("P", {a.id, gone, b.id, c.id, a.id});
    TrackListViewController& l = make(LibrarySource::playlist(p.id));
    EXPECT_EQ(rowTitles(l.displayed()), (QStringList{"Alfa", "Beta", "Gama", "Alfa"}));

    // Drag the second "Alfa" (row 3) above "Beta": that entry moves, not the first one.
    std::unique_ptr<QMimeData> drag(l.mimeDataForRows({3}));
    ASSERT_TRUE(drag);
    int row = 1;
    EXPECT_EQ(l.validateDrop(drag.get(), true, row), TrackListViewController::DropKind::move);
    // The flag tells whether the drag began in this list. The same data with false is refused by
    // both the check and the drop.
    EXPECT_EQ(l.validateDrop(drag.get(), false, row), TrackListViewController::DropKind::none);
    EXPECT_FALSE(l.acceptDrop(drag.get(), false, 1));
    ASSERT_TRUE(l.acceptDrop(drag.get(), true, 1));
    // Entry 4 moved in front of entry 2, and the unknown id stayed at position 1 instead of being
    // dropped by the rewrite.
    EXPECT_EQ(library().playlists()[0].trackIDs, (QList<QUuid>{a.id, gone, a.id, b.id, c.id}));
    EXPECT_EQ(rowTitles(l.displayed()), (QStringList{"Alfa", "Alfa", "Beta", "Gama"}));

    // First row below the last.
    drag.reset(l.mimeDataForRows({0}));
    // Row 4 is one past the last of four rows, which means the end of the list.
    ASSERT_TRUE(l.acceptDrop(drag.get(), true, 4));
    EXPECT_EQ(library().playlists()[0].trackIDs, (QList<QUuid>{gone, a.id, b.id, c.id, a.id}));

    // Not reorderable: filtered, sorted, by title, or a smart playlist.
    l.setFilterText(QStringLiteral("a"));
    l.reload();
    EXPECT_EQ(l.mimeDataForRows({0}), nullptr);
    // This drag was made before the filter was set, so the drop has to check again and not count
    // on the drag having been refused.
    EXPECT_FALSE(l.acceptDrop(drag.get(), true, 0));
    EXPECT_FALSE(l.model()->flags(l.model()->index(0)).testFlag(Qt::ItemIsDragEnabled));
}

TEST_F(SongList, FileDropsImportIntoTheShownPlaylistOnlyLocalFiles)
{
    const Playlist p = addPlaylist("P", {});
    TrackListViewController& l = make(LibrarySource::playlist(p.id));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(tempPath("a.flac")), QUrl::fromLocalFile(tempPath("folder"))});
    int row = 2;
    EXPECT_EQ(l.validateDrop(&files, false, row), TrackListViewController::DropKind::copy);
    // Files have no place between rows: the row is changed to -1, so the drop counts for the list
    // as a whole.
    EXPECT_EQ(row, -1);
    ASSERT_TRUE(l.acceptDrop(&files, false, 0));
    ASSERT_EQ(calls.imports.size(), 1);
    EXPECT_EQ(calls.imports[0].first, files.urls());
    EXPECT_EQ(calls.imports[0].second, p.id);

    QMimeData web;
    // One remote address among local files refuses the whole drop; the local one is not imported
    // on its own.
    web.setUrls({QUrl::fromLocalFile(tempPath("a.flac")), QUrl(QStringLiteral("https://example.com/a.mp3"))});
    EXPECT_EQ(l.validateDrop(&web, false, row), TrackListViewController::DropKind::none);
    EXPECT_FALSE(l.acceptDrop(&web, false, 0));
    QMimeData text;
    text.setText(QStringLiteral("/home/x/a.flac"));
    EXPECT_EQ(l.validateDrop(&text, false, row), TrackListViewController::DropKind::none);
    EXPECT_FALSE(l.acceptDrop(&text, false, 0));
    // Rows from another list are refused, even with files beside them.
    QMimeData rows;
    rows.setData(TrackListViewController::rowMimeType, a.id.toString(QUuid::WithoutBraces).toUpper().toUtf8());
    rows.setUrls(files.urls());
    EXPECT_EQ(l.validateDrop(&rows, false, row), TrackListViewController::DropKind::none);
    EXPECT_FALSE(l.acceptDrop(&rows, false, 0));
    EXPECT_EQ(calls.imports.size(), 1);

    // A smart playlist or the library imports into the library only.
    TrackListViewController& all = make();
    ASSERT_TRUE(all.acceptDrop(&files, false, 0));
    EXPECT_EQ(calls.imports.last().second, std::nullopt);
}

TEST_F(SongList, OverlappingDropsImportEachFileOnce)
{
    const QString folder = tempPath("drop");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeSineWav(folder + "/one.wav", 8000, 0, 8000, 440));
    ASSERT_TRUE(writeSineWav(folder + "/two.wav", 8000, 0, 8000, 660));
    const Playlist p = addPlaylist("P", {});
    // Takes out the fixture's four songs so that the counts below are of imported files only.
    library().setTracks({});
    auto l = std::make_unique<TrackListViewController>();  // the real import
    l->setSource(LibrarySource::playlist(p.id));
    l->viewDidLoad();
    QMimeData first, second;
    first.setUrls({QUrl::fromLocalFile(folder)});
    // The file one.wav comes up three times over the two drops: in the first folder, by itself,
    // and in the second folder.
    second.setUrls({QUrl::fromLocalFile(folder + "/one.wav"), QUrl::fromLocalFile(folder)});
    ASSERT_TRUE(l->acceptDrop(&first, false, -1));
    ASSERT_TRUE(l->acceptDrop(&second, false, -1));
    ASSERT_TRUE(waitUntil([&] { return library().tracks().size() >= 2 && !library().isImporting(); }, 30000));
    // The wait above can end between the two imports. Letting events run and waiting again makes
    // sure that the second has finished before counting.
    processEventsFor(500);
    ASSERT_TRUE(waitUntil([&] { return !library().isImporting(); }, 30000));
    EXPECT_EQ(library().tracks().size(), 2);
    EXPECT_EQ(library().playlists()[0].trackIDs.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return l->displayed().size() == 2; }));
}

TEST_F(SongList, ExactlyTheRowsOfThePlayersTrackAreCurrent)
{
    TrackListViewController& l = make();
    TrackListModel& model = *l.model();
    QList<int> repainted;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&) { repainted << from.row(); });
    model.setCurrentTrackID(b.id);
    model.setCurrentTrackID(c.id);
    // The first call repaints Beta's row 1; the second repaints row 1 to clear it and row 2 to
    // mark Gama. Other rows are left alone.
    EXPECT_EQ(repainted, (QList<int>{1, 1, 2}));
    QList<int> current;
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.isCurrent(row))
            current << row;
    EXPECT_EQ(current, (QList<int>{2}));
    EXPECT_FALSE(model.isCurrent(99));
}

// The rows played are the player's queue too: marking its track copies none of them.
TEST_F(SongList, MarkingThePlayersTrackKeepsTheRowsSharedWithTheQueue)
{
    TrackListViewController& l = make();
    TrackListModel& model = *l.model();
    // A QList copy shares its storage until one side writes. With this copy held, any write access
    // to the model's rows would detach them and change the address compared at the end.
    const QList<Track> queue = model.tracks();
    ASSERT_GE(queue.size(), 3);
    model.setCurrentTrackID(b.id);
    model.setCurrentTrackID(c.id);
    model.setCurrentTrackID(std::nullopt);
    EXPECT_EQ(model.tracks().constData(), queue.constData());
}

}  // namespace
