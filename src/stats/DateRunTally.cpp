#include "stats/DateRunTally.h"

#include "stats/LocalCalendar.h"

#include <algorithm>
#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SONDREL_RUN_BY_FOUR 1
#include <immintrin.h>
#endif

namespace sondrel {

namespace {

static_assert(sizeof(Date) == sizeof(double), "a history is read as an array of doubles");

std::atomic<bool> g_vectorsAllowed{true};

bool byFour()
{
#ifdef SONDREL_RUN_BY_FOUR
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available && g_vectorsAllowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

}  // namespace

DateRunTally::DateRunTally(DayCounts& days, int delta, const Date* first)
    : m_days(days)
    , m_delta(delta)
    , m_first(first)
    , m_byFour(byFour())
{
    refreshCounters();
}

void DateRunTally::allowVectors(bool allowed) { g_vectorsAllowed.store(allowed, std::memory_order_relaxed); }

void DateRunTally::refreshCounters()
{
    m_counts = m_days.data();
    m_base = m_days.base();
    m_size = m_days.size();
}

const Date* DateRunTally::run(const Date* p, const Date* end, double low, double high, double shift)
{
#ifdef SONDREL_RUN_BY_FOUR
    if (m_byFour) {
        for (;;) {
            if (p != m_first)
                p = runByFour(p, end, low, high, shift);
            // Up to four dates one at a time: the history's first, a group the vector form left, the last few.
            const Date* const stop = p + std::min<std::ptrdiff_t>(end - p, 4);
            const Date* const next = runOneByOne(p, stop, low, high, shift);
            if (next != stop || next == end)
                return next;
            p = next;
        }
    }
#endif
    return runOneByOne(p, end, low, high, shift);
}

inline void DateRunTally::count(Figures& figures, qint64 day, int secondOfDay, double seconds)
{
    // No branch depends on the dates, whose hours are unpredictable.
    const quint64 at = quint64(day - m_base);
    if (at < m_size) {
        m_counts[at] += m_delta;
    } else {
        m_days.add(day, m_delta);
        refreshCounters();
    }
    figures.beforeFive += secondOfDay < 5 * 3600;
    figures.beforeEight += secondOfDay < 8 * 3600;
    figures.descends |= seconds < figures.previous;
    figures.latest = seconds > figures.latest ? seconds : figures.latest;
    figures.previous = seconds;
}

void DateRunTally::add(qint64 day, int secondOfDay, double seconds) { count(m_figures, day, secondOfDay, seconds); }

const Date* DateRunTally::runOneByOne(const Date* p, const Date* end, double low, double high, double shift)
{
    Figures figures = m_figures;  // kept in registers
    for (; p != end && p->seconds >= low && p->seconds < high; ++p) {
        const LocalCalendar::LocalTime t = LocalCalendar::inRun(p->seconds, shift);
        count(figures, t.day, t.secondOfDay, p->seconds);
    }
    m_figures = figures;
    return p;
}

#ifdef SONDREL_RUN_BY_FOUR
// Four dates at a time, in doubles that hold whole numbers exactly: the local second w = floor(date + shift),
// its day q = floor((w + 1/2) / 86400) as a product with the reciprocal (the quotient lies at least 1/172800
// from a whole number, far beyond the rounding of the product for any w below 2^41, local seconds in the held
// range being below 1.1e12), and the second of the day r = w - 86400 q, exact. Stops before the first group of
// four not all in the stretch or not all on days the counters hold. Needs the date before `p`.
__attribute__((target("avx2"))) const Date* DateRunTally::runByFour(const Date* p, const Date* end, double low,
                                                                   double high, double shift)
{
    if (m_size == 0 || end - p < 4)
        return p;
    const Date* const from = p;
    const double* s = &p->seconds;
    const __m256d lowest = _mm256_set1_pd(low), highest = _mm256_set1_pd(high), shifted = _mm256_set1_pd(shift);
    const __m256d perDay = _mm256_set1_pd(1.0 / 86400), day = _mm256_set1_pd(86400.0), half = _mm256_set1_pd(0.5);
    const __m256d five = _mm256_set1_pd(5 * 3600.0), eight = _mm256_set1_pd(8 * 3600.0);
    const __m128i base = _mm_set1_epi32(int(m_base)), last = _mm_set1_epi32(int(m_size - 1));
    __m256i fives = _mm256_setzero_si256(), eights = _mm256_setzero_si256();
    __m256d descends = _mm256_setzero_pd(), latest = _mm256_set1_pd(m_figures.latest);
    std::int32_t* const counts = m_counts;
    const int delta = m_delta;
    for (; end - p >= 4; p += 4, s += 4) {
        const __m256d v = _mm256_loadu_pd(s);
        const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(v, lowest, _CMP_GE_OQ), _mm256_cmp_pd(v, highest, _CMP_LT_OQ));
        if (_mm256_movemask_pd(inside) != 0xF)
            break;
        const __m256d w = _mm256_floor_pd(_mm256_add_pd(v, shifted));
        const __m256d q = _mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(w, half), perDay));
        const __m256d r = _mm256_sub_pd(w, _mm256_mul_pd(q, day));
        const __m128i at = _mm_sub_epi32(_mm256_cvttpd_epi32(q), base);
        if (!_mm_test_all_ones(_mm_cmpeq_epi32(_mm_max_epu32(at, last), last)))
            break;
        alignas(16) std::uint32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), at);
        counts[index[0]] += delta;
        counts[index[1]] += delta;
        counts[index[2]] += delta;
        counts[index[3]] += delta;
        // A true comparison is all ones, minus one as a whole number.
        fives = _mm256_sub_epi64(fives, _mm256_castpd_si256(_mm256_cmp_pd(r, five, _CMP_LT_OQ)));
        eights = _mm256_sub_epi64(eights, _mm256_castpd_si256(_mm256_cmp_pd(r, eight, _CMP_LT_OQ)));
        descends = _mm256_or_pd(descends, _mm256_cmp_pd(v, _mm256_loadu_pd(s - 1), _CMP_LT_OQ));
        latest = _mm256_max_pd(v, latest);  // the second operand when either is NaN
    }
    if (p == from)
        return p;
    alignas(32) qint64 lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), fives);
    m_figures.beforeFive += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), eights);
    m_figures.beforeEight += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    m_figures.descends |= _mm256_movemask_pd(descends) != 0;
    alignas(32) double highs[4];
    _mm256_store_pd(highs, latest);
    for (double x : highs)
        m_figures.latest = x > m_figures.latest ? x : m_figures.latest;
    m_figures.previous = p[-1].seconds;
    return p;
}
#endif

}  // namespace sondrel
