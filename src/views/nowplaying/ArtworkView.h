#pragma once

// A cover in a rounded rectangle: the image scaled to fit, or a placeholder symbol tinted on a
// faint background of the same colour. Never takes the layout's size from the image.

#include <QColor>
#include <QImage>
#include <QWidget>

namespace sondrel {

class ArtworkView : public QWidget {
    Q_OBJECT
public:
    explicit ArtworkView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    // Shows the symbol at `size` px tinted with `color` at `symbolAlpha`, on `color` at `backgroundAlpha`.
    void setPlaceholder(const QString& symbol, double size, bool light, const QColor& color, double symbolAlpha,
                        double backgroundAlpha);
    bool showsImage() const { return !m_image.isNull(); }
    QImage image() const { return m_image; }
    void setRadius(double radius);
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QImage m_symbol;
    QColor m_background = Qt::transparent;
    double m_symbolSize = 0;
    double m_radius = 0;
    double m_opacity = 1;
};

}  // namespace sondrel
