/*
 * Computes what the mini player shows as plain values: geometry, colours, fonts, texts and menu
 * entries. The style picks the branch in most functions, and the theme store, which may be null,
 * supplies theme values or gives way to fixed defaults. The context menu and chooseStyle form a
 * loop: the menu writes each style's raw text into its item, and chooseStyle turns that text back
 * into a style and stores it.
 */
#include "shell/MiniPlayerPresenter.h"

#include "library/Track.h"
#include "settings/AppTheme.h"
#include "settings/Fonts.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "shell/SettingsMenus.h"
#include "shell/ViewHelpers.h"

#include <QCoreApplication>

namespace sondrel::MiniPlayerPresenter {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("MiniPlayerPresenter", text); }

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// True also guarantees a non-null store, which colors relies on when it dereferences the pointer.
bool usesTheme(const ThemeManager* store) { return store && store->playerUsesTheme(); }

constexpr int kSmallButton = 24;  // previous and next (16-px symbols)
constexpr int kPlayButton = 28;   // play/pause (20-px symbol)
constexpr int kNanoPlayButton = 20;
constexpr int kCloseButton = 16;
}  // namespace

MiniPlayerStyle chosenStyle(const ThemeManager* store)
{
    return store ? store->miniPlayerStyle() : MiniPlayerStyle::expanded;
}

QSize contentSize(MiniPlayerStyle style)
{
    switch (style) {
    case MiniPlayerStyle::compact: return {340, 58};
    case MiniPlayerStyle::nano: return {260, 30};
    // Leaves the switch for the final return, which so also covers a value outside the enum.
    case MiniPlayerStyle::expanded: break;
    }
    return {372, 156};
}

// Places the controls in the pixel coordinates of contentSize. QRect::right() and bottom() name
// the last pixel inside, one short of the edge, hence the "+ 1" wherever a frame starts from
// another's end. Frames a style doesn't use stay empty and their flags false.
MiniPlayerFrames frames(MiniPlayerStyle style, int titleHeight, int artistHeight)
{
    MiniPlayerFrames f;
    const QSize size = contentSize(style);
    // previous, play, next side by side with `spacing`, their centres on one line.
    const auto placeTransport = [&f](int x, int centreY, int spacing) {
        // x moves on by each button's width plus the gap, so the order of these steps is the order
        // on screen. Subtracting half of each height lines up buttons of different sizes on
        // centreY.
        f.previous = QRect(x, centreY - kSmallButton / 2, kSmallButton, kSmallButton);
        x += kSmallButton + spacing;
        f.play = QRect(x, centreY - kPlayButton / 2, kPlayButton, kPlayButton);
        x += kPlayButton + spacing;
        f.next = QRect(x, centreY - kSmallButton / 2, kSmallButton, kSmallButton);
    };
    switch (style) {
    case MiniPlayerStyle::expanded: {
        f.showsClose = f.showsArtwork = f.showsArtist = f.showsTransport = f.showsProgress = true;
        f.artworkRadius = 12;
        f.textAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
        f.close = QRect(10, 8, kCloseButton, kCloseButton);
        f.artwork = QRect(14, 30, 112, 112);
        // The artwork ends at 14 + 112 = 126, so the text column starts at 140 and is 372 - 14 -
        // 140 = 218 wide.
        const int guideX = f.artwork.right() + 1 + 14;
        const int guideW = size.width() - 14 - guideX;
        f.title = QRect(guideX, f.artwork.top() + 2, guideW, titleHeight);
        f.artist = QRect(guideX, f.title.bottom() + 1 + 2, guideW, artistHeight);
        // The frame is 22 high and ends 4 below the artwork: the artwork's edge is at 142, so it
        // spans 124 to 146. It also reaches 2 beyond the text column on either side.
        f.progress = QRect(guideX - 2, f.artwork.bottom() + 1 + 4 - 22, guideW + 4, 22);
        const int spacing = 26;
        const int stackWidth = 2 * kSmallButton + kPlayButton + 2 * spacing;
        // The buttons take 48 + 28 + 52 = 128, so they start at 140 + (218 - 128) / 2 = 185. Their
        // centre line is 124 - 2 - 14 = 108, which leaves 2 between the play button and the
        // progress frame.
        placeTransport(guideX + (guideW - stackWidth) / 2, f.progress.top() - 2 - kPlayButton / 2, spacing);
        break;
    }
    case MiniPlayerStyle::compact: {
        f.showsArtwork = f.showsArtist = f.showsTransport = f.showsProgress = true;
        f.artworkRadius = 6;
        // Three above the middle: 58 / 2 - 3 = 26, the common centre line of artwork, text and
        // buttons, with the progress frame along the bottom edge.
        const int centreY = size.height() / 2 - 3;
        f.artwork = QRect(12, centreY - 18, 36, 36);
        const int spacing = 14;
        const int stackWidth = 2 * kSmallButton + kPlayButton + 2 * spacing;
        // Laid out from the right edge: the stack is 48 + 28 + 28 = 104 wide and starts at 340 -
        // 14 - 104 = 222.
        const int stackX = size.width() - 14 - stackWidth;
        placeTransport(stackX, centreY, spacing);
        const int textX = f.artwork.right() + 1 + 10;
        // The text gets what lies between artwork and buttons, 222 - 10 - 58 = 154; the lower
        // bound of 0 prevents a negative width should the sizes change.
        const int textW = std::max(stackX - 10 - textX, 0);
        // Title and artist are centred as one block: heights of 18 and 15 give 26 - 16 = 10 for
        // the top.
        const int textTop = centreY - (titleHeight + artistHeight) / 2;
        f.title = QRect(textX, textTop, textW, titleHeight);
        f.artist = QRect(textX, textTop + titleHeight, textW, artistHeight);
        f.progress = QRect(1, size.height() - 1 - 14, size.width() - 2, 14);
        break;
    }
    case MiniPlayerStyle::nano: {
        // One row: the button spans 10 to 30, the title starts at 38 and is 260 - 12 - 38 = 210
        // wide. showsTransport stays false even though play has a frame here.
        f.play = QRect(10, (size.height() - kNanoPlayButton) / 2, kNanoPlayButton, kNanoPlayButton);
        const int textX = f.play.right() + 1 + 8;
        f.title = QRect(textX, (size.height() - titleHeight) / 2, size.width() - 12 - textX, titleHeight);
        break;
    }
    }
    return f;
}

MiniPlayerColors colors(const ThemeManager* store)
{
    MiniPlayerColors c;
    if (usesTheme(store)) {
        const AppTheme theme = store->currentTheme();
        c.background = playerBackgroundColor(store);
        c.foreground = playerTextColor(store);
        c.secondary = playerSecondaryTextColor(*store);
        // The theme's own player accent comes first; the store's accent fills in when the theme
        // has none.
        c.accent = hexColor(theme.playerAccentHex.value_or(store->accentHex()));
        // withAlpha replaces the alpha rather than multiplying it, so any transparency of the
        // secondary colour is lost here.
        c.trackColor = withAlpha(playerSecondaryTextColor(*store), 0.22);
    } else {
        // Without a store, or when the player doesn't follow the theme, the colours are fixed
        // white on black.
        c.background = QColor(Qt::black);
        c.foreground = QColor(Qt::white);
        c.secondary = withAlpha(QColor(Qt::white), 0.65);
        c.accent = QColor(Qt::white);
        c.trackColor = withAlpha(QColor(Qt::white), 0.22);
    }
    return c;
}

QFont titleFont(MiniPlayerStyle style, const ThemeManager* store)
{
    const double size = style == MiniPlayerStyle::nano ? 12 : 14;
    return store ? store->font(true, size) : themeFont(true, FontChoice::avenirNext, size);
}

QFont artistFont(const ThemeManager* store)
{
    return store ? store->font(false, 12) : themeFont(false, FontChoice::avenirNext, 12);
}

double progressThickness(MiniPlayerStyle style) { return style == MiniPlayerStyle::expanded ? 4 : 3; }

QString titleText(const std::optional<Track>& track, MiniPlayerStyle style, const ThemeManager* store)
{
    if (!track)
        return tr("Sin reproducción");
    QString text = displayTitle(*track, store);
    // The nano style has no frame for the artist, so the name joins the title line; an empty
    // artist adds no dangling dash.
    if (style == MiniPlayerStyle::nano && !track->artist.isEmpty())
        text += QStringLiteral(" — ") + track->artist;
    return text;
}

ButtonFace playButton(bool playing, MiniPlayerStyle style)
{
    const double size = style == MiniPlayerStyle::nano ? 13 : 20;
    return playing ? ButtonFace{QStringLiteral("pause.fill"), size, false, QColor(), tr("Pausar")}
                   : ButtonFace{QStringLiteral("play.fill"), size, false, QColor(), tr("Reproducir")};
}

QList<MenuSpec> contextMenu(const ThemeManager* store)
{
    const MiniPlayerStyle current = chosenStyle(store);
    QList<MenuSpec> styles;
    // The raw text stored as the item's value is what chooseStyle parses, so rawValue and
    // optionFromRaw must stay inverse to each other.
    for (MiniPlayerStyle style : allCases<MiniPlayerStyle>())
        styles << MenuSpec::item(title(style), chooseStyleCommand, rawValue(style)).withChecked(style == current);
    MenuSpec floats = MenuSpec::item(tr("Mantener encima de las demás ventanas"),
                                     SettingsMenus::toggleMiniPlayerFloatsCommand)
                          .withChecked(SettingsMenus::miniPlayerFloats());
    return {MenuSpec::submenu(tr("Estilo"), styles), floats, MenuSpec::separator(),
            MenuSpec::item(tr("Mostrar ventana principal"), showMainWindowCommand),
            MenuSpec::item(tr("Cerrar miniplayer"), closeCommand)};
}

bool chooseStyle(const MenuSpec& item, ThemeManager* store)
{
    // Items with another command are turned down unchanged, so a caller can pass any chosen item
    // and use the result to tell whether it was a style.
    if (item.command != chooseStyleCommand)
        return false;
    const std::optional<MiniPlayerStyle> style = optionFromRaw<MiniPlayerStyle>(item.value.toString());
    if (!style)
        return false;
    // Without a store a valid style still counts as handled: nothing is saved, and the result is
    // true.
    if (store)
        store->setMiniPlayerStyle(*style);
    return true;
}

}  // namespace sondrel::MiniPlayerPresenter
