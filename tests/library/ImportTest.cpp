/*
 * Runs the library's import on small generated files and checks everything it leaves behind:
 * tracks and their order, returned ids, warnings, error text, progress, console lines, stored
 * copies and playlist entries. A test usually writes its files with audio() or tagged(), hands the
 * paths to import(), which gives back the ids of the newly added tracks, and then reads the
 * outcome from library(). Library state carries over from one import to the next within a test,
 * and several tests rely on that to have files already known. Texts shown to the user are compared
 * word for word, so a change of wording in the import has to be made here too.
 */
#include "ImportFixture.h"

#include "platform/Bookmark.h"
#include "platform/Date.h"
#include "support/EncodedAudio.h"
#include "support/TagFixtures.h"

#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>

#include <cmath>

using namespace sondrel;
using sondrel::test::ImportFixture;

namespace {

// Compared as a whole with importError(), line break and format list included.
const QString kNoAudio = QStringLiteral("No se encontraron archivos de audio.\nFormatos soportados: MP3, M4A, AAC, WAV, FLAC, AIFF.");

class ImportTest : public ImportFixture {};

// Two inputs must end alike: an empty list, and a list in which each file has an extension the
// import does not take (txt, m4b, ogg, png).
TEST_F(ImportTest, NothingAudioEndsWithTheNoAudioText)
{
    // A first import leaves counts behind that a fruitless one does not touch.
    import({audio(QStringLiteral("one.wav"))});
    // The loop below expects the counts to stay at this 1, so the test stops here if the first
    // import failed.
    ASSERT_EQ(library().importedCount(), 1);

    const QString text = tempPath(QStringLiteral("notes.txt"));
    // The temporary QFile creates the file and closes it when the statement ends, which leaves an
    // empty notes.txt.
    QFile(text).open(QIODevice::WriteOnly);
    for (const QStringList& given : {QStringList{}, QStringList{text, audio(QStringLiteral("a.m4b")), audio(QStringLiteral("a.ogg")),
                                                                  audio(QStringLiteral("cover.png"))}}) {
        // Clearing per round makes the "Total audio URLs: 0" line prove this round's import. The
        // checks after the loop therefore see the second round's lines only.
        console.clear();
        std::vector<double> progress;
        // The lambda writes to a vector that lives for one round, while the library outlives it.
        // The connection must be cut before the round ends, or the next import would write to a
        // dead vector.
        auto connection = QObject::connect(&library(), &LibraryManager::importProgressChanged, [&] {
            progress.push_back(library().importProgress());
        });
        EXPECT_TRUE(import(given).isEmpty());
        QObject::disconnect(connection);
        EXPECT_EQ(library().importError(), kNoAudio);
        EXPECT_FALSE(library().isImporting());
        // One signal only, the reset to 0 at the start: with no file collected there are no
        // further steps and no closing 1.0.
        EXPECT_EQ(progress, std::vector<double>{0.0});
        EXPECT_EQ(library().importedCount(), 1);
        EXPECT_EQ(library().importTotal(), 1);
        EXPECT_TRUE(consoleHas(QStringLiteral("🎵 Total audio URLs: 0")));
    }
    EXPECT_TRUE(consoleHas(QStringLiteral("⏭️ Not audio (txt): notes.txt")));
    EXPECT_TRUE(consoleHas(QStringLiteral("⏭️ Not audio (m4b): a.m4b")));
    EXPECT_EQ(library().tracks().size(), 1);
}

// Only the comparison of the extension ignores case; names keep their case in titles and console
// lines.
TEST_F(ImportTest, ExtensionsAreComparedInLowerCase)
{
    const auto ids = import({audio(QStringLiteral("SONG.MP3"), "mp3"), audio(QStringLiteral("a.Flac"), "flac"),
                             audio(QStringLiteral("b.WAV"))});
    EXPECT_EQ(ids.size(), 3);
    // An untagged file is titled by its name without the extension, so "SONG.MP3" gives "SONG",
    // not "song".
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("SONG"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(library().importError());
    EXPECT_TRUE(consoleHas(QStringLiteral("🎵 Audio file: SONG.MP3")));
}

// Of the six files under the folder three count: .hidden.wav is hidden itself, d.wav sits in a
// hidden folder, and readme.txt is not audio.
TEST_F(ImportTest, FoldersAreScannedDeeplyWithoutHiddenEntries)
{
    const QString root = folder(QStringLiteral("music"));
    audio(QStringLiteral("music/a.wav"));
    audio(QStringLiteral("music/sub/deeper/b.wav"));
    audio(QStringLiteral("music/sub/c.mp3"), "mp3");
    audio(QStringLiteral("music/.hidden.wav"));
    audio(QStringLiteral("music/.cache/d.wav"));
    audio(QStringLiteral("music/sub/readme.txt"));
    const QString hiddenGiven = audio(QStringLiteral(".given.wav"));

    const auto ids = import({root, hiddenGiven});
    // Three from the folder plus the hidden file named directly.
    EXPECT_EQ(ids.size(), 4);
    QStringList found = titles();
    // Has to be taken off before the sort, which would move ".given" to the front. It is last
    // because its path was given after the folder.
    EXPECT_EQ(found.takeLast(), QStringLiteral(".given"));  // a hidden file given directly is taken
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(consoleHas(QStringLiteral("📁 Directory — scanning recursively…")));
    EXPECT_TRUE(consoleHas(QStringLiteral("   → 3 audio file(s) found")));
    EXPECT_TRUE(consoleHas(QStringLiteral("🎵 Audio file: .given.wav")));
    EXPECT_TRUE(consoleHas(QStringLiteral("🎵 Total audio URLs: 4")));
    EXPECT_TRUE(consoleHas(QStringLiteral("🏁 Done: 4 new track(s)")));
}

// Entries of the folder itself and of its subfolders are written interleaved, so a scan that went
// level by level or followed creation order could separate y1 from y2.
TEST_F(ImportTest, SubfoldersComeBeforeTheEntriesThatFollowThem)
{
    const QString root = folder(QStringLiteral("music"));
    for (const char* name : {"x1.wav", "sub/y1.wav", "sub/y2.wav", "x2.wav", "other/z.wav"})
        audio(QStringLiteral("music/") + QLatin1String(name));
    import({root});
    // Depth first: the files of one subfolder stay together, whatever the listing order.
    const QStringList found = titles();
    ASSERT_EQ(found.size(), 5);
    const qsizetype y = found.indexOf(QStringLiteral("y1"));
    // indexOf() gives -1 when y1 is absent, and the neighbour check below would then look at
    // unrelated positions.
    ASSERT_GE(y, 0);
    // Either order of the pair is accepted. value() returns an empty string for an index outside
    // the list, so y1 may stand first or last.
    EXPECT_TRUE(found.value(y + 1) == QStringLiteral("y2") || found.value(y - 1) == QStringLiteral("y2"));
}

// An album's folder is imported in its files' order, by name as a file manager shows it (numbers by their value,
// letter case and accents aside), whatever order the file system lists them in.
TEST_F(ImportTest, AFolderIsImportedInTheOrderOfItsFilesNames)
{
    const QString root = folder(QStringLiteral("disco"));
    // Written in neither that order nor its reverse.
    for (const char* name : {"3 Tercera", "10 Final", "Éxito", "1 Primera", "intermedio", "2 segunda", "Intro", "11 bonus"})
        audio(QStringLiteral("disco/") + QString::fromUtf8(name) + QStringLiteral(".wav"));
    const auto ids = import({root});
    ASSERT_EQ(ids.size(), 8);
    const QStringList expected{QStringLiteral("1 Primera"), QStringLiteral("2 segunda"), QStringLiteral("3 Tercera"),
                               QStringLiteral("10 Final"),  QStringLiteral("11 bonus"),  QStringLiteral("Éxito"),
                               QStringLiteral("intermedio"), QStringLiteral("Intro")};
    EXPECT_EQ(titles(), expected);
    // titles() shows the library's order; the ids returned by the import must follow the same
    // order, which is checked separately.
    QStringList imported;
    for (const QUuid& id : ids)
        imported.append(track(id)->title);
    EXPECT_EQ(imported, expected);
}

// A tree wide enough that each depth's folders are listed at once: still depth first, every file once (a link
// to a folder found elsewhere in the tree adds nothing).
TEST_F(ImportTest, WideTreesAreScannedDepthFirstEachFileOnce)
{
    const QString root = folder(QStringLiteral("ancho"));
    QSet<QString> written;
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 2; ++c) {
                // The title spells out the file's place, so all 36 (6 × 3 × 2) are distinct and a
                // missing one can be told from the failure output.
                const QString title = QStringLiteral("a%1-b%2-c%3").arg(a).arg(b).arg(c);
                audio(QStringLiteral("ancho/a%1/b%2/%3.wav").arg(a).arg(b).arg(title));
                written.insert(title);
            }
    // The link makes the two files of a2/b1 reachable by a second path under a4.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a2/b1"), root + QStringLiteral("/a4/atajo")));
    import({root});
    const QStringList found = titles();
    // Equal sets show that no file is missing or foreign, but a set hides repeats. The size check
    // that follows catches a file imported twice through the link.
    EXPECT_EQ(QSet<QString>(found.cbegin(), found.cend()), written);
    EXPECT_EQ(found.size(), written.size());
    // Each folder's files, and each top folder's subfolders, come together, by the path they were found at.
    for (const int depth : {1, 2}) {
        // Collects one entry per run of neighbouring tracks from the same place. A folder whose
        // tracks are split by others gets two entries, and the set built below is then smaller
        // than the list.
        QStringList groups;
        for (const Track& t : library().tracks()) {
            // The part of the path below the root, cut to the first depth folders: for
            // a3/b1/a3-b1-c0.wav that is "a3" at depth 1 and "a3/b1" at depth 2. The + 1 skips the
            // slash after the root.
            const QString place = t.fileURL()->toLocalFile().mid(root.size() + 1).section(QLatin1Char('/'), 0, depth - 1);
            if (groups.isEmpty() || groups.last() != place)
                groups.append(place);
        }
        EXPECT_EQ(QSet<QString>(groups.cbegin(), groups.cend()).size(), groups.size()) << groups.join(' ').toStdString();
    }
}

// One link leads back to the root and one to its own folder, so a scan that did not notice folders
// already visited would descend again and again.
TEST_F(ImportTest, SymbolicLinkLoopsEnd)
{
    const QString root = folder(QStringLiteral("loop"));
    audio(QStringLiteral("loop/a.wav"));
    audio(QStringLiteral("loop/inner/b.wav"));
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/inner/up")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/inner"), root + QStringLiteral("/inner/self")));
    const auto ids = import({root});
    // Both files can be reached by many paths through the links, yet each is taken once.
    EXPECT_EQ(ids.size(), 2);
    EXPECT_TRUE(consoleHas(QStringLiteral("   → 2 audio file(s) found")));
}

TEST_F(ImportTest, TracksCarryTagsGainRatingAndDefaults)
{
    // A fixed clock lets dateAdded be compared exactly further down.
    Clock::setForTesting([] { return Date{800000000.5}; });
    const QString song = tagged(QStringLiteral("song.mp3"), QStringLiteral("Título"), QStringLiteral("Artista"),
                                QStringLiteral("Disco"), QStringLiteral("1999"));
    // The second argument is the target playlist, here none, and the third the rating given to the
    // new tracks.
    const auto ids = import({song}, std::nullopt, 4);
    ASSERT_EQ(ids.size(), 1);
    const Track* t = track(ids[0]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->title, QStringLiteral("Título"));
    EXPECT_EQ(t->artist, QStringLiteral("Artista"));
    EXPECT_EQ(t->album, QStringLiteral("Disco"));
    EXPECT_EQ(t->year, 1999);
    EXPECT_GT(t->duration, 0.0);
    EXPECT_EQ(t->rating, 4);
    // No gain tag was passed to tagged(), yet the track has a gain.
    EXPECT_TRUE(t->replayGain);
    EXPECT_FALSE(t->localPath);
    // In reference mode there is no localPath; the bookmark has to lead back to the source file.
    EXPECT_EQ(Bookmark::resolve(t->bookmarkData), song);
    EXPECT_EQ(t->fileURL(), QUrl::fromLocalFile(song));
    EXPECT_EQ(t->dateAdded, Date{800000000.5});
    EXPECT_EQ(t->playCount, 0);
    EXPECT_TRUE(t->playHistory.isEmpty());
    EXPECT_FALSE(t->lastPlayed || t->startTime || t->endTime || t->syncID || t->fingerprint);
    EXPECT_FALSE(library().importError());
    EXPECT_TRUE(consoleHas(QStringLiteral("✅ 'Título' — Artista (") + QString::asprintf("%.1f", t->duration) + QStringLiteral("s)")));

    // Saved: a fresh store reads the track back.
    LibraryManager::resetForTesting();
    // library() now stands for a newly loaded store, so this track can only come from what was
    // saved. The pointer t belongs to the time before the reset and is not read again.
    ASSERT_EQ(library().tracks().size(), 1);
    EXPECT_EQ(library().tracks()[0].title, QStringLiteral("Título"));

    // Without a rating no track gets one.
    const auto more = import({audio(QStringLiteral("plain.wav"))});
    ASSERT_EQ(more.size(), 1);
    EXPECT_FALSE(track(more[0])->rating);
}

// One file has a gain tag and one has none, so both ways of getting a gain are seen in a single
// import.
TEST_F(ImportTest, ReplayGainTagsComeBeforeMeasuring)
{
    const auto ids = import({tagged(QStringLiteral("gain.mp3"), QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("B"), {},
                                    QStringLiteral("-6.5 dB")),
                             audio(QStringLiteral("tone.wav"))});
    ASSERT_EQ(ids.size(), 2);
    // Exact comparison works because -6.5 has an exact binary form.
    EXPECT_EQ(track(ids[0])->replayGain, -6.5f);
    // Without tags the loudness is measured: a sine at half scale is louder than -18 dBFS.
    ASSERT_TRUE(track(ids[1])->replayGain);
    // Half scale has a mean square of 0.125, about -9 dBFS, so reaching -18 takes a gain of about
    // -9 dB.
    EXPECT_LT(*track(ids[1])->replayGain, 0.0f);
}

// More files than are read ahead at once, of every kind of outcome: each track still joins in its file's place,
// with its own file's gain, and the warnings come in file order.
TEST_F(ImportTest, ManyFilesJoinInOrderEachWithItsOwnGain)
{
    QStringList paths;
    // Grows only for files that become tracks. The two refused ones add nothing, so its indexes
    // match those of the returned ids, not those of paths.
    QList<float> expected;  // the gain of each imported file, in order
    folder(QStringLiteral("."));
    for (int i = 0; i < 48; ++i) {
        // Padded to two digits, so 3 gives "03.wav".
        const QString name = QStringLiteral("%1.wav").arg(i, 2, 10, QLatin1Char('0'));
        if (i == 7) {
            paths.append(tagged(QStringLiteral("07.mp3"), QStringLiteral("07"), QStringLiteral("A"), {}, {},
                                QStringLiteral("-6.5 dB")));
            expected.append(-6.5f);
            continue;
        }
        if (i == 20) {
            paths.append(tempPath(QStringLiteral("in/no-existe.mp3")));  // no reference: a warning, no track
            continue;
        }
        if (i == 33) {
            const QString garbage = tempPath(QStringLiteral("in/ruido.flac"));
            QFile file(garbage);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4000, 'x'));
            paths.append(garbage);  // unreadable: a warning, no track
            continue;
        }
        if (i == 40) {
            paths.append(audio(QStringLiteral("40.flac"), "flac"));
            // NaN stands for "some gain, value not checked" and is tested for below.
            expected.append(std::nanf(""));  // measured, whatever its level
            continue;
        }
        // A sine of its own amplitude: mean square a²/2, gain -10·log10(a²/2) - 18 within ±15 dB.
        const double amplitude = 0.04 + 0.007 * i;
        const QString path = tempPath(QStringLiteral("in/") + name);
        // Half a second of mono at 8000 Hz. A 500 Hz sine repeats every 16 samples, so 4000
        // samples hold exactly 250 periods and the mean square is a²/2 with no remainder.
        ASSERT_TRUE(test::writeMultichannelWav(path, 8000, 1, 4000, [amplitude](qint64 f, int) {
            return amplitude * std::sin(2 * M_PI * 500 * double(f) / 8000);
        }));
        paths.append(path);
        // At i = 0 the amplitude 0.04 gives 30.97 - 18 = 12.97 dB, and at i = 47 the amplitude
        // 0.369 gives 11.67 - 18 = -6.33 dB. No file reaches the ±15 limits, so each has a gain of
        // its own.
        expected.append(float(std::clamp(-10 * std::log10(amplitude * amplitude / 2) - 18, -15.0, 15.0)));
    }
    const auto ids = import(paths);
    // 48 paths less the two refused ones: 46 tracks.
    ASSERT_EQ(ids.size(), expected.size());
    for (qsizetype k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(k);
        const Track* t = track(ids[k]);
        ASSERT_TRUE(t);
        EXPECT_EQ(library().tracks()[k].id, ids[k]);
        ASSERT_TRUE(t->replayGain);
        // NaN has to be skipped here, since a comparison with it fails whatever the measured gain
        // is.
        if (!std::isnan(expected[k])) {
            // The tolerance must stay below the gap between neighbouring sines, which is smallest
            // at the end, about 0.17 dB from i = 46 to 47. A gain given to the neighbouring file
            // would therefore show.
            EXPECT_NEAR(*t->replayGain, expected[k], 0.05);
        }
    }
    EXPECT_EQ(track(ids[7])->title, QStringLiteral("07"));
    // File 40 is at index 38 because files 20 and 33 before it gave no track.
    EXPECT_EQ(track(ids[38])->title, QStringLiteral("40"));
    EXPECT_EQ(library().importWarnings(),
              (QStringList{QStringLiteral("no-existe.mp3: no se pudo crear la referencia al archivo"),
                           QStringLiteral("ruido.flac: no se pudo leer")}));
    // Counts files dealt with, refused ones included, hence 48 and not 46.
    EXPECT_EQ(library().importedCount(), 48);
}

// Files already in the library are no warning: they are skipped, and the outcome text says that
// all were known.
TEST_F(ImportTest, ReimportingFindsEveryFileKnown)
{
    const QStringList files{audio(QStringLiteral("a.wav")), audio(QStringLiteral("b.wav"))};
    ASSERT_EQ(import(files).size(), 2);
    console.clear();
    EXPECT_TRUE(import(files).isEmpty());
    EXPECT_EQ(library().tracks().size(), 2);
    EXPECT_EQ(library().importError(), QStringLiteral("Todos los archivos ya estaban en la biblioteca."));
    EXPECT_TRUE(library().importWarnings().isEmpty());
    // Skipped files still count as dealt with, so the count reaches 2 and the progress reaches 1.
    EXPECT_EQ(library().importedCount(), 2);
    EXPECT_EQ(library().importProgress(), 1.0);
    EXPECT_TRUE(consoleHas(QStringLiteral("⏭️ Already imported: a.wav")));
    EXPECT_TRUE(consoleHas(QStringLiteral("🏁 Done: 0 new track(s)")));
}

TEST_F(ImportTest, ProgressCountsEveryCollectedFile)
{
    const QStringList files{audio(QStringLiteral("a.wav")), audio(QStringLiteral("b.wav")), audio(QStringLiteral("c.wav"))};
    import({files[0]});
    std::vector<double> progress;
    std::vector<bool> importing;
    QObject::connect(&library(), &LibraryManager::importProgressChanged, &library(), [&] {
        progress.push_back(library().importProgress());
        importing.push_back(library().isImporting());
    });
    EXPECT_EQ(import(files).size(), 2);
    // A 0 at the start, a step of one third after each file, and a closing 1.0. The known a.wav
    // takes a step like the others, although only two tracks are new.
    EXPECT_EQ(progress, (std::vector<double>{0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0, 1.0}));
    // The flag is still set during the last progress signal, so a listener cannot take a progress
    // of 1 for the end of the import.
    EXPECT_EQ(importing, (std::vector<bool>{true, true, true, true, true}));
    EXPECT_FALSE(library().isImporting());
    EXPECT_EQ(library().importTotal(), 3);
    EXPECT_EQ(library().importedCount(), 3);
}

TEST_F(ImportTest, CopyModeStoresCopiesUnderFreeNames)
{
    setCopyMode(true);
    const QString song = audio(QStringLiteral("copy/song.wav"));
    // Two files of one name and other contents: the second copy takes a fresh name.
    ASSERT_TRUE(test::writeSineWav(audio(QStringLiteral("copy/two/song.wav")), 8000, 0, 8000, 660.0));
    const auto ids = import({song, folder(QStringLiteral("copy/two"))});
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(track(ids[0])->localPath, QStringLiteral("song.wav"));
    // A missing localPath turns into an empty string, which fails the pattern check instead of
    // reading an empty optional.
    const QString second = track(ids[1])->localPath.value_or(QString());
    // The fresh name is an upper-case UUID, a dash and the original name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}-song\\.wav$"))
                    .match(second)
                    .hasMatch())
        << second.toStdString();
    EXPECT_TRUE(QFileInfo::exists(storageFolder() + QStringLiteral("/song.wav")));
    EXPECT_TRUE(QFileInfo::exists(storageFolder() + QLatin1Char('/') + second));
    // Once a copy is stored, the track plays from the copy and not from the source.
    EXPECT_EQ(track(ids[0])->fileURL(), QUrl::fromLocalFile(storageFolder() + QStringLiteral("/song.wav")));
    EXPECT_EQ(Bookmark::resolve(track(ids[0])->bookmarkData), song);  // the source stays referenced
    EXPECT_EQ(track(ids[0])->title, QStringLiteral("song"));
    EXPECT_TRUE(consoleHas(QStringLiteral("📦 Copied to sandbox: song.wav")));

    // A stored copy of the same name and size makes the source known.
    EXPECT_TRUE(import({song}).isEmpty());
    EXPECT_EQ(library().importError(), QStringLiteral("Todos los archivos ya estaban en la biblioteca."));
}

// The second file is stored under a name with a UUID in front, which must not leak into its title.
TEST_F(ImportTest, DefaultTitleComesFromTheSourceNotTheStoredCopy)
{
    setCopyMode(true);
    // The extra dot shows that only the last extension is removed: "Song.name.wav" gives
    // "Song.name".
    const QString first = audio(QStringLiteral("one/Song.name.wav"));
    const QString second = audio(QStringLiteral("two/Song.name.wav"));
    ASSERT_TRUE(test::writeSineWav(second, 8000, 0, 8000, 660.0));  // another file of that name
    import({first, second});
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Song.name"), QStringLiteral("Song.name")}));
}

// One missing file does not stop the others. Its warning is kept in the list and also repeated in
// the error text below a heading with the count.
TEST_F(ImportTest, MissingFileInReferenceModeIsAWarning)
{
    const QString missing = tempPath(QStringLiteral("gone.mp3"));
    const auto ids = import({missing, audio(QStringLiteral("ok.wav"))});
    EXPECT_EQ(ids.size(), 1);
    EXPECT_EQ(library().importWarnings(), QStringList{QStringLiteral("gone.mp3: no se pudo crear la referencia al archivo")});
    EXPECT_EQ(library().importError(),
              QStringLiteral("1 archivo con problemas:\ngone.mp3: no se pudo crear la referencia al archivo"));
    EXPECT_TRUE(consoleHas(QStringLiteral("🔐 startAccess 'gone.mp3': false")));
    EXPECT_TRUE(consoleHas(QStringLiteral("🔐 startAccess 'ok.wav': true")));
    EXPECT_TRUE(consoleHas(QStringLiteral("⚠️ Bookmark failed: gone.mp3")));
}

// In copy mode a failed copy falls back to a reference. A missing file allows neither, so no track
// is added, and the one warning is about the reference.
TEST_F(ImportTest, FileWithNeitherCopyNorReferenceIsNotAdded)
{
    setCopyMode(true);
    const QString missing = tempPath(QStringLiteral("gone.mp3"));
    EXPECT_TRUE(import({missing}).isEmpty());
    EXPECT_TRUE(library().tracks().isEmpty());
    EXPECT_EQ(library().importWarnings(), QStringList{QStringLiteral("gone.mp3: no se pudo crear la referencia al archivo")});
    EXPECT_EQ(library().importError(),
              QStringLiteral("1 archivo con problemas:\ngone.mp3: no se pudo crear la referencia al archivo"));
    EXPECT_TRUE(consoleHas(QStringLiteral("🏁 Done: 0 new track(s)")));
}

TEST_F(ImportTest, FailedCopyKeepsTheReference)
{
    setCopyMode(true);
    // A plain file where the storage folder should be makes every copy fail.
    QDir().mkpath(dataHome() + QStringLiteral("/Sondrel"));
    // Opening for writing creates a plain file at the folder's path, so no folder can be made
    // there.
    QFile blocker(storageFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString song = audio(QStringLiteral("song.wav"));
    const auto ids = import({song, audio(QStringLiteral("other.wav"))});
    ASSERT_EQ(ids.size(), 2);
    EXPECT_FALSE(track(ids[0])->localPath);
    // Without a stored copy, the track's address falls back to the source.
    EXPECT_EQ(track(ids[0])->fileURL(), QUrl::fromLocalFile(song));
    // A warning does not mean refusal here: both files became tracks and each still has one.
    EXPECT_EQ(library().importWarnings(),
              (QStringList{QStringLiteral("song.wav: se importó sin copia local (podría no estar disponible offline)"),
                           QStringLiteral("other.wav: se importó sin copia local (podría no estar disponible offline)")}));
    EXPECT_EQ(library().importError(),
              QStringLiteral("2 archivos con problemas:\nsong.wav: se importó sin copia local (podría no estar disponible "
                             "offline)\nother.wav: se importó sin copia local (podría no estar disponible offline)"));
    EXPECT_TRUE(consoleHas(QStringLiteral("⚠️ Copy failed, using bookmark: song.wav")));
}

TEST_F(ImportTest, WarningsSummaryReplacesTheOutcomeText)
{
    // One file known, one that cannot be kept: not all known, and the warnings replace the text.
    const QString known = audio(QStringLiteral("known.wav"));
    import({known});
    import({known, tempPath(QStringLiteral("gone.wav"))});
    // The heading counts warnings only, so the known file is left out: 1, not 2.
    EXPECT_EQ(library().importError(),
              QStringLiteral("1 archivo con problemas:\ngone.wav: no se pudo crear la referencia al archivo"));
}

TEST(ImportWarningsSummary, CountsAndCutsAfterFive)
{
    // Builds the list "w1" to "w" plus the count, so each expected text can be read off the
    // number.
    const auto warnings = [](int count) {
        QStringList list;
        for (int i = 1; i <= count; ++i)
            list.append(QStringLiteral("w%1").arg(i));
        return list;
    };
    EXPECT_EQ(LibraryManager::importWarningsSummary(warnings(1)), QStringLiteral("1 archivo con problemas:\nw1"));
    EXPECT_EQ(LibraryManager::importWarningsSummary(warnings(2)), QStringLiteral("2 archivos con problemas:\nw1\nw2"));
    // Five is the largest count listed in full, with no closing line.
    EXPECT_EQ(LibraryManager::importWarningsSummary(warnings(5)),
              QStringLiteral("5 archivos con problemas:\nw1\nw2\nw3\nw4\nw5"));
    // Seven warnings list the first five, and the last line gives the rest, 7 - 5 = 2. The heading
    // still has the full count.
    EXPECT_EQ(LibraryManager::importWarningsSummary(warnings(7)),
              QStringLiteral("7 archivos con problemas:\nw1\nw2\nw3\nw4\nw5\n… y 2 más."));
}

// The playlist starts with a track of its own, so the test tells appending from replacing or
// inserting in front.
TEST_F(ImportTest, NewTracksJoinTheTargetPlaylistInOrder)
{
    const auto existing = import({audio(QStringLiteral("old.wav"))});
    Playlist playlist;
    playlist.id = QUuid::createUuid();
    playlist.name = QStringLiteral("Lista");
    playlist.trackIDs = existing;
    library().setPlaylists({playlist});

    const auto ids = import({audio(QStringLiteral("a.wav")), audio(QStringLiteral("b.wav"))}, playlist.id);
    ASSERT_EQ(ids.size(), 2);
    // The old entry stays first and the new ids follow in the order of the given files.
    EXPECT_EQ(library().playlists()[0].trackIDs, (QList<QUuid>{existing[0], ids[0], ids[1]}));

    // An unknown playlist changes nothing, and the tracks still come in.
    const auto more = import({audio(QStringLiteral("c.wav"))}, QUuid::createUuid());
    EXPECT_EQ(more.size(), 1);
    // Still the three from before: c.wav went to the library but not into some other list.
    EXPECT_EQ(library().playlists()[0].trackIDs.size(), 3);
    EXPECT_EQ(library().tracks().size(), 4);
}

TEST_F(ImportTest, ControlCharactersFromTagsAreEscapedOnTheConsole)
{
    import({tagged(QStringLiteral("evil.mp3"), QStringLiteral("Line\nbreak"), QStringLiteral("Esc\x1b[31mred"))});
    EXPECT_TRUE(consoleHas(QStringLiteral("✅ 'Line\\nbreak' — Esc\\u001B[31mred (") +
                           QString::asprintf("%.1f", library().tracks()[0].duration) + QStringLiteral("s)")));
    // as_const keeps the loop from detaching, and so copying, the Qt list.
    for (const QString& line : std::as_const(console))
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QChar(0x1b))) << line.toStdString();
    // The track keeps the text as the file gives it.
    EXPECT_EQ(library().tracks()[0].title, QStringLiteral("Line\nbreak"));
}

TEST_F(ImportTest, TwoImportsAtOnceAddEachFileOnce)
{
    const QString root = folder(QStringLiteral("shared"));
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        audio(QStringLiteral("shared/") + QLatin1String(name));
    // Both imports are started before either is waited for, so they overlap over the same three
    // files.
    auto first = library().importURLs(urls({root}));
    auto second = library().importURLs(urls({root}));
    const auto firstIds = QCoro::waitFor(std::move(first));
    const auto secondIds = QCoro::waitFor(std::move(second));
    // Which import gets which file is left open; only the total is fixed.
    EXPECT_EQ(firstIds.size() + secondIds.size(), 3);
    EXPECT_EQ(library().tracks().size(), 3);
    QSet<QString> paths;
    for (const Track& t : library().tracks())
        paths.insert(t.fileURL()->toLocalFile());
    // Three distinct paths for three tracks rule out one file added twice in place of another.
    EXPECT_EQ(paths.size(), 3);
    EXPECT_FALSE(library().isImporting());
}

// Reading must not block a pool thread on work queued to the same pool: with one worker that never ends.
TEST_F(ImportTest, FinishesWithASingleWorkerThread)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    // The global pool is shared by the whole process, so the limit has to be put back for later
    // tests.
    const int savedMax = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const QString root = folder(QStringLiteral("single"));
    for (const char* name : {"a.wav", "b.wav"})
        audio(QStringLiteral("single/") + QLatin1String(name));
    std::optional<QList<QUuid>> ids;
    auto importing = library().importURLs(urls({root})).then([&](QList<QUuid> added) { ids = added; });
    // A bounded wait of 30 seconds turns a deadlock into a failed check instead of a test run that
    // hangs.
    const bool finished = test::waitUntil([&] { return ids.has_value(); }, 30000);
    pool->setMaxThreadCount(savedMax);  // frees a stuck import before the checks can fail
    ASSERT_TRUE(finished);
    EXPECT_EQ(ids->size(), 2);
    EXPECT_EQ(library().tracks().size(), 2);
}

// An album's cover, embedded in each of its files, is held once however many of its tracks come in.
TEST_F(ImportTest, EqualEmbeddedCoversShareOneBuffer)
{
    QByteArray cover = test::fakeJpeg('c');
    cover.append(QByteArray(20000, 'k'));
    QStringList files;
    for (const char* name : {"uno.mp3", "dos.mp3"}) {
        // The audio file has to exist first, since writeTags() then adds the title and the cover
        // to it.
        files << audio(QLatin1String(name), "mp3");
        ASSERT_TRUE(test::writeTags(files.last(), test::AudioFormat::Mp3,
                                    {.title = QLatin1String(name), .pictures = {cover}}));
    }
    const auto ids = import(files);
    ASSERT_EQ(ids.size(), 2);
    ASSERT_EQ(track(ids[0])->artworkData, cover);
    ASSERT_EQ(track(ids[1])->artworkData, cover);
    // The checks above compare contents; this one compares addresses. Equal pointers mean that
    // both tracks share one buffer, and constData() is used because it never detaches a
    // QByteArray.
    EXPECT_EQ(track(ids[0])->artworkData->constData(), track(ids[1])->artworkData->constData());
}

}  // namespace
