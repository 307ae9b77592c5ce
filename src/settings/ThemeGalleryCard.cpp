/*
 * Paints a miniature of a theme for its gallery card: a track list with a player bar, a grid of
 * playlists and a now-playing view, with bars and circles standing for texts and buttons.
 * drawPreview hands the card to a PreviewPainter, which fills the canvas and then draws the three
 * panels from left to right. Colours come from the card's theme and options, and most sizes are
 * shares of the panel, mixed with fixed gaps and bar heights. The accent is shared by the border,
 * the panels and the playlist colours.
 */
#include "settings/ThemeGalleryCard.h"

#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace sondrel {

namespace {

using ColorPair = std::pair<QColor, QColor>;

// The artwork gradients and, when playlist icons do not follow the theme, their colours.
const std::array<ColorPair, 6>& previewArtworkPairs()
{
    // Built on the first call and kept, so the references handed out stay valid. Indexes run from
    // 0 to 5; callers wrap theirs with % 6.
    static const std::array<ColorPair, 6> pairs{{
        {QColor::fromRgbF(0.85f, 0.26f, 0.30f), QColor::fromRgbF(0.95f, 0.55f, 0.20f)},
        {QColor::fromRgbF(0.13f, 0.30f, 0.55f), QColor::fromRgbF(0.30f, 0.65f, 0.78f)},
        {QColor::fromRgbF(0.55f, 0.20f, 0.55f), QColor::fromRgbF(0.90f, 0.45f, 0.65f)},
        {QColor::fromRgbF(0.15f, 0.45f, 0.35f), QColor::fromRgbF(0.60f, 0.80f, 0.40f)},
        {QColor::fromRgbF(0.90f, 0.75f, 0.25f), QColor::fromRgbF(0.80f, 0.35f, 0.20f)},
        {QColor::fromRgbF(0.10f, 0.10f, 0.12f), QColor::fromRgbF(0.45f, 0.45f, 0.50f)},
    }};
    return pairs;
}

const QString kDefaultAccent = QStringLiteral("#4F46E5");

// Replaces the alpha instead of multiplying it, so a colour that was already translucent loses its
// former opacity.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

QColor grey(double white) { return QColor::fromRgbF(float(white), float(white), float(white)); }

// A radius of half the height gives a bar fully round ends, as with the 3-high bars and their
// radius of 1.5.
void fillRounded(QPainter& p, const QRectF& r, double radius, const QBrush& brush)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, brush);
}

// The gradient runs between the corners of `r` in painter coordinates, so the brush fits only a
// shape filled at that same rectangle. `pair` must not be negative.
QBrush gradientBrush(const QRectF& r, int pair)
{
    const ColorPair& colors = previewArtworkPairs()[std::size_t(pair % 6)];
    QLinearGradient gradient(r.topLeft(), r.bottomRight());
    gradient.setColorAt(0, colors.first);
    gradient.setColorAt(1, colors.second);
    return gradient;
}

void fillCircle(QPainter& p, const QRectF& r, const QColor& color)
{
    QPainterPath path;
    path.addEllipse(r);
    p.fillPath(path, color);
}

// Lives for one drawing. It holds references to the card and the painter, so neither may go away
// before it. The panel methods change the painter's clip and leave it to draw to restore.
class PreviewPainter {
public:
    PreviewPainter(const ThemeGalleryCard& card, QPainter& p)
        : m_card(card), m_theme(card.theme), m_options(card.options), m_p(p), m_accent(card.accent())
    {
    }

    void draw(const QRectF& canvas)
    {
        m_p.save();
        m_p.setRenderHint(QPainter::Antialiasing);
        m_p.fillRect(canvas, hex(m_theme.backgroundHex));
        // A veil of 16 % white or black sets the canvas apart from the panels, which are filled
        // with the same theme background.
        m_p.fillRect(canvas, m_theme.isDark() ? withOpacity(Qt::white, 0.16) : withOpacity(Qt::black, 0.16));
        const double W = canvas.width();
        const double H = canvas.height();
        // The 32 is two outer margins and two gaps of 8 each. A canvas 320 wide gives panels of 96
        // at 8, 112 and 216, the last ending 8 short of the edge.
        const double c = (W - 32) / 3;
        for (int k = 0; k < 3; ++k) {
            const QRectF panel(canvas.x() + 8 + k * (c + 8), canvas.y() + 8, c, H - 16);
            QPainterPath outline;
            outline.addRoundedRect(panel, 7, 7);
            m_p.fillPath(outline, hex(m_theme.backgroundHex));
            m_p.strokePath(outline, QPen(withOpacity(hex(m_theme.secondaryTextHex), 0.28), 0.6));
            // Two of the panels narrow the clip to their own outline. Without this pair of save
            // and restore the next panel would be cut by it and vanish.
            m_p.save();
            if (k == 0)
                drawLibraryPanel(panel);
            else if (k == 1)
                drawPlaylistsPanel(panel);
            else
                drawNowPlayingPanel(panel);
            m_p.restore();
        }
        m_p.restore();
    }

private:
    static QColor hex(const QString& text) { return colorFromHex(text); }

    // Draws a title bar and an accent dot centred in the top 13 % of the panel, and returns that
    // height so that the caller can place its content below.
    double drawPanelHeader(const QRectF& r)
    {
        const double hh = 0.13 * r.height();
        fillRounded(m_p, QRectF(r.x() + 6, r.y() + hh / 2 - 1.5, 0.3 * r.width(), 3), 1.5, hex(m_theme.primaryTextHex));
        fillCircle(m_p, QRectF(r.right() - 12, r.y() + hh / 2 - 2.5, 5, 5), m_accent);
        return hh;
    }

    void drawLibraryPanel(const QRectF& r)
    {
        const double hh = drawPanelHeader(r);
        const double b = 0.17 * r.height();
        const int n = m_options.largeCovers ? 3 : 4;
        const double t = r.y() + hh + 3;
        // Rows share what the header, the bar and two gaps of 3 leave. For a height of 200 that is
        // 200 - 26 - 34 - 6 = 134, so four rows of 33.5 or three larger ones of about 44.7.
        const double rowHeight = (r.height() - hh - b - 6) / n;
        const double a = rowHeight - 4;
        for (int i = 0; i < n; ++i) {
            const double ry = t + i * rowHeight;
            // Drawn before the cover and the text bars of the row, which would otherwise lie under
            // the tint.
            if (m_options.alternatingRows && i % 2 == 1)
                m_p.fillRect(QRectF(r.x(), ry, r.width(), rowHeight), withOpacity(hex(m_theme.primaryTextHex), 0.07));
            const QRectF art(r.x() + 5, ry + 2, a, a);
            fillRounded(m_p, art, 2, gradientBrush(art, i));
            fillRounded(m_p, QRectF(r.x() + a + 10, ry + 0.28 * rowHeight, 0.42 * r.width(), 2.6), 1.3,
                        i == 0 ? m_accent : hex(m_theme.primaryTextHex));
            fillRounded(m_p, QRectF(r.x() + a + 10, ry + 0.58 * rowHeight, 0.28 * r.width(), 2), 1,
                        hex(m_theme.secondaryTextHex));
        }

        QColor background, text, detail;
        // Background and text fall back separately: a theme may set one without the other. Only a
        // player text of its own yields a detail colour derived from it, at 72 % opacity;
        // otherwise the two theme text colours serve.
        if (m_options.playerUsesTheme) {
            background = hex(m_theme.playerBackgroundHex.value_or(m_theme.backgroundHex));
            if (m_theme.playerTextHex) {
                text = hex(*m_theme.playerTextHex);
                detail = withOpacity(text, 0.72);
            } else {
                text = hex(m_theme.primaryTextHex);
                detail = hex(m_theme.secondaryTextHex);
            }
        } else {
            background = Qt::black;
            text = Qt::white;
            detail = grey(0.55);
        }
        // Needs the bar's text colour, so it comes after the choice above.
        const QColor divider = ThemeManager::colorForMode(m_options.miniPlayerDividerColorMode, m_accent, text);

        QPainterPath clip;
        clip.addRoundedRect(r, 7, 7);
        // Rounds the bar's lower corners to the panel's shape. Intersecting keeps a clip the
        // caller may have set on the painter.
        m_p.setClipPath(clip, Qt::IntersectClip);
        const QRectF bar(r.x(), r.bottom() - b, r.width(), b);
        m_p.fillRect(bar, background);
        // Lies on the top edge of the bar, so it has to follow the bar's fill.
        m_p.fillRect(QRectF(r.x(), r.bottom() - b, r.width(), 1), divider);
        const QRectF barArt(r.x() + 5, r.bottom() - b + 3, b - 6, b - 6);
        fillRounded(m_p, barArt, 2, gradientBrush(barArt, 0));
        const double barMidY = bar.center().y();
        fillRounded(m_p, QRectF(r.x() + b + 5, barMidY - 3, 0.3 * r.width(), 2.6), 1.3, text);
        fillRounded(m_p, QRectF(r.x() + b + 5, barMidY + 1.5, 0.2 * r.width(), 2), 1, detail);
        fillCircle(m_p, QRectF(r.right() - 13, barMidY - 4, 8, 8), text);
    }

    void drawPlaylistsPanel(const QRectF& r)
    {
        const double hh = drawPanelHeader(r);
        const double t = r.y() + hh + 7;
        const double cw = (r.width() - 10) / 3;
        const double ch = (r.height() - hh - 12) / 3;
        // The smaller of the two limits keeps the icon square and leaves 9 below it in the cell,
        // enough for the label, which ends 4.5 under the icon.
        const double s = std::min(cw - 6, ch - 9);
        for (int j = 0; j < 3; ++j) {
            for (int m = 0; m < 3; ++m) {
                // Counts row by row from 0 to 8, and picks the colour of the icon.
                const int k = 3 * j + m;
                const double ix = r.x() + 5 + m * cw + (cw - s) / 2;
                const double iy = t + j * ch;
                fillRounded(m_p, QRectF(ix, iy, s, s), 0.22 * s, m_card.previewPlaylistColor(k));
                fillRounded(m_p, QRectF(ix + 0.1 * s, iy + s + 2.5, 0.8 * s, 2), 1, hex(m_theme.secondaryTextHex));
            }
        }
    }

    void drawNowPlayingPanel(const QRectF& r)
    {
        QColor background, text, detail, accent;
        // Artwork colours win over the theme, and the theme over plain black and white. No picture
        // is read here: fixed blues stand for the artwork's colours, close to the blue cover drawn
        // below.
        if (m_options.nowPlayingArtworkColors) {
            background = colorFromHsb(0.58, 0.6, 0.3);
            text = Qt::white;
            detail = grey(0.8);
            accent = colorFromHsb(0.58, 0.38, 1.0);
        } else if (m_options.nowPlayingUsesTheme) {
            background = hex(m_theme.backgroundHex);
            text = hex(m_theme.primaryTextHex);
            detail = hex(m_theme.secondaryTextHex);
            accent = m_accent;
        } else {
            background = Qt::black;
            text = Qt::white;
            detail = grey(0.7);
            accent = Qt::white;
        }
        QPainterPath clip;
        clip.addRoundedRect(r, 7, 7);
        // Set before the fill, whose square corners would otherwise stick out of the rounded
        // panel.
        m_p.setClipPath(clip, Qt::IntersectClip);
        m_p.fillRect(r, background);

        const double w = r.width();
        const double h = r.height();
        const double midX = r.center().x();
        // Limited by both sides so that the cover leaves room for the controls: a panel of 100 by
        // 200 gives min(92, 62) = 62.
        const double a = std::min(0.46 * h, 0.62 * w);
        const QRectF art(midX - a / 2, r.y() + 0.08 * h, a, a);
        fillRounded(m_p, art, 4, gradientBrush(art, 1));
        const double ty = r.y() + 0.08 * h + a + 0.07 * h;
        fillRounded(m_p, QRectF(midX - 0.22 * w, ty, 0.44 * w, 3), 1.5, text);
        fillRounded(m_p, QRectF(midX - 0.15 * w, ty + 7, 0.3 * w, 2.2), 1.1, detail);
        fillRounded(m_p, QRectF(r.x() + 8, ty + 17, w - 16, 2.4), 1.2, withOpacity(detail, 0.4));
        // Covers the first 42 % of the track drawn just before; in the reverse order the
        // translucent track would tint it.
        fillRounded(m_p, QRectF(r.x() + 8, ty + 17, 0.42 * (w - 16), 2.4), 1.2, accent);

        const double cy = r.bottom() - 0.13 * h;
        const QPen ring(detail, 0.9);
        for (double dx : {-0.28 * w, 0.28 * w}) {
            QPainterPath circle;
            circle.addEllipse(QRectF(midX + dx - 4, cy - 4, 8, 8));
            m_p.strokePath(circle, ring);
        }
        fillCircle(m_p, QRectF(midX - 7, cy - 7, 14, 14), accent);
    }

    const ThemeGalleryCard& m_card;
    const AppTheme& m_theme;
    const ThemeGalleryOptions& m_options;
    QPainter& m_p;
    // Worked out once from the hexadecimal text, since the panels use it repeatedly.
    QColor m_accent;
};

}  // namespace

ThemeGalleryOptions ThemeGalleryOptions::current(const ThemeManager& s)
{
    // Filled by position, so the order must follow the struct's fields. Most values are plain
    // flags, and two swapped ones would still compile.
    return ThemeGalleryOptions{s.playerUsesTheme(),         s.nowPlayingUsesTheme(), s.nowPlayingArtworkColors(),
                               s.alternatingRows(),         s.largeCovers(),         s.useThemeColorForPlaylists(),
                               s.playlistPaletteMode(),     s.playlistColorMode(),   s.miniPlayerDividerColorMode()};
}

// Compares the theme field by field. A theme field newly used in the preview belongs here too, or
// cards that look different would count as equal.
bool ThemeGalleryCard::operator==(const ThemeGalleryCard& o) const
{
    const AppTheme& a = theme;
    const AppTheme& b = o.theme;
    return isSelected == o.isSelected && options == o.options && a.id == b.id && a.name == b.name
        && a.accentHex == b.accentHex && a.backgroundHex == b.backgroundHex && a.surfaceHex == b.surfaceHex
        && a.primaryTextHex == b.primaryTextHex && a.secondaryTextHex == b.secondaryTextHex
        && a.playerBackgroundHex == b.playerBackgroundHex && a.playerTextHex == b.playerTextHex;
}

// The default serves only a theme without an accent; a text that holds no leading hexadecimal
// digit gives black, as in colorFromHex.
QColor ThemeGalleryCard::accent() const { return colorFromHex(theme.accentHex.value_or(kDefaultAccent)); }

QColor ThemeGalleryCard::borderColor() const
{
    return isSelected ? accent() : withOpacity(colorFromHex(theme.secondaryTextHex), 0.25);
}

QRectF ThemeGalleryCard::previewRect(const QRectF& available)
{
    double w = available.width();
    // Takes the full width first and gives it up only when the height would not fit. Spare width
    // is split between both sides, while spare height stays below the preview.
    double h = w / kAspectRatio;
    if (h > available.height()) {
        h = available.height();
        w = h * kAspectRatio;
    }
    return QRectF(available.x() + (available.width() - w) / 2, available.y(), w, h);
}

void ThemeGalleryCard::drawPreview(QPainter& painter, const QRectF& canvas) const
{
    PreviewPainter(*this, painter).draw(canvas);
}

QColor ThemeGalleryCard::previewPlaylistColor(int k) const
{
    const auto& pairs = previewArtworkPairs();
    if (!options.useThemeColorForPlaylists)
        return pairs[std::size_t(k % 6)].first;
    // The remainder keeps the last place to one digit, so the text remains a valid id. The nine
    // icons of the grid get ids ending in 0 to 8, and thus the same colours at each repaint.
    const QUuid id(QStringLiteral("00000000-0000-0000-0000-00000000000%1").arg(k % 10));
    const QColor primary = colorFromHex(theme.primaryTextHex);
    switch (options.playlistPaletteMode) {
    case PlaylistPaletteMode::single:
        break;
    case PlaylistPaletteMode::secondary:
        return secondaryPlaylistColor(accent(), id);
    case PlaylistPaletteMode::complementary:
        return complementaryPlaylistColor(accent(), id);
    case PlaylistPaletteMode::secondaryPrimary:
        // The dereference below relies on hasPlayerColors() holding only when a player background
        // is set. Without player colours this mode ends like `single`, in the playlist colour
        // mode.
        if (theme.hasPlayerColors())
            return colorFromHex(*theme.playerBackgroundHex);
        break;
    }
    return ThemeManager::colorForMode(options.playlistColorMode, accent(), primary);
}

}  // namespace sondrel
