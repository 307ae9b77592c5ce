#pragma once

// The scrub bar of the now-playing pane and the mini player: a rounded track, the played part, an
// optional milestone marker and a thumb. A click or drag anywhere reports the fraction through
// onScrub; the release reports it once more and then through onCommit. Owners copy the scrub-bar
// settings into its fields and call update() after changing them.

#include "settings/Options.h"
#include "shell/ScrubGeometry.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace sondrel {

class ProgressBarControl : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBarControl(QWidget* parent = nullptr);

    double value = 0;  // fraction of the track; drawn clamped to 0…1
    bool isEnabled = true;
    QColor trackColor = QColor::fromRgbF(1, 1, 1, 0.25f);
    QColor fillColor = Qt::white;
    double thickness = 2;
    ProgressLineStyle lineStyle = ProgressLineStyle::gradient;
    ProgressIndicatorShape shape = ProgressIndicatorShape::circle;
    bool showMilestone = true;
    double milestone = 0.5;
    MilestoneDotShape milestoneShape = MilestoneDotShape::dot;
    QColor milestoneColor = QColor::fromRgbF(1, 1, 1, 0.6f);
    bool thumbShadow = true;
    bool thumbBorder = false;
    std::function<void(double)> onScrub;
    std::function<void(double)> onCommit;

    bool isDragging() const { return m_dragging; }
    ScrubGeometry geometryNow() const;
    int accessibilityValue() const { return ScrubGeometry::accessibilityValue(value); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void takePosition(double x);

    bool m_dragging = false;
};

}  // namespace sondrel
