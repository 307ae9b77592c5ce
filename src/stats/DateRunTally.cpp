#include "stats/DateRunTally.h"

#include "stats/LocalCalendar.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SONDREL_RUN_BY_FOUR 1
#include <immintrin.h>
#endif

namespace sondrel {

namespace {

static_assert(sizeof(Date) == sizeof(double), "a history is read as an array of doubles");

std::atomic<int> g_laneLimit{8};

// The widest form the processor has: 8 (AVX-512), 4 (AVX2) or 1.
int widestLanes()
{
#ifdef SONDREL_RUN_BY_FOUR
    static const int widest = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("popcnt"))
            return 8;
        return __builtin_cpu_supports("avx2") ? 4 : 1;
    }();
    return widest;
#else
    return 1;
#endif
}

}  // namespace

DateRunTally::DateRunTally(DayCounts& days, int delta, const Date* first, LocalCalendar* calendar)
    : m_days(days)
    , m_delta(delta)
    , m_first(first)
    , m_calendar(calendar)
    , m_lanes(lanes())
{
    std::fill(std::begin(m_byLane.latest), std::end(m_byLane.latest), -std::numeric_limits<double>::infinity());
    refreshCounters();
}

DateRunTally DateRunTally::ofHistory(DayCounts& days, int delta, const QList<Date>& history, LocalCalendar& calendar)
{
    DateRunTally dates(days, delta, history.constData(), &calendar);
    calendar.forEachRun(
        history,
        [&dates](const Date* p, const Date* end, double low, double high, double shift) {
            return dates.run(p, end, low, high, shift);
        },
        [&dates](LocalCalendar::LocalTime exact, const Date& date) {
            dates.add(exact.day, exact.secondOfDay, date.seconds);
        });
    return dates;
}

void DateRunTally::limitLanes(int lanes) { g_laneLimit.store(lanes, std::memory_order_relaxed); }

int DateRunTally::lanes()
{
    const int limit = g_laneLimit.load(std::memory_order_relaxed);
    const int widest = widestLanes();
    return widest <= limit ? widest : limit >= 4 && widest >= 4 ? 4 : 1;
}

qint64 DateRunTally::beforeFive() const
{
    qint64 sum = m_figures.beforeFive;
    for (qint64 lane : m_byLane.beforeFive)
        sum += lane;
    return sum;
}

qint64 DateRunTally::beforeEight() const
{
    qint64 sum = m_figures.beforeEight;
    for (qint64 lane : m_byLane.beforeEight)
        sum += lane;
    return sum;
}

double DateRunTally::latest() const
{
    double highest = m_figures.latest;
    for (double lane : m_byLane.latest)
        highest = lane > highest ? lane : highest;
    return highest;
}

void DateRunTally::refreshCounters()
{
    m_counts = m_days.data();
    m_base = m_days.base();
    m_size = m_days.size();
}

const Date* DateRunTally::run(const Date* p, const Date* end, double low, double high, double shift)
{
#ifdef SONDREL_RUN_BY_FOUR
    if (m_lanes == 8) {
        for (;;) {
            p = runByEight(p, end, low, high, shift);
            if (p == end || !(p->seconds >= low && p->seconds < high))
                return p;
            // A day beyond the counters: taken alone, which widens them.
            const LocalCalendar::LocalTime t = LocalCalendar::inRun(p->seconds, shift);
            count(m_figures, t.day, t.secondOfDay, p->seconds);
            ++p;
        }
    }
    if (m_lanes == 4) {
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

// Eight dates at a time, in the same whole-number arithmetic as four at a time. A group that reaches beyond the
// stretch, the counters' days or the end takes its lanes before the first that does not fit (masked lanes), so that
// a run goes one by one nowhere. The figures stay in lanes across runs.
__attribute__((target("avx512f,avx512vl,avx512dq,popcnt"))) const Date* DateRunTally::runByEight(
    const Date* p, const Date* end, double& low, double& high, double& shift)
{
    const double* const from = &p->seconds;
    const double* s = from;
    const double* const stop = from + (end - p);
    __m512d lowest = _mm512_set1_pd(low), highest = _mm512_set1_pd(high), shifted = _mm512_set1_pd(shift);
    const __m512d perDay = _mm512_set1_pd(1.0 / 86400), day = _mm512_set1_pd(86400.0), half = _mm512_set1_pd(0.5);
    const __m512d five = _mm512_set1_pd(5 * 3600.0), eight = _mm512_set1_pd(8 * 3600.0);
    const __m256i base = _mm256_set1_epi32(int(m_base)), size = _mm256_set1_epi32(int(m_size));
    const __m512i one = _mm512_set1_epi64(1);
    __m512i fives = _mm512_load_si512(m_byLane.beforeFive), eights = _mm512_load_si512(m_byLane.beforeEight);
    __m512d latest = _mm512_load_pd(m_byLane.latest);
    // Each lane's previous date: the lane before it, lane 0 the last lane of the group before (at first, the
    // last date counted).
    __m512d last = _mm512_set1_pd(m_figures.previous);
    __mmask8 descends = 0;
    std::int32_t* const counts = m_counts;
    const int delta = m_delta;
    for (;;) {
        const std::ptrdiff_t left = stop - s;
        __mmask8 valid = 0xFF;
        __m512d v;
        if (left >= 8) {
            v = _mm512_loadu_pd(s);
        } else if (left > 0) {
            valid = __mmask8((1u << left) - 1);
            v = _mm512_maskz_loadu_pd(valid, s);
        } else {
            break;
        }
        __mmask8 inside =
            _mm512_mask_cmp_pd_mask(_mm512_mask_cmp_pd_mask(valid, v, lowest, _CMP_GE_OQ), v, highest, _CMP_LT_OQ);
        __m512d shifts = shifted;
        if (inside != valid) {
            // The lanes before the first one out of the stretch; from that one on, the following stretch's run
            // when the calendar starts one there (a sorted history crossing a clock change).
            const unsigned first = unsigned(__builtin_ctz(~unsigned(inside) & valid));
            const __mmask8 before = __mmask8((1u << first) - 1);
            inside &= before;
            LocalCalendar::Bounds next;
            if (m_calendar && s[first] >= high && m_calendar->followingRun(s[first], next)) {
                const __mmask8 later = valid & __mmask8(~before);
                low = next.low;
                high = next.high;
                shift = next.shift;
                lowest = _mm512_set1_pd(low);
                highest = _mm512_set1_pd(high);
                shifts = _mm512_mask_blend_pd(later, shifted, _mm512_set1_pd(shift));
                shifted = _mm512_set1_pd(shift);
                inside |= _mm512_mask_cmp_pd_mask(_mm512_mask_cmp_pd_mask(later, v, lowest, _CMP_GE_OQ), v, highest,
                                                  _CMP_LT_OQ);
            }
        }
        // Zero-masked forms with every lane set: the same instructions as the plain ones, whose GCC 12 headers
        // start from an undefined vector and warn.
        constexpr int kFloor = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
        const __m512d w = _mm512_maskz_roundscale_pd(0xFF, _mm512_add_pd(v, shifts), kFloor);
        const __m512d q = _mm512_maskz_roundscale_pd(0xFF, _mm512_mul_pd(_mm512_add_pd(w, half), perDay), kFloor);
        const __m512d r = _mm512_fnmadd_pd(q, day, w);
        const __m256i at = _mm256_sub_epi32(_mm512_maskz_cvttpd_epi32(0xFF, q), base);
        const unsigned fit = _mm256_mask_cmplt_epu32_mask(inside, at, size);
        // The lanes before the first that does not fit.
        const unsigned misfits = ~fit & 0xFFu;
        const __mmask8 take = __mmask8(misfits == 0 ? 0xFFu : ((misfits ^ (misfits - 1)) >> 1));
        if (take == 0)
            break;
        alignas(32) std::uint32_t index[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), at);
        if (take == 0xFF) {
            counts[index[0]] += delta;
            counts[index[1]] += delta;
            counts[index[2]] += delta;
            counts[index[3]] += delta;
            counts[index[4]] += delta;
            counts[index[5]] += delta;
            counts[index[6]] += delta;
            counts[index[7]] += delta;
        } else {
            for (unsigned lanes = take; lanes != 0; lanes &= lanes - 1)
                counts[index[__builtin_ctz(lanes)]] += delta;
        }
        const __m512d before =
            _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, _mm512_castpd_si512(v), _mm512_castpd_si512(last), 7));
        fives = _mm512_mask_add_epi64(fives, _mm512_mask_cmp_pd_mask(take, r, five, _CMP_LT_OQ), fives, one);
        eights = _mm512_mask_add_epi64(eights, _mm512_mask_cmp_pd_mask(take, r, eight, _CMP_LT_OQ), eights, one);
        descends |= _mm512_mask_cmp_pd_mask(take, v, before, _CMP_LT_OQ);
        latest = _mm512_mask_max_pd(latest, take, v, latest);
        last = v;
        // The next group's address must not wait for this group's figures: a whole group moves on by eight.
        if (take != 0xFF) {
            s += __builtin_popcount(take);
            break;
        }
        s += 8;
    }
    if (s == from)
        return p;
    p += s - from;
    _mm512_store_si512(m_byLane.beforeFive, fives);
    _mm512_store_si512(m_byLane.beforeEight, eights);
    _mm512_store_pd(m_byLane.latest, latest);
    m_figures.descends |= descends != 0;
    m_figures.previous = p[-1].seconds;
    return p;
}
#endif

}  // namespace sondrel
