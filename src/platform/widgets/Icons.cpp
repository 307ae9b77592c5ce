/*
 * Draws tinted symbols from SVG resources and shares the results through a cache. symbol()
 * resolves the name to a path, looks for an image under path, pixel side and tint, and renders one
 * on a miss; icon() and the apply() functions all draw through it. A mutex guards the cache but is
 * not held while rendering, so a slow drawing doesn't block other threads.
 */
#include "platform/widgets/Icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QCache>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// Kept outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace sondrel {

namespace {

constexpr double kMaxSide = 4096;

struct ImageCache {
    QMutex mutex;
    QCache<QString, QImage> images{4 * 1024 * 1024};  // cost: pixels
};

ImageCache& cache()
{
    // The initializer runs once even when threads race here, and registers the resources before
    // any rendering. The cache is never deleted, so it stays usable during exit.
    static ImageCache* c = [] {
        initIconResources();
        return new ImageCache();
    }();
    return *c;
}

QImage render(const QString& path, int side, const QColor& tint)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // SourceIn keeps the drawing's coverage and replaces its colours with the tint, so antialiased
    // edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    return image;
}

}  // namespace

QImage Icons::symbol(const QString& name, double pointSize, SymbolWeight weight, const QColor& tint,
                     qreal devicePixelRatio)
{
    const auto entry = symbols::lookup(name);
    if (!entry || !std::isfinite(pointSize) || pointSize <= 0)
        return {};
    const qreal ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Capped before the conversion to int, then rounded up: 12.3 at ratio 2 is 24.6, giving 25
    // pixels.
    const int side = int(std::ceil(std::min(pointSize * ratio, kMaxSide)));
    const QString path = symbols::resourcePath(*entry, symbols::styleFor(*entry, weight));
    // The ratio is left out of the key: size 32 at ratio 1 and size 16 at ratio 2 share one image,
    // and each caller sets the ratio on its own copy.
    const QString key = path + QLatin1Char('|') + QString::number(side) + QLatin1Char('|')
                        + QString::number(tint.rgba64(), 16);
    ImageCache& c = cache();
    {
        QMutexLocker lock(&c.mutex);
        if (const QImage* hit = c.images.object(key)) {
            // Copied under the lock, since another thread's insert may evict the cached object.
            QImage image = *hit;
            image.setDevicePixelRatio(ratio);
            return image;
        }
    }
    QImage image = render(path, side, tint);
    if (image.isNull())
        return {};
    {
        QMutexLocker lock(&c.mutex);
        // The cache owns the new image. A side above 2048 costs more than the whole limit, so such
        // an image is not kept and is drawn again each time.
        c.images.insert(key, new QImage(image), side * side);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

QIcon Icons::icon(const QString& name, double pointSize, SymbolWeight weight, const QColor& tint)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        const QImage image = symbol(name, pointSize, weight, tint, ratio);
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void Icons::apply(QAbstractButton* button, const QString& name, double pointSize, SymbolWeight weight,
                  const QColor& tint)
{
    button->setProperty("symbol", name);
    button->setIcon(icon(name, pointSize, weight, tint));
    const int side = int(std::ceil(pointSize));
    button->setIconSize(QSize(side, side));
}

void Icons::apply(QAction* action, const QString& name, double pointSize, SymbolWeight weight, const QColor& tint)
{
    action->setProperty("symbol", name);
    action->setIcon(icon(name, pointSize, weight, tint));
}

void Icons::apply(QLabel* label, const QString& name, double pointSize, SymbolWeight weight, const QColor& tint)
{
    label->setProperty("symbol", name);
    // Drawn for the label's present ratio; a later change of ratio needs another call.
    const QImage image = symbol(name, pointSize, weight, tint, label->devicePixelRatioF());
    label->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

}  // namespace sondrel
