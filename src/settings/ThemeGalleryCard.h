#pragma once

// The theme gallery's card: a miniature of the application (song list with player bar, playlist
// icons, now-playing screen) painted in one theme's colours with the current appearance options.

#include "settings/AppTheme.h"
#include "settings/Options.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace sondrel {

class ThemeManager;

struct ThemeGalleryOptions {
    bool playerUsesTheme = false;
    bool nowPlayingUsesTheme = false;
    bool nowPlayingArtworkColors = false;
    bool alternatingRows = true;
    bool largeCovers = false;
    bool useThemeColorForPlaylists = false;
    PlaylistPaletteMode playlistPaletteMode = PlaylistPaletteMode::single;
    MiniPlayerDividerColorMode playlistColorMode = MiniPlayerDividerColorMode::accent;
    MiniPlayerDividerColorMode miniPlayerDividerColorMode = MiniPlayerDividerColorMode::accent;

    bool operator==(const ThemeGalleryOptions&) const = default;

    // A snapshot of the nine settings the card previews.
    static ThemeGalleryOptions current(const ThemeManager& store);
};

struct ThemeGalleryCard {
    AppTheme theme;
    bool isSelected = false;
    ThemeGalleryOptions options;

    // Equal when everything the card draws is equal (the variants and the player accent are not drawn).
    bool operator==(const ThemeGalleryCard& other) const;

    // The theme's accent, or the default accent when it has none.
    QColor accent() const;
    // Colour of the selection border or the plain border, and its width.
    QColor borderColor() const;
    double borderWidth() const { return isSelected ? 3.0 : 1.0; }

    // The largest 2.3 : 1 rectangle that fits `available`, centred horizontally, at its top.
    static QRectF previewRect(const QRectF& available);
    static constexpr double kAspectRatio = 2.3;
    static constexpr double kCornerRadius = 12;
    static constexpr double kSpacing = 6;

    // Paints the miniature into `canvas` (the preview area, unclipped).
    void drawPreview(QPainter& painter, const QRectF& canvas) const;
    // The colour of preview playlist icon k (0 ... 8).
    QColor previewPlaylistColor(int k) const;
};

}  // namespace sondrel
