#pragma once

// The XL style's full-pane artwork: the image fills the view (cropped, never distorted) under a
// vertical gradient from clear at the top to black at 0.88 near the bottom. Never takes a click.

#include <QImage>
#include <QWidget>

namespace sondrel {

class XLBackdropView : public QWidget {
    Q_OBJECT
public:
    explicit XLBackdropView(QWidget* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

}  // namespace sondrel
