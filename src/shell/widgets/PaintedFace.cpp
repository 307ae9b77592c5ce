#include "shell/widgets/PaintedFace.h"

#include "settings/ThemeColors.h"

#include <QFontMetrics>
#include <QHash>
#include <QStringList>
#include <QImage>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace sondrel {

FaceRange paintedButtonFace(const QPalette& palette)
{
    QPushButton button;
    button.setAttribute(Qt::WA_DontShowOnScreen);
    button.setPalette(palette);
    button.resize(96, 32);
    button.ensurePolished();
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette.color(QPalette::Window));
    button.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // The middle of the face: the frame and its rounded corners lie within a few pixels of the edge.
    FaceRange range{palette.color(QPalette::Button), palette.color(QPalette::Button)};
    double lightest = -1, darkest = 2;
    for (int y = 6; y < image.height() - 6; ++y)
        for (int x = 8; x < image.width() - 8; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double luminance = relativeLuminance(pixel);
            if (luminance > lightest)
                lightest = luminance, range.lightest = pixel;
            if (luminance < darkest)
                darkest = luminance, range.darkest = pixel;
        }
    return range;
}

QColor readableOnButton(const QColor& color, const QPalette& palette, double ratio, const QFont& font)
{
    const FaceRange face = paintedButtonFace(palette);
    // Towards white on a dark face the lightest part is the hardest to read on, towards black the darkest.
    const bool dark = relativeLuminance(face.darkest) < 0.18;
    return readableAsDrawn(color, dark ? face.lightest : face.darkest, font, ratio);
}

double drawnTextContrast(const QColor& color, const QColor& background, const QFont& font)
{
    // Words of round and straight strokes, capitals, an accent and figures, each read on its own: a word reads by
    // its strongest pixel, and the text by its weakest word.
    static const QStringList words{QStringLiteral("Versión"), QStringLiteral("0.1.0"), QStringLiteral("de"),
                                   QStringLiteral("milonga"), QStringLiteral("Río"), QStringLiteral("canciones"),
                                   QStringLiteral("2026"), QStringLiteral("se"), QStringLiteral("a")};
    const QFontMetrics metrics(font);
    const QColor back = composited(background, Qt::black);
    double weakest = 21;
    for (const QString& word : words) {
        QImage image(metrics.horizontalAdvance(word) + 4, metrics.height() + 4, QImage::Format_RGB32);
        image.fill(back);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(2, 2 + metrics.ascent(), word);
        painter.end();
        double strongest = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                strongest = std::max(strongest, contrastRatio(image.pixelColor(x, y), back));
        weakest = std::min(weakest, strongest);
    }
    return weakest;
}

QColor readableAsDrawn(const QColor& color, const QColor& background, const QFont& font, double ratio)
{
    static QHash<QString, QColor> cache;
    const QString key = QStringLiteral("%1 %2 %3 %4")
                            .arg(QString::number(color.rgba(), 16), QString::number(background.rgba(), 16), font.key(),
                                 QString::number(ratio));
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    const QColor under = composited(background, Qt::black);
    const QColor start = readableOn(color, under, ratio);
    QColor found = start;
    if (drawnTextContrast(start, under, font) < ratio + 0.05)
        found = leastMixReaching(start, under, 12, [&](const QColor& mix) {
            return drawnTextContrast(mix, under, font) >= ratio + 0.05;
        });
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, found);
    return found;
}

}  // namespace sondrel
