// What an import of many files makes the user wait for: files nothing can decode (four duration loads half a
// second apart each), many refusals, byte-identical copies compared in copy mode, files passed over because the
// library has them, and a second import adding a file while the first is still scanning.

#include "ImportFixture.h"

#include "support/EventLoopGap.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTimer>

#include <atomic>

using namespace sondrel;
using namespace sondrel::test;

namespace {

bool writeEmpty(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

}  // namespace

// Timed against the clock: run alone (see tests/CMakeLists.txt).
class ImportOverlapTest : public ImportFixture {};

// Faults of the import that cost time or went unseen, judged without a clock.
class ImportWaitsTest : public ImportFixture {};

TEST_F(ImportOverlapTest, FilesNothingCanDecodeWaitForTheirRetriesTogether)
{
    // Measured against one such file in the same run, so that a busy machine slows both alike.
    const auto importWith = [&](int undecodable) {
        QStringList paths;
        QStringList expected;
        for (int i = 0; i < undecodable; ++i) {
            const QString name = QStringLiteral("vacío%1.mp3").arg(i);
            paths.append(tempPath(QStringLiteral("in/%1/").arg(undecodable) + name));
            EXPECT_TRUE(writeEmpty(paths.last()));
            expected.append(name + QStringLiteral(": no se pudo leer"));
        }
        paths.insert(undecodable / 2, audio(QStringLiteral("%1/buena.wav").arg(undecodable)));
        QElapsedTimer timer;
        timer.start();
        const auto ids = import(paths);
        const qint64 elapsed = timer.elapsed();
        EXPECT_EQ(ids.size(), 1);
        // The warnings still come in file order.
        EXPECT_EQ(library().importWarnings(), expected);
        return elapsed;
    };
    const qint64 one = importWith(1);
    const qint64 eight = importWith(8);
    // One after another, eight would take eight times as long.
    EXPECT_LT(eight, 3 * one) << "one file: " << one << " ms, eight files: " << eight << " ms";
    EXPECT_GE(one, 1400) << "the four loads half a second apart";
}

TEST_F(ImportOverlapTest, AByteIdenticalCopyIsComparedOffTheWindowsThread)
{
    setCopyMode(true);
    // A stored copy and a byte-identical file of the same name: the whole contents are compared. Sparse files
    // of zeros: large without filling the disk.
    constexpr qint64 kSize = qint64(256) * 1024 * 1024;
    const QString stored = musicStorageFolder() + QStringLiteral("/toma.wav");
    const QString source = tempPath(QStringLiteral("in/toma.wav"));
    ASSERT_TRUE(writeEmpty(source));
    for (const QString& path : {stored, source}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(kSize));
    }
    Track known;
    known.id = QUuid::createUuid();
    known.title = QStringLiteral("toma");
    known.localPath = QStringLiteral("toma.wav");
    library().setTracks({known});

    // What comparing the two whole files costs on this thread.
    QElapsedTimer timer;
    timer.start();
    {
        QFile a(stored), b(source);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        while (!a.atEnd())
            ASSERT_EQ(a.read(1024 * 1024), b.read(1024 * 1024));
    }
    const qint64 comparing = timer.elapsed();

    QList<QUuid> ids{QUuid::createUuid()};
    const qint64 gap = longestGapWhile([&] { ids = import({source}); });
    // The same outcome as ever: the file is the stored copy.
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(library().importError(), QStringLiteral("Todos los archivos ya estaban en la biblioteca."));
    EXPECT_TRUE(consoleHas(QStringLiteral("⏭️ Already imported: toma.wav")));
    EXPECT_LT(gap, comparing / 2) << "longest gap " << gap << " ms; comparing here takes " << comparing << " ms";
}

TEST_F(ImportWaitsTest, WarningsAreAddedWithoutCopyingTheListEachTime)
{
    // Files that do not exist cannot be referenced: each one is a warning.
    QStringList paths;
    for (int i = 0; i < 3000; ++i)
        paths.append(tempPath(QStringLiteral("in/falta%1.mp3").arg(i)));
    qsizetype moves = 0;
    const QString* last = nullptr;
    QObject context;
    QObject::connect(&library(), &LibraryManager::importWarningsChanged, &context, [&] {
        const QString* data = library().importWarnings().constData();
        if (data != last && !library().importWarnings().isEmpty())
            ++moves;
        last = data;
    });
    EXPECT_TRUE(import(paths).isEmpty());
    const QStringList warnings = library().importWarnings();
    ASSERT_EQ(warnings.size(), 3000);
    EXPECT_EQ(warnings.first(), QStringLiteral("falta0.mp3: no se pudo crear la referencia al archivo"));
    EXPECT_EQ(warnings.last(), QStringLiteral("falta2999.mp3: no se pudo crear la referencia al archivo"));
    // Grown in place, the list moves a few times; copied whole at each warning, it would move every time.
    EXPECT_LT(moves, 100);
}

TEST_F(ImportWaitsTest, ACopyPassedOverBesideANewFileIsTold)
{
    setCopyMode(true);
    const QString first = audio(QStringLiteral("uno/toma_a.wav"));
    ASSERT_EQ(import({first}).size(), 1);
    const QString again = audio(QStringLiteral("dos/toma_a.wav"));
    const QString fresh = audio(QStringLiteral("dos/toma_b.wav"), "mp3");
    const auto ids = import({again, fresh});
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(track(ids[0])->title, QStringLiteral("toma_b"));
    EXPECT_TRUE(consoleHas(QStringLiteral("⏭️ Already imported: toma_a.wav")));
    EXPECT_EQ(library().importError(), QStringLiteral("1 archivo ya estaba en la biblioteca."));

    // In reference mode too, and several.
    setCopyMode(false);
    const QString one = audio(QStringLiteral("tres/uno.wav"));
    const QString two = audio(QStringLiteral("tres/dos.wav"));
    ASSERT_EQ(import({one}).size(), 1);
    EXPECT_FALSE(library().importError());
    ASSERT_EQ(import({one, two, audio(QStringLiteral("tres/tres.wav"))}).size(), 2);
    EXPECT_EQ(library().importError(), QStringLiteral("1 archivo ya estaba en la biblioteca."));
    ASSERT_EQ(import({one, two, audio(QStringLiteral("tres/cuatro.wav"))}).size(), 1);
    EXPECT_EQ(library().importError(), QStringLiteral("2 archivos ya estaban en la biblioteca."));
}

TEST_F(ImportWaitsTest, AFileAddedByAnotherImportWhileTheFirstScansIsAddedOnce)
{
    // Import A: a folder with x.wav among other files, its scan held until import B (x.wav alone) has ended.
    const QString folderA = folder(QStringLiteral("a"));
    const QString song = audio(QStringLiteral("a/x.wav"));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(writeEmpty(folderA + QStringLiteral("/nota%1.txt").arg(i)));
    QSemaphore release;
    std::atomic<bool> scanning = false;
    LibraryManager::folderScanStartingForTesting = [&](const QString&) {
        scanning = true;
        release.acquire();
    };
    const auto unhook = qScopeGuard([&] {
        release.release();
        LibraryManager::folderScanStartingForTesting = {};
    });
    auto importA = library().importURLs(urls({folderA}));
    ASSERT_TRUE(waitUntil([&] { return scanning.load(); }));
    const auto idsB = import({song});
    release.release();
    const auto idsA = QCoro::waitFor(std::move(importA));

    ASSERT_EQ(idsB.size(), 1);
    EXPECT_TRUE(idsA.isEmpty());
    EXPECT_EQ(library().tracks().size(), 1) << titles().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(library().importError(), QStringLiteral("Todos los archivos ya estaban en la biblioteca."));
}
