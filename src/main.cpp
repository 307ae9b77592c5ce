#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sondrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sondrel"));
    QApplication::setDesktopFileName(QStringLiteral("sondrel"));
    sondrel::MainWindow window;
    window.show();
    return app.exec();
}
