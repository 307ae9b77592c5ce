// Rebuilding the album groups and the artist and album columns over 20,000 tracks (about 1,800
// albums and 600 artists), against one stable sort of the tracks' album titles with the same
// collator, measured in the same run. The columns' song list reloads with them; its own rebuild is
// measured by SongListRebuildBench, so here it is a list that only takes its source.

#include "library/LibraryManager.h"
#include "platform/UserDefaults.h"
#include "shell/ContentPages.h"
#include "views/browser/LibraryColumnsViewController.h"
#include "views/browser/LibraryGroup.h"
#include "views/library/TrackTextKeys.h"

#include "GoalReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace sondrel;

namespace {

constexpr int kTracks = 20000;
constexpr int kAlbums = 1800;
constexpr int kArtists = 600;

// The song list beside the columns, reduced to the source it is given.
class SourceOnlyList : public SongListPage {
public:
    QWidget* widget() override { return nullptr; }
};

const QList<Track>& tracks()
{
    static const QList<Track> list = [] {
        QRandomGenerator random(11);
        const QStringList words{"amor", "Noche", "canción", "Río", "sol", "Luna", "viento", "Mar", "fuego", "Ciudad"};
        QList<Track> out;
        out.reserve(kTracks);
        for (int i = 0; i < kTracks; ++i) {
            const int album = int(random.bounded(kAlbums));
            Track t;
            t.id = QUuid::createUuid();
            t.title = words[random.bounded(10)] + QLatin1Char(' ') + QString::number(random.bounded(500));
            t.album = words[album % 10] + QStringLiteral(" de álbum ") + QString::number(album);
            t.artist = QStringLiteral("Artista %1").arg(album % kArtists);
            t.trackNumber = 1 + random.bounded(14);
            t.duration = 120 + random.bounded(300);
            out << t;
        }
        return out;
    }();
    return list;
}

void BareAlbumTitleSort(benchmark::State& state)
{
    const QCollator& collator = TrackTextKeys::shared().collator();
    for (auto _ : state) {
        QList<QString> titles;
        titles.reserve(kTracks);
        for (const Track& t : tracks())
            titles << t.album;
        std::stable_sort(titles.begin(), titles.end(),
                         [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        benchmark::DoNotOptimize(titles);
    }
}
BENCHMARK(BareAlbumTitleSort)->Unit(benchmark::kMillisecond);

void AlbumGroupsAndColumnsRebuild(benchmark::State& state)
{
    SourceOnlyList songList;
    LibraryColumnsViewController columns(&songList);
    columns.viewDidLoad();
    for (auto _ : state) {
        const QList<LibraryGroup> groups = libraryGroups::buildLibraryGroups(GroupKind::albums, tracks());
        columns.reload();
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(AlbumGroupsAndColumnsRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    UserDefaults::reloadForTesting();
    LibraryManager::shared().setTracks(tracks());
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printGoal({"album_groups_and_columns_rebuild_20k_tracks", 3},
                     reporter.ratio("AlbumGroupsAndColumnsRebuild", "BareAlbumTitleSort"),
                     reporter.whyNot({"AlbumGroupsAndColumnsRebuild", "BareAlbumTitleSort"}));
    return bench::exitStatus();
}
