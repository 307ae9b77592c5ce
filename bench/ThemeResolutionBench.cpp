// Theme resolution is computed on every read (views read it many times per repaint): the current theme
// with 20 custom themes and the last built-in theme selected, and a playlist icon colour, each timed
// against a plain copy of one theme record (measured in the same run).

#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"

#include "platform/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace sondrel;

namespace {

ThemeManager& store()
{
    static QTemporaryDir dir;
    static ThemeManager* s = [] {
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        UserDefaults::reloadForTesting();
        auto* manager = new ThemeManager();
        for (int i = 0; i < 20; ++i) {
            AppTheme t = AppTheme::builtInThemes().at(i);
            t.id = QStringLiteral("custom_%1").arg(i);
            manager->saveCustomTheme(t);
        }
        manager->setThemeVariantIDs({{QStringLiteral("sunny"), QStringLiteral("C")}});
        manager->setSelectedThemeID(QStringLiteral("sunny"));
        manager->setUseThemeColorForPlaylists(true);
        manager->setPlaylistPaletteMode(PlaylistPaletteMode::complementary);
        return manager;
    }();
    return *s;
}

void BaselineCopyTheme(benchmark::State& state)
{
    const AppTheme& theme = AppTheme::builtInThemes().last();
    for (auto _ : state) {
        AppTheme copy = theme;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BaselineCopyTheme);

void CurrentTheme(benchmark::State& state)
{
    ThemeManager& s = store();
    for (auto _ : state) {
        AppTheme theme = s.currentTheme();
        benchmark::DoNotOptimize(theme);
    }
}
BENCHMARK(CurrentTheme);

void PlaylistIconColour(benchmark::State& state)
{
    ThemeManager& s = store();
    const QUuid id = QUuid::createUuid();
    const QColor accent = colorFromHex(s.accentHex());
    for (auto _ : state) {
        QColor c = s.playlistPaletteColor(id, QString(), accent, Qt::white);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(PlaylistIconColour);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
