// Import of a folder of 1,000 files nothing can decode (empty ".mp3" files: each gets four duration loads half a
// second apart before it is refused) among 10 good ones, against the import of 1,000 good files: one-second MP3s
// without replay-gain tags, so that each one's loudness is measured, as for most files users import. Both through
// the application's import path in reference mode, each into an empty library and timed until it returns. An
// undecodable file cannot be refused before its last load, 1.5 s after its first however fast the machine: the
// baseline is the good import plus that wait, so the line judges what the undecodable files cost beyond it (their
// waits run side by side, not one after another). Each round imports the good folder and then the broken one, one
// right after the other, so that both get the same share of the machine; the goal is the median of the rounds'
// ratios.

#include "BenchAudio.h"
#include "BenchTiming.h"

#include "library/ImportStorageMode.h"
#include "library/ImportTags.h"
#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <qcoro/qcorotask.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace sondrel;
using namespace sondrel::bench;

namespace {

constexpr int kGoodFiles = 1000;
constexpr int kUndecodableFiles = 1000;
constexpr int kGoodAmongUndecodable = 10;
constexpr double kTarget = 1.5;
constexpr double kRetryWaitSeconds = (kImportDurationAttempts - 1) * kImportRetryPauseSeconds;
constexpr int kRounds = 3;

struct Folders {
    QTemporaryDir root;
    QString good;
    QString broken;
};

const Folders& folders()
{
    static Folders* f = [] {
        auto* made = new Folders;
        made->good = made->root.filePath(QStringLiteral("good"));
        made->broken = made->root.filePath(QStringLiteral("broken"));
        const QString mp3 = made->root.filePath(QStringLiteral("template.mp3"));
        if (!encodeTestWave(mp3, QStringLiteral("lamemp3enc target=bitrate bitrate=192 cbr=true"), "pink-noise", 1.0))
            std::abort();
        const auto goodFile = [&mp3](const QString& folder, int i) {
            QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("/%1 Canción %2.mp3").arg(1 + i % 11, 2, 10, QLatin1Char('0')).arg(i);
            if (!QFile::copy(mp3, path))
                std::abort();
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            TagLib::MPEG::File file(QFile::encodeName(path).constData());
            setLibraryTags(file.ID3v2Tag(true), i, 300, 11);
            if (!file.save(TagLib::MPEG::File::ID3v2))
                std::abort();
        };
        for (int i = 0; i < kGoodFiles; ++i)
            goodFile(made->good + QStringLiteral("/Intérprete %1").arg(i % 50), i);
        // The good files among the broken ones lie after most of them, as in a folder of leftovers.
        for (int i = 0; i < kUndecodableFiles; ++i) {
            const QString folder = made->broken + QStringLiteral("/resto %1").arg(i % 20);
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/vacío %1.mp3").arg(i));
            if (!file.open(QIODevice::WriteOnly))
                std::abort();
        }
        for (int i = 0; i < kGoodAmongUndecodable; ++i)
            goodFile(made->broken + QStringLiteral("/resto %1").arg(19 - i), i);
        return made;
    }();
    return *f;
}

// One import of `folder` into an empty library: seconds until it returned, or a negative number when it did not
// give `expected` tracks.
double importOnce(const QString& folder, int expected)
{
    LibraryManager& library = emptyLibrary();
    QElapsedTimer timer;
    timer.start();
    const QList<QUuid> ids = QCoro::waitFor(library.importURLs({QUrl::fromLocalFile(folder)}));
    const double seconds = timer.nsecsElapsed() / 1e9;
    library.waitForSaves();
    return ids.size() == expected ? seconds : -1;
}

std::vector<double> g_ratios;
double g_goodSeconds = 0;
double g_brokenSeconds = 0;

void GoodThenUndecodable(benchmark::State& state)
{
    const Folders& f = folders();
    UserDefaults::standard().set(ImportStorage::kDefaultsKey, QStringLiteral("reference"));
    for (auto _ : state) {
        const double good = importOnce(f.good, kGoodFiles);
        const double broken = importOnce(f.broken, kGoodAmongUndecodable);
        if (good < 0 || broken < 0) {
            state.SkipWithError("the imports did not give the expected tracks");
            return;
        }
        g_ratios.push_back(broken / (good + kRetryWaitSeconds));
        g_goodSeconds = g_goodSeconds == 0 ? good : std::min(g_goodSeconds, good);
        g_brokenSeconds = g_brokenSeconds == 0 ? broken : std::min(g_brokenSeconds, broken);
        state.SetIterationTime(good + broken);
    }
}
BENCHMARK(GoodThenUndecodable)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    return runImportBenchmarks(argc, argv, [] { folders(); }, [](const GoalReporter& reporter) {
        const std::string why = reporter.whyNot({"GoodThenUndecodable"});
        if (!why.empty() || g_ratios.empty()) {
            goalNotMeasured({"import_undecodable_vs_good_plus_retry_wait", kTarget}, why);
            return;
        }
        QByteArray load;
        QFile loadAverage(QStringLiteral("/proc/loadavg"));
        if (loadAverage.open(QIODevice::ReadOnly))
            load = loadAverage.readLine().split(' ').mid(0, 3).join(' ');
        std::printf("\n%d good files: %.2f s; %d undecodable among %d good: %.2f s (fastest rounds; load average %s)\n",
                    kGoodFiles, g_goodSeconds, kUndecodableFiles, kGoodAmongUndecodable, g_brokenSeconds,
                    load.constData());
        printGoal({"import_undecodable_vs_good_plus_retry_wait", kTarget}, median(g_ratios));
    });
}
