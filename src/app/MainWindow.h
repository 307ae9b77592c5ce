#pragma once

#include <QMainWindow>

#include <functional>

namespace sondrel {

// The main window itself. Closing it only hides it; the controller keeps it for the whole run.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    std::function<void()> onResized;
    std::function<void()> onMoved;
    std::function<void()> onHidden;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

}  // namespace sondrel
