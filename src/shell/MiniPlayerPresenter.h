#pragma once

// What the mini player shows for each of its three styles, without widgets: content sizes and the
// frames of its controls, colours, texts, the play button's face and the context menu.

#include "platform/MenuSpec.h"
#include "settings/Options.h"
#include "shell/NowPlayingPresenter.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace sondrel {

class ThemeManager;
struct Track;

struct MiniPlayerColors {
    QColor background;
    QColor foreground;  // title, transport buttons
    QColor secondary;   // artist, close button
    QColor accent;      // the progress line's played part
    QColor trackColor;  // the progress line's track
};

struct MiniPlayerFrames {
    QRect close, artwork, title, artist, previous, play, next, progress;
    double artworkRadius = 0;
    Qt::Alignment textAlignment = Qt::AlignLeft | Qt::AlignVCenter;  // of the title and the artist
    bool showsClose = false, showsArtwork = false, showsArtist = false, showsTransport = false, showsProgress = false;
};

namespace MiniPlayerPresenter {

inline const QString chooseStyleCommand = QStringLiteral("miniStyleChosen");  // value: the style's raw text
inline const QString closeCommand = QStringLiteral("closeMiniPlayer");
inline const QString showMainWindowCommand = QStringLiteral("showMainWindow");

// The store's style; expanded without a store.
MiniPlayerStyle chosenStyle(const ThemeManager* store);
// 372 × 156, 340 × 58 or 260 × 30.
QSize contentSize(MiniPlayerStyle style);
MiniPlayerFrames frames(MiniPlayerStyle style, int titleHeight, int artistHeight);

MiniPlayerColors colors(const ThemeManager* store);
QFont titleFont(MiniPlayerStyle style, const ThemeManager* store);
QFont artistFont(const ThemeManager* store);
// 4 in the expanded style, 3 in the others.
double progressThickness(MiniPlayerStyle style);

// The title line: the display title (with " — " and the artist in the nano style when there is one),
// "Sin reproducción" without a track.
QString titleText(const std::optional<Track>& track, MiniPlayerStyle style, const ThemeManager* store);
// "pause.fill" / "play.fill" at 13 px in the nano style and 20 px in the others.
ButtonFace playButton(bool playing, MiniPlayerStyle style);

// "Estilo" (three styles, the current one checked), "Mantener encima de las demás ventanas", a
// separator, "Mostrar ventana principal" and "Cerrar miniplayer".
QList<MenuSpec> contextMenu(const ThemeManager* store);
// Stores the item's style when its value names one; false (nothing changed) otherwise.
bool chooseStyle(const MenuSpec& item, ThemeManager* store);

}  // namespace MiniPlayerPresenter
}  // namespace sondrel
