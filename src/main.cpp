#include "app/MainWindow.h"
#include "library/LibraryManager.h"
#include "playback/HeadphoneWatcher.h"
#include "playback/PlayerManager.h"
#include "platform/Mpris.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sondrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sondrel"));
    QApplication::setDesktopFileName(QStringLiteral("sondrel"));
    sondrel::MainWindow window;
    // The desktop's "raise" (MPRIS) shows the main window.
    QObject::connect(&sondrel::Mpris::shared(), &sondrel::Mpris::raiseRequested, &window, [&window]() {
        window.show();
        window.raise();
        window.activateWindow();
    });
    sondrel::HeadphoneWatcher::shared().start();
    // The last session comes back paused, once the windows exist.
    if (auto& player = sondrel::PlayerManager::shared(); !player.currentTrack())
        player.restoreSession(sondrel::LibraryManager::shared().tracks());
    window.show();
    return app.exec();
}
