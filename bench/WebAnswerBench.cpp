// A web look-up answered with 31 MB of valid search JSON (under the 32 MB cap), served by a local HTTP server on
// 127.0.0.1 from a thread of its own. While the look-ups run, a 1 ms timer on the main thread records the longest
// gap between its turns: how long the window could not answer, against 100 ms. The same timer's longest gap over
// as long a time with nothing to do is shown beside it: what the machine's load alone costs.

#include "artwork/ArtworkFetcher.h"
#include "platform/WebServices.h"

#include "BenchTiming.h"
#include "GoalReporter.h"
#include "support/EventLoopGap.h"
#include "support/LocalHttpServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace sondrel;
using sondrel::test::LocalHttpServer;

namespace {

constexpr qint64 kAnswerBytes = 31 * 1000 * 1000;

// Song results of other artists up to the size, then the one that matches.
QByteArray largeSearchAnswer()
{
    QByteArray body = "{\"resultCount\":50,\"results\":[";
    body.reserve(kAnswerBytes + 4096);
    for (int i = 0; body.size() < kAnswerBytes; ++i) {
        body += "{\"wrapperType\":\"track\",\"kind\":\"song\",\"artistId\":" + QByteArray::number(100000 + i) +
                ",\"artistName\":\"Intérprete " + QByteArray::number(i % 5000) +
                "\",\"collectionName\":\"Álbum número " + QByteArray::number(i) + "\",\"trackName\":\"Canción " +
                QByteArray::number(i) +
                "\",\"artworkUrl100\":\"https://is1-ssl.mzstatic.com/image/thumb/Music/v4/aa/bb/cc/100x100bb.jpg\","
                "\"primaryGenreName\":\"Rock\",\"releaseDate\":\"1999-05-04T07:00:00Z\",\"trackTimeMillis\":215000,"
                "\"country\":\"ARG\",\"currency\":\"ARS\"},";
    }
    body += "{\"wrapperType\":\"track\",\"kind\":\"song\",\"artistName\":\"Soda Stereo\",\"collectionName\":\"Canción "
            "animal\",\"trackName\":\"De música ligera\",\"primaryGenreName\":\"Rock\",\"releaseDate\":"
            "\"1990-08-07T07:00:00Z\"}]}";
    return body;
}

struct Figures {
    qint64 idleLongestGapMs = 0;
    qint64 longestBlockMs = 0;
    qsizetype answerBytes = 0;
    bool rightResult = true;
};
Figures figures;

// The look-ups that parse and score a search answer: metadata (song search, then the album's year).
void LargeAnswerLookup(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer took;
        took.start();
        std::optional<MetadataLookup> found;
        // The longest gap between the turns of a 1 ms timer on the main thread.
        const qint64 longest = test::longestGapWhile(
            [&] {
                found = QCoro::waitFor(ArtworkFetcher::shared().lookupMetadata(
                    QStringLiteral("Soda Stereo"), QStringLiteral("De música ligera"), 10));
            },
            1);
        state.PauseTiming();
        // The same timer over as long a time with nothing to do: what the machine's load alone costs.
        const qint64 idle = test::longestGapWhile(
            [&] {
                QEventLoop wait;
                QTimer::singleShot(int(took.elapsed()), &wait, &QEventLoop::quit);
                wait.exec();
            },
            1);
        state.ResumeTiming();
        figures.idleLongestGapMs = std::max(figures.idleLongestGapMs, idle);
        figures.longestBlockMs = std::max(figures.longestBlockMs, longest);
        figures.rightResult = figures.rightResult && found && found->album == QStringLiteral("Canción animal") &&
                              found->year == 1990;
        ArtworkFetcher::resetForTesting();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const QByteArray answer = largeSearchAnswer();
    figures.answerBytes = answer.size();
    QThread serverThread;
    serverThread.start();
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    LocalHttpServer* server = nullptr;
    QString base;
    QMetaObject::invokeMethod(
        &serverContext,
        [&] {
            server = new LocalHttpServer;
            server->start();
            base = server->baseAddress();
            server->setHandler([answer](const LocalHttpServer::Request&) { return LocalHttpServer::Response::json(answer); });
        },
        Qt::BlockingQueuedConnection);
    auto& services = WebServices::current();
    services.iTunesSearchBase = base;
    services.requestTimeoutSeconds = 60;

    benchmark::RegisterBenchmark("LargeAnswerLookup", LargeAnswerLookup)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    QMetaObject::invokeMethod(&serverContext, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    std::printf("answer %.1f MB, each look-up reads it twice (song search, album year); %s result\n",
                double(figures.answerBytes) / 1e6, figures.rightResult ? "right" : "WRONG");
    std::printf("longest main-thread block while the answers were handled: %lld ms (idle, as long: %lld ms)\n",
                static_cast<long long>(figures.longestBlockMs), static_cast<long long>(figures.idleLongestGapMs));
    const std::string lookup = "LargeAnswerLookup/iterations:3";
    bench::printGoal({"web_answer_longest_block_vs_100ms", 1},
                     bench::measuredIf(reporter.time(lookup).has_value(), double(figures.longestBlockMs) / 100.0),
                     reporter.whyNot({lookup}));
    return figures.rightResult ? bench::exitStatus() : 1;
}
