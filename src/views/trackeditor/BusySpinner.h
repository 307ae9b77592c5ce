#pragma once

#include <QTimer>
#include <QWidget>

namespace sondrel {

// A small indeterminate progress indicator: a turning arc, hidden while stopped.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget* parent = nullptr);
    void start();
    void stop();
    bool isAnimating() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

}  // namespace sondrel
