#include "stats/AchHistoryTally.h"

#include "stats/DateRunTally.h"

#include "platform/WorkerPools.h"

#include <QHash>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace sondrel {

namespace {
// New dates from which their conversion is shared between threads (one more thread per half as many again).
constexpr qint64 kParallelDates = 100'000;
// Lists a thread takes at a time: small enough that a thread slowed down by others holds up little.
constexpr size_t kJobsPerTurn = 8;
// Remembered lists from which letting them go is left to a helper.
constexpr size_t kReleaseAside = 2'000;

// Threads kept for conversions (idle ones end after a while), apart from the application's pool, which runs
// the computations themselves.
QThreadPool& helpers()
{
    static QThreadPool& pool = WorkerPools::make(std::clamp(QThread::idealThreadCount(), 1, 8) - 1);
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

void AchHistoryTally::tally(LocalCalendar& calendar, DayCounts& days, const QList<Date>& history, int delta,
                            Slot& into)
{
    DateRunTally dates(days, delta, history.constData());
    calendar.forEachRun(
        history,
        [&dates](const Date* p, const Date* end, double low, double high, double shift) {
            return dates.run(p, end, low, high, shift);
        },
        [&dates](LocalCalendar::LocalTime exact, const Date& date) {
            dates.add(exact.day, exact.secondOfDay, date.seconds);
        });
    into.beforeFive = dates.beforeFive();
    into.beforeEight = dates.beforeEight();
    into.latest = dates.latest();
    into.sorted = dates.ascends();
}

void AchHistoryTally::run(const std::vector<Job>& jobs, qint64 dates, const std::function<void()>& meanwhile)
{
    const auto work = [&jobs](LocalCalendar& calendar, DayCounts& days, std::atomic<size_t>& next) {
        for (;;) {
            const size_t from = next.fetch_add(kJobsPerTurn, std::memory_order_relaxed);
            if (from >= jobs.size())
                return;
            for (size_t i = from, to = std::min(from + kJobsPerTurn, jobs.size()); i < to; ++i) {
                // The next lists lie elsewhere in memory: fetched while this one is read, the one after next
                // (where it is) before the next one's first dates and header.
                if (i + 2 < jobs.size())
                    __builtin_prefetch(jobs[i + 2].list);
                if (i + 1 < jobs.size()) {
                    const char* first = reinterpret_cast<const char*>(jobs[i + 1].list->constData());
                    __builtin_prefetch(first - sizeof(QArrayData), 1);
                    __builtin_prefetch(first + 64);
                }
                const Job& job = jobs[i];
                if (job.slot) {
                    job.slot->history = *job.list;
                    tally(calendar, days, *job.list, +1, *job.slot);
                } else {
                    Slot gone;
                    tally(calendar, days, *job.list, -1, gone);
                }
            }
        }
    };
    std::atomic<size_t> next{0};
    QThreadPool& pool = helpers();
    const int threads = dates < kParallelDates
        ? 1
        : int(std::clamp<qint64>(dates / (kParallelDates / 2), 1, std::max(pool.maxThreadCount(), 0) + 1));
    if (threads == 1) {
        if (meanwhile)
            meanwhile();
        work(m_calendar, m_days, next);
        return;
    }

    // Each helper converts with a calendar (a zone built anew, so that no zone data is shared between
    // threads) and day counts of its own; the counts are summed afterwards. This thread takes lists too, once
    // `meanwhile` is done, so that the work gets done even when no helper starts.
    const QByteArray zoneId = zone().id();
    std::vector<DayCounts> days(size_t(threads - 1));
    std::vector<std::unique_ptr<QRunnable>> runnables;
    QSemaphore finished;
    // Helpers not started yet are taken back, the others waited for, also when this thread fails.
    struct Join {
        QThreadPool& pool;
        std::vector<std::unique_ptr<QRunnable>>& runnables;
        QSemaphore& finished;
        ~Join()
        {
            int started = 0;
            for (const auto& runnable : runnables)
                started += pool.tryTake(runnable.get()) ? 0 : 1;
            finished.acquire(started);
        }
    };
    {
        const Join join{pool, runnables, finished};
        runnables.reserve(days.size());
        for (DayCounts& counts : days) {
            runnables.emplace_back(QRunnable::create([&] {
                LocalCalendar calendar{QTimeZone(zoneId)};
                work(calendar, counts, next);
                finished.release();
            }));
            runnables.back()->setAutoDelete(false);
            pool.start(runnables.back().get());
        }
        if (meanwhile)
            meanwhile();
        work(m_calendar, m_days, next);
    }
    for (const DayCounts& counts : days)
        m_days.addAll(counts);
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
    run(jobs, dates, meanwhile);
    release(loose);

    m_beforeFive = m_beforeEight = 0;
    for (const Slot& slot : m_slots) {
        m_beforeFive += slot.beforeFive;
        m_beforeEight += slot.beforeEight;
    }
    m_longestStreak = m_days.longestRun();
}

}  // namespace sondrel
