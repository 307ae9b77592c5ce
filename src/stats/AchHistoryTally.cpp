#include "stats/AchHistoryTally.h"

#include "stats/DateRunTally.h"

#include "platform/WorkerPools.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace sondrel {

namespace {
// New dates from which their conversion is shared between threads (one more thread per half as many again).
constexpr qint64 kParallelDates = 100'000;
// Lists a thread takes at a time: small enough that a thread slowed down by others holds up little.
constexpr size_t kJobsPerTurn = 8;
// Remembered lists from which letting them go is left to a helper.
constexpr size_t kReleaseAside = 2'000;

// Threads kept for conversions, apart from the application's pool, which runs the computations themselves. Once
// started they stay: a first computation after a pause does not wait for threads to start. Twice as many as there are
// cores: beside other busy programs the conversion keeps a fair share of the machine, and the helpers the system
// leaves waiting are let go (see run()).
QThreadPool& helpers()
{
    static QThreadPool& pool = WorkerPools::make(2 * std::clamp(QThread::idealThreadCount(), 1, 8) - 1, true);
    return pool;
}
}  // namespace

AchHistoryTally::AchHistoryTally(const QTimeZone& zone)
    : m_calendar(zone)
{
}

AchHistoryTally::~AchHistoryTally()
{
    if (m_slots.size() < kReleaseAside) {
        release(m_slots);
        return;
    }
    // Letting go of many lists waits on memory for each: a helper does it, the owner goes on.
    auto* slots = new std::vector<Slot>(std::move(m_slots));
    helpers().start([slots] {
        release(*slots);
        delete slots;
    });
}

AchHistoryTally::Figures AchHistoryTally::tally(LocalCalendar& calendar, DayCounts& days, const QList<Date>& history,
                                                int delta, EarlyHours& hours)
{
    const DateRunTally dates = DateRunTally::ofHistory(days, delta, history, calendar);
    hours.beforeFive += delta * dates.beforeFive();
    hours.beforeEight += delta * dates.beforeEight();
    return Figures{dates.latest(), dates.ascends()};
}

namespace {
// A helper takes a chunk while `claiming` (the owner waits out that moment), holds its lists and converts them while
// `working`. The owner lets go of a helper that is still waiting to start or working once its own share is done and
// a short grace has passed, and converts that helper's chunks again itself: a helper the system has put aside for
// a while holds nothing up. What a helper converted counts only when it reached `done`.
enum HelperState : int { kWaiting, kClaiming, kWorking, kDone, kLetGo };
// How long the owner waits at least for a helper in the middle of a chunk before taking the helper's share back; it
// waits longer for a helper with much done, about as long as converting that again would take.
constexpr qint64 kGraceNs = 300'000;
// The time a chunk takes, for that estimate when the owner converted none itself.
constexpr qint64 kChunkNs = 10'000;
}  // namespace

// What the owner and its helpers share; helpers hold it, so that one let go may end after run() returned.
struct AchHistoryTally::Work {
    struct Helper {
        std::atomic<int> state{kWaiting};
        DayCounts days;
        EarlyHours hours;
        std::vector<size_t> chunks;                    // first jobs of the chunks it took
        std::atomic<size_t> taken{0};                  // their number, for the owner to read
        std::vector<std::pair<size_t, Slot>> slots;  // what its jobs with a slot gave, with their lists, by job
    };
    std::vector<Job> jobs;
    std::atomic<size_t> next{0};  // first job of the next chunk
    QByteArray zoneId;
    std::unique_ptr<Helper[]> helpers;
    size_t helperCount = 0;

    // Takes the next chunk: its first job, or none when every chunk is taken.
    std::optional<size_t> take()
    {
        const size_t from = next.fetch_add(kJobsPerTurn, std::memory_order_relaxed);
        return from < jobs.size() ? std::optional<size_t>(from) : std::nullopt;
    }
    size_t chunkEnd(size_t from) const { return std::min(from + kJobsPerTurn, jobs.size()); }
};

template <typename Keep>
void AchHistoryTally::convert(const Work& work, size_t from, const QList<Date>* const* lists, LocalCalendar& calendar,
                              DayCounts& days, EarlyHours& hours, Keep&& keep)
{
    const size_t count = work.chunkEnd(from) - from;
    for (size_t k = 0; k < count; ++k) {
        // The next lists lie elsewhere in memory: fetched while this one is read, the one after next (where it
        // is) before the next one's first dates and header.
        if (k + 2 < count)
            __builtin_prefetch(lists[k + 2]);
        if (k + 1 < count) {
            const char* first = reinterpret_cast<const char*>(lists[k + 1]->constData());
            __builtin_prefetch(first - sizeof(QArrayData), 1);
            __builtin_prefetch(first + 64);
        }
        if (work.jobs[from + k].slot)
            keep(from + k, tally(calendar, days, *lists[k], +1, hours));
        else
            tally(calendar, days, *lists[k], -1, hours);
    }
}

void AchHistoryTally::help(const std::shared_ptr<Work>& work, size_t index)
{
    Work::Helper& me = work->helpers[index];
    if (me.state.load(std::memory_order_acquire) != kWaiting)
        return;  // let go before it started
    // Helper n starts helpers 2n + 2 and 2n + 3: the owner starts the first two only. Waking a pool's thread takes
    // the pool's lock, which the woken threads want too: on a busy machine each start could keep the owner a while.
    for (size_t next = 2 * index + 2; next < std::min(2 * index + 4, work->helperCount); ++next)
        helpers().start([work, next] { help(work, next); });
    int expected = kWaiting;
    if (!me.state.compare_exchange_strong(expected, kClaiming, std::memory_order_acq_rel))
        return;  // let go meanwhile
    // A calendar (a zone built anew, so that no zone data is shared between threads) of its own.
    LocalCalendar calendar{QTimeZone(work->zoneId)};
    std::array<QList<Date>, kJobsPerTurn> held;
    std::array<const QList<Date>*, kJobsPerTurn> lists;
    for (size_t k = 0; k < kJobsPerTurn; ++k)
        lists[k] = &held[k];
    for (;;) {
        const std::optional<size_t> from = work->take();
        if (!from) {
            me.state.store(kDone, std::memory_order_release);
            return;
        }
        me.chunks.push_back(*from);
        me.taken.store(me.chunks.size(), std::memory_order_relaxed);
        // Holds the chunk's lists: once working, the owner may stop waiting and their tracks may go. Their counts
        // of users lie elsewhere in memory each: fetched together first.
        const size_t end = work->chunkEnd(*from);
        for (size_t i = *from; i < end; ++i)
            __builtin_prefetch(work->jobs[i].list);
        for (size_t i = *from; i < end; ++i) {
            if (const Date* first = work->jobs[i].list->constData())
                __builtin_prefetch(reinterpret_cast<const char*>(first) - sizeof(QArrayData), 1);
        }
        for (size_t i = *from; i < end; ++i)
            held[i - *from] = *work->jobs[i].list;
        me.state.store(kWorking, std::memory_order_release);
        if (tookChunkForTesting)
            tookChunkForTesting(true);
        // The lists go with the figures, so that the owner takes them without touching their counts of users.
        convert(*work, *from, lists.data(), calendar, me.days, me.hours,
                [&me, &held, chunk = *from](size_t job, const Figures& figures) {
                    me.slots.emplace_back(job, Slot{figures, std::move(held[job - chunk])});
                });
        held.fill(QList<Date>());
        expected = kWorking;
        if (!me.state.compare_exchange_strong(expected, kClaiming, std::memory_order_acq_rel))
            return;  // let go: what it converted is not used
    }
}

void AchHistoryTally::run(std::vector<Job> jobs, qint64 dates, const std::function<void()>& meanwhile)
{
    QThreadPool& pool = helpers();
    const int threads = dates < kParallelDates
        ? 1
        : int(std::clamp<qint64>(dates / (kParallelDates / 2), 1, std::max(pool.maxThreadCount(), 0) + 1));
    auto work = std::make_shared<Work>();
    work->jobs = std::move(jobs);
    EarlyHours hours;
    const auto own = [this, &work, &hours](size_t from) {
        if (tookChunkForTesting)
            tookChunkForTesting(false);
        std::array<const QList<Date>*, kJobsPerTurn> lists;
        for (size_t i = from; i < work->chunkEnd(from); ++i)
            lists[i - from] = work->jobs[i].list;
        convert(*work, from, lists.data(), m_calendar, m_days, hours, [&work](size_t job, const Figures& figures) {
            Slot& slot = *work->jobs[job].slot;
            static_cast<Figures&>(slot) = figures;
            slot.history = *work->jobs[job].list;
        });
    };
    const auto addHours = [this](const EarlyHours& more) {
        m_beforeFive += more.beforeFive;
        m_beforeEight += more.beforeEight;
    };
    if (threads == 1) {
        if (meanwhile)
            meanwhile();
        while (const std::optional<size_t> from = work->take())
            own(*from);
        addHours(hours);
        return;
    }

    // Helpers convert into day counts of their own, summed afterwards. This thread takes chunks too, once
    // `meanwhile` is done, so that the work gets done even when no helper starts.
    const size_t helperCount = size_t(threads - 1);
    work->zoneId = zone().id();
    work->helpers.reset(new Work::Helper[helperCount]);
    work->helperCount = helperCount;
    for (size_t h = 0; h < std::min<size_t>(2, helperCount); ++h)
        pool.start([work, h] { help(work, h); });
    if (meanwhile)
        meanwhile();
    QElapsedTimer grace;
    grace.start();
    qint64 ownChunks = 0;
    while (const std::optional<size_t> from = work->take()) {
        own(*from);
        ++ownChunks;
    }
    const qint64 chunkNs = ownChunks > 0 ? grace.nsecsElapsed() / ownChunks : kChunkNs;

    grace.restart();
    for (size_t h = 0; h < helperCount; ++h) {
        Work::Helper& helper = work->helpers[h];
        for (;;) {
            int state = helper.state.load(std::memory_order_acquire);
            if (state == kDone) {
                m_days.addAll(helper.days);
                addHours(helper.hours);
                for (auto& [job, figures] : helper.slots)
                    *work->jobs[job].slot = std::move(figures);
                break;
            }
            const qint64 patience = std::max(kGraceNs, qint64(helper.taken.load(std::memory_order_relaxed)) * chunkNs);
            if (state == kClaiming || (state == kWorking && grace.nsecsElapsed() < patience)) {
                QThread::yieldCurrentThread();
                continue;
            }
            if (helper.state.compare_exchange_strong(state, kLetGo, std::memory_order_acq_rel)) {
                for (const size_t from : helper.chunks)
                    own(from);
                break;
            }
        }
    }
    addHours(hours);
}

void AchHistoryTally::release(std::vector<Slot>& slots)
{
    // Each list's count of users lies elsewhere in memory, in the header just before its first date: fetched
    // a few lists ahead, so that the waits overlap.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (i + kAhead < slots.size()) {
            if (const Date* first = slots[i + kAhead].history.constData())
                __builtin_prefetch(reinterpret_cast<const void*>(quintptr(first) - sizeof(QArrayData)), 1);
        }
        slots[i].history = QList<Date>();
    }
}

void AchHistoryTally::update(const QList<Track>& tracks, const std::function<void()>& meanwhile)
{
    // Lists still in their track's place are kept. The others are looked for among the remembered lists that
    // left their place (tracks added, removed or moved); the rest are converted, and the remembered lists no
    // longer in the library are taken off the day counts.
    const size_t count = size_t(tracks.size());
    if (m_slots.empty()) {
        // The first update (or one after an empty library): every history is new.
        m_slots.resize(count);
        std::vector<Job> jobs;
        jobs.reserve(count);
        qint64 dates = 0;
        for (size_t i = 0; i < count; ++i) {
            const QList<Date>& history = tracks[qsizetype(i)].playHistory;
            if (!history.isEmpty()) {
                jobs.push_back(Job{&m_slots[i], &history});
                dates += history.size();
            }
        }
        run(std::move(jobs), dates, meanwhile);
        m_longestStreak = m_days.longestRun();
        return;
    }
    const size_t inPlace = std::min(count, m_slots.size());
    std::vector<Slot> loose;
    std::vector<size_t> missing;
    for (size_t i = 0; i < inPlace; ++i) {
        Slot& slot = m_slots[i];
        const QList<Date>& history = tracks[qsizetype(i)].playHistory;
        if (slot.holds(history))
            continue;
        if (!slot.history.isEmpty())
            loose.push_back(std::exchange(slot, Slot{}));
        else
            slot = Slot{};
        if (!history.isEmpty())
            missing.push_back(i);
    }
    for (size_t i = inPlace; i < m_slots.size(); ++i)
        if (!m_slots[i].history.isEmpty())
            loose.push_back(std::move(m_slots[i]));
    m_slots.resize(count);
    for (size_t i = inPlace; i < count; ++i)
        if (!tracks[qsizetype(i)].playHistory.isEmpty())
            missing.push_back(i);

    if (!missing.empty() && !loose.empty()) {
        QMultiHash<const Date*, size_t> byBuffer;
        byBuffer.reserve(qsizetype(loose.size()));
        for (size_t j = 0; j < loose.size(); ++j)
            byBuffer.insert(loose[j].history.constData(), j);
        std::vector<size_t> unmatched;
        for (size_t i : missing) {
            const QList<Date>& history = tracks[qsizetype(i)].playHistory;
            bool found = false;
            for (auto it = byBuffer.find(history.constData()); it != byBuffer.end() && it.key() == history.constData();
                 ++it) {
                Slot& candidate = loose[*it];
                if (candidate.holds(history)) {
                    m_slots[i] = std::exchange(candidate, Slot{});
                    byBuffer.erase(it);
                    found = true;
                    break;
                }
            }
            if (!found)
                unmatched.push_back(i);
        }
        missing = std::move(unmatched);
    }

    std::vector<Job> jobs;
    jobs.reserve(missing.size() + loose.size());
    qint64 dates = 0;
    for (size_t i : missing) {
        const QList<Date>& history = tracks[qsizetype(i)].playHistory;
        jobs.push_back(Job{&m_slots[i], &history});
        dates += history.size();
    }
    for (Slot& gone : loose) {
        if (gone.history.isEmpty())
            continue;
        jobs.push_back(Job{nullptr, &gone.history});
        dates += gone.history.size();
    }
    run(std::move(jobs), dates, meanwhile);
    release(loose);
    m_longestStreak = m_days.longestRun();
}

}  // namespace sondrel
