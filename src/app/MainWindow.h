#pragma once

#include <QMainWindow>

namespace sondrel {

// The main window. Empty until the shell fills it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace sondrel
