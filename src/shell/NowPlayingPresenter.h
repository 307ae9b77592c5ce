#pragma once

// What the now-playing pane shows, computed from the player's published values and the settings
// store without any widget: texts, symbols, tints, enabled and hidden controls, the scrub bar's look
// and the time labels. The pane copies these into its widgets; a null store gives the fallbacks.

#include "library/RepeatMode.h"
#include "settings/Options.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace sondrel {

class ThemeManager;
struct Track;

// A button's look: symbol, size, weight, tint and tooltip.
struct ButtonFace {
    QString symbol;
    double size = 20;
    bool bold = false;  // bold weight for the play button, regular otherwise
    QColor tint;
    QString tooltip;
};

// The pane's colours for the current settings.
struct NowPlayingPalette {
    bool themeColors = false;  // a store, not XL, and nowPlayingUsesTheme on
    bool xl = false;           // a store and the XL style
    QColor title;              // title label
    QColor secondary;          // artist and time labels
    QColor controls;           // stars, playlist, info, previous, next
    QColor playFill;           // the play button's disc
    QColor playSymbol;         // the play button's symbol
    QColor inactive;           // shuffle, repeat, queue and sleep when off, dimmed as far as on needs to stand apart
    QColor on;                 // shuffle, repeat and sleep when on: the accent, twice as far from the background as off
    QColor accent;
    QColor background;         // what the pane paints behind its controls
    QColor corner;             // mini and style buttons
    QColor text;               // the placeholder's text colour
};

struct NowPlayingScrubLook {
    QColor trackColor = QColor::fromRgbF(1, 1, 1, 0.25f);
    QColor fillColor = Qt::white;
    double thickness = 2;
    ProgressLineStyle lineStyle = ProgressLineStyle::gradient;
    ProgressIndicatorShape shape = ProgressIndicatorShape::circle;
    bool thumbShadow = true;
    bool thumbBorder = false;
    bool showMilestone = true;
    MilestoneDotShape milestoneShape = MilestoneDotShape::dot;
    QColor milestoneColor = QColor::fromRgbF(1, 1, 1, 0.6f);
};

// Everything the style pass sets (nothing at all without a store: `applies` is false).
struct NowPlayingStyleState {
    bool applies = false;
    bool backdropVisible = false;
    double artworkOpacity = 1;
    bool progressBelow = false;
    bool rootUsesTheme = false;  // background role; black otherwise
    ButtonFace styleButton;
    // Visibility, one flag per control of the "Elementos de Now Playing" settings.
    bool showStars = true, showPlaylist = true, showInfo = true, showBack = true, showNext = true;
    bool showSecondaryRow = true, showShuffle = true, showRepeat = true, showQueue = true, showSleep = true;
    bool showTimeLabels = true;
    NowPlayingScrubLook scrub;
};

struct NowPlayingTrackState {
    QString title;
    QString artist;
    bool ratingEnabled = false;  // stars, playlist and info buttons
    int rating = 0;
    std::array<QString, 5> starSymbols;
};

struct NowPlayingProgressState {
    bool enabled = false;
    double value = 0;
    std::optional<double> milestone;  // absent: left where it was
    QString elapsed;
    QString remaining;
};

namespace NowPlayingPresenter {

inline const QString emptyTitle = QStringLiteral("Sin reproducción");
inline const QString queuedNotice = QStringLiteral("Agregado a Siguientes");

NowPlayingPalette palette(const ThemeManager* store);
NowPlayingStyleState style(const ThemeManager* store);
NowPlayingTrackState track(const std::optional<Track>& track, const ThemeManager* store);
QFont titleFont(const ThemeManager* store);
QFont artistFont(const ThemeManager* store);

ButtonFace playButton(bool playing);
ButtonFace shuffleButton(bool on, const NowPlayingPalette& palette);
ButtonFace repeatButton(RepeatMode mode, const NowPlayingPalette& palette);
ButtonFace sleepButton(bool active, const NowPlayingPalette& palette);

// The played marker: min(max(duration × threshold, 5 s) / duration, 0.95).
double milestone(double duration, double threshold);
NowPlayingProgressState progress(double currentTime, double duration, const ThemeManager* store);
QString remainingTimeText(double currentTime, double duration, const ThemeManager* store);
// The rating a click on star `star` gives: none when the track already has exactly that rating.
std::optional<qint64> ratingAfterClick(const std::optional<qint64>& rating, int star);

}  // namespace NowPlayingPresenter
}  // namespace sondrel
