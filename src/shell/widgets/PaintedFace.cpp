#include "shell/widgets/PaintedFace.h"

#include "settings/ThemeColors.h"

#include <QImage>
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

QColor readableOnButton(const QColor& color, const QPalette& palette, double ratio)
{
    const FaceRange face = paintedButtonFace(palette);
    // Towards white on a dark face the lightest part is the hardest to read on, towards black the darkest.
    const bool dark = relativeLuminance(face.darkest) < 0.18;
    return readableOn(color, dark ? face.lightest : face.darkest, ratio);
}

}  // namespace sondrel
