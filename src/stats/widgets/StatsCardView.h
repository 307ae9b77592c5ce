#pragma once

#include <QWidget>

namespace sondrel {

// The rounded card behind every section of the statistics page, in the theme's surface colour.
class StatsCardView : public QWidget {
    Q_OBJECT
public:
    explicit StatsCardView(QWidget* parent = nullptr);
    static constexpr double kRadius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace sondrel
