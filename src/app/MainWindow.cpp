#include "app/MainWindow.h"

namespace sondrel {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Sondrel"));
    resize(1100, 720);
}

}  // namespace sondrel
