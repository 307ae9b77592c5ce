/*
 * Defines the achievement badges: one table, built on first use, in which each entry pairs display
 * texts and a colour with two functions over AchStats. One decides whether the badge is earned,
 * the other gives a current and a total figure, the pair that achProgressText formats. Entries
 * made by threshold derive both from one field and limit; those made by custom carry their own
 * pair, so a changed condition has to be changed in both functions.
 */
#include "stats/AchBadge.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace sondrel {

QColor badgeColor(BadgeColor color)
{
    // There is no default case, so compilers can warn about a colour left out; the return after
    // the switch covers values outside the enumerators.
    switch (color) {
    case BadgeColor::Blue: return QColor(0x00, 0x7A, 0xFF);
    case BadgeColor::Indigo: return QColor(0x58, 0x56, 0xD6);
    case BadgeColor::Teal: return QColor(0x30, 0xB0, 0xC7);
    case BadgeColor::Cyan: return QColor(0x32, 0xAD, 0xE6);
    case BadgeColor::Purple: return QColor(0xAF, 0x52, 0xDE);
    case BadgeColor::Yellow: return QColor(0xFF, 0xCC, 0x00);
    case BadgeColor::Orange: return QColor(0xFF, 0x95, 0x00);
    case BadgeColor::Green: return QColor(0x28, 0xCD, 0x41);
    case BadgeColor::Pink: return QColor(0xFF, 0x2D, 0x55);
    case BadgeColor::Red: return QColor(0xFF, 0x3B, 0x30);
    case BadgeColor::Mint: return QColor(0x00, 0xC7, 0xBE);
    case BadgeColor::Brown: return QColor(0xA2, 0x84, 0x5E);
    case BadgeColor::Gray: return QColor(0x8E, 0x8E, 0x93);
    }
    return QColor(0x8E, 0x8E, 0x93);
}

namespace {

using BadgeCheck = std::function<bool(const AchStats&)>;
using Progress = std::function<std::optional<AchProgress>(const AchStats&)>;

// The Spanish source text is the lookup key and is what shows when no translation is found, so
// editing it detaches existing translations.
QString badgeText(const char* text) { return QCoreApplication::translate("AchBadge", text); }

// A badge earned when an integer or double field reaches `threshold`, with (field, threshold) as progress.
template <typename Field>
AchBadge threshold(const char* id, const char* icon, const char* name, const char* detail, BadgeColor color,
                   Field AchStats::*field, double limit)
{
    // The field pointer and the limit are captured by value and so outlive this call. The current
    // figure is not capped: 250 plays against a limit of 100 give 250 of 100.
    return AchBadge{QString::fromUtf8(id), QString::fromUtf8(icon), badgeText(name), badgeText(detail), color,
                    [field, limit](const AchStats& s) { return double(s.*field) >= limit; },
                    [field, limit](const AchStats& s) { return AchProgress{double(s.*field), limit}; }};
}

AchBadge custom(const char* id, const char* icon, const char* name, const char* detail, BadgeColor color,
                BadgeCheck check, Progress progress)
{
    return AchBadge{QString::fromUtf8(id), QString::fromUtf8(icon), badgeText(name), badgeText(detail), color, std::move(check),
                    std::move(progress)};
}

// 0 of 100 at the ratio `limit` or worse, 100 of 100 at a ratio of 0.
AchProgress ratioProgress(double ratio, double limit)
{
    // A ratio of 0.025 against a limit of 0.05 gives 1 − 0.5, so 50 of 100; max keeps a ratio
    // above the limit from going negative.
    return AchProgress{std::max(0.0, 1.0 - ratio / limit) * 100.0, 100.0};
}

QList<AchBadge> makeTable()
{
    using C = BadgeColor;
    using S = AchStats;
    // The badges come out of all() in this order. Since threshold is a template, fields of
    // different numeric types can go through the same function.
    return {
        threshold("centurion", "play.fill", "Centurión", "Reprodujiste más de 100 canciones.", C::Blue,
                  &S::totalPlays, 100),
        threshold("plays_1000", "play.circle.fill", "Millar", "Más de 1.000 reproducciones en total.", C::Indigo,
                  &S::totalPlays, 1000),
        threshold("one_week_listen", "calendar.badge.clock", "Una semana",
                  "Escuchaste el equivalente a 1 semana de música.", C::Teal, &S::totalListenHours, 168),
        threshold("one_month_listen", "calendar.circle.fill", "Un mes",
                  "Escuchaste el equivalente a 1 mes de música.", C::Cyan, &S::totalListenHours, 720),
        threshold("collector", "music.note.list", "Coleccionista", "Tenés más de 500 canciones en la biblioteca.",
                  C::Teal, &S::trackCount, 500),
        threshold("collector_1000", "opticaldisc.fill", "Gran colección", "Más de 1.000 canciones en la biblioteca.",
                  C::Purple, &S::trackCount, 1000),
        threshold("whole_albums", "square.stack.fill", "Álbumes completos",
                  "Escuchaste 10 álbumes completos de principio a fin.", C::Purple, &S::completedAlbums, 10),
        threshold("critic", "star.fill", "Crítico de música", "Valoraste más de 20 canciones.", C::Yellow,
                  &S::ratedCount, 20),
        threshold("critic_100", "star.circle.fill", "Crítico implacable", "Valoraste más de 100 canciones.",
                  C::Orange, &S::ratedCount, 100),
        threshold("great_skipper", "forward.end.fill", "Gran salteador",
                  "Salteaste más de 500 canciones. La vida es corta.", C::Orange, &S::totalSkips, 500),
        custom("never_look_back", "arrow.right.circle.fill", "Nunca mirar atrás",
               "Casi nunca retrocedés. Siempre para adelante.", C::Green,
               [](const S& s) { return s.totalNexts >= S::kForwardMovesFloor && s.backRatio < 0.05; },
               [](const S& s) {
                   // Progress has two stages: forward moves are counted up to the floor, and only
                   // then is the back ratio shown. The second stage has its own scale, so a ratio
                   // of 0.05 or more starts it at 0 of 100.
                   if (s.totalNexts < S::kForwardMovesFloor)
                       return AchProgress{double(s.totalNexts), 50};
                   return ratioProgress(s.backRatio, 0.05);
               }),
        threshold("polyglot", "person.3.fill", "Ecléctico", "Tenés más de 50 artistas distintos en tu biblioteca.",
                  C::Pink, &S::uniqueArtists, 50),
        threshold("digger", "square.grid.2x2.fill", "Discómano", "Tenés más de 100 álbumes distintos.", C::Red,
                  &S::uniqueAlbums, 100),
        custom("library_x10", "infinity", "Biblioteca infinita",
               "Escuchaste cada canción de tu biblioteca al menos 10 veces.", C::Mint,
               [](const S& s) { return s.everyTrackPlayed10; },
               [](const S& s) {
                   // An empty library has no average to show, so it reads 0 of 1.
                   if (s.trackCount < 1)
                       return AchProgress{0, 1};
                   return AchProgress{s.averageCappedPlays, 10};
               }),
        threshold("night_owl", "moon.stars.fill", "Noctámbulo",
                  "Escuchaste música 50 veces entre la medianoche y las 5 AM.", C::Indigo, &S::nightOwlPlays, 50),
        threshold("early_bird", "sunrise.fill", "Madrugador", "Escuchaste música 50 veces entre las 5 y las 8 AM.",
                  C::Orange, &S::earlyBirdPlays, 50),
        threshold("streak_30", "flame.fill", "Racha de 30 días", "Escuchaste música 30 días seguidos.", C::Red,
                  &S::longestStreak, 30),
        threshold("genre_explorer", "safari.fill", "Explorador de géneros",
                  "Escuchaste canciones de 10 géneros distintos.", C::Mint, &S::uniqueGenresPlayed, 10),
        custom("die_hard_fan", "heart.fill", "Fan incondicional",
               "Un solo artista representa más del 20% de tus reproducciones.", C::Pink,
               [](const S& s) { return s.totalPlays >= 20 && s.topArtistShare >= 0.2; },
               [](const S& s) {
                   // With few plays one artist easily dominates, so up to 19 plays the progress
                   // counts plays towards 20 instead of the share.
                   if (s.totalPlays < 20)
                       return AchProgress{double(s.totalPlays), 20};
                   // The share becomes a percentage and is capped: 0.15 gives 15 of 20, and 0.35
                   // gives 20 of 20.
                   return AchProgress{std::min(s.topArtistShare, 0.2) * 100.0, 20};
               }),
        custom("no_skips", "checkmark.seal.fill", "Sin saltos", "Casi nunca salteás canciones.", C::Green,
               [](const S& s) { return s.totalPlays >= 51 && s.skipRatio < 0.05; },
               [](const S& s) {
                   // Plays are counted first; from the floor on, the skip ratio takes over.
                   if (s.totalPlays < S::kPlaysFloor)
                       return AchProgress{double(s.totalPlays), 50};
                   return ratioProgress(s.skipRatio, 0.05);
               }),
        threshold("perfectionist", "star.circle.fill", "Perfeccionista", "Calificaste 50 canciones con 5 estrellas.",
                  C::Yellow, &S::fiveStarCount, 50),
        threshold("plays_10000", "flame.circle.fill", "Leyenda", "Más de 10.000 reproducciones en total.", C::Red,
                  &S::totalPlays, 10000),
        threshold("one_year_listen", "hourglass", "Un año", "Escuchaste el equivalente a 1 año de música.", C::Brown,
                  &S::totalListenHours, 8760),
        threshold("collector_5000", "building.columns.fill", "Biblioteca legendaria",
                  "Más de 5.000 canciones en la biblioteca.", C::Indigo, &S::trackCount, 5000),
        threshold("critic_500", "star.leadinghalf.filled", "Leyenda de la crítica", "Valoraste más de 500 canciones.",
                  C::Pink, &S::ratedCount, 500),
    };
}

// Truncation toward zero; a non-finite or out-of-range value gives 0.
qint64 truncated(double value)
{
    // The bound lies just under 2^63, about 9.22e18; casting NaN, infinity or a double beyond the
    // range to qint64 would be undefined.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return 0;
    return qint64(value);
}

}  // namespace

const QList<AchBadge>& AchBadge::all()
{
    // Built on the first call and kept for the rest of the program, so the texts stay in the
    // language active at that moment; translators have to be installed earlier.
    static const QList<AchBadge> table = makeTable();
    return table;
}

QString achProgressText(double current, double total)
{
    // Hour badges are recognised by their totals alone: 365, 7 and 30 days of 24 hours. An hour
    // badge with another limit must be added here, and a count badge with one of these totals
    // would also show an h.
    if (total == 8760.0 || total == 168.0 || total == 720.0)
        return QString::asprintf("%.0fh/%.0fh", current, total);
    // Counts are cut, not rounded, so 7.5 of 10 shows as 7/10 and 99.9 of 100 does not show as
    // complete.
    return QString::number(truncated(current)) + QLatin1Char('/') + QString::number(truncated(total));
}

}  // namespace sondrel
