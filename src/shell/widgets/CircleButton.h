#pragma once

// A push button drawn on a filled disc (the play/pause button): the disc spans the smaller side of
// the bounds, centred, and the button's icon or title is drawn on top. Owners call update() or
// updateGeometry() after changing the fields.

#include <QColor>
#include <QPushButton>

namespace sondrel {

class CircleButton : public QPushButton {
    Q_OBJECT
public:
    explicit CircleButton(QWidget* parent = nullptr);

    QColor fillColor = Qt::white;
    double diameter = 0;  // preferred size; 0: the button's own

    // The disc for bounds of this size.
    static QRectF discRect(const QSizeF& bounds);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace sondrel
