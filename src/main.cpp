/*
 * Sets up the application, settles which process is the session's primary one, ties requests from
 * later launches to the delegate and only then enters the event loop.
 */
#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "platform/widgets/QtDialogs.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    sondrel::AppDelegate::configureApplication();

    // One instance per session: a later launch hands its files over and leaves.
    sondrel::SingleInstance instance(QDBusConnection::sessionBus());
    const QStringList files =
        sondrel::SingleInstance::localFileArguments(QApplication::arguments().mid(1), QDir::currentPath());
    // A launch that is not primary but whose hand-over fails goes on as a full instance, so its
    // files still reach openFiles() below.
    if (!instance.becomePrimary() && instance.handOver(files))
        return 0;

    sondrel::QtDialogs::installShared();
    sondrel::AppDelegate delegate;
    QObject::connect(&instance, &sondrel::SingleInstance::openRequested, &delegate, &sondrel::AppDelegate::openFiles);
    QObject::connect(&instance, &sondrel::SingleInstance::showRequested, &delegate,
                     &sondrel::AppDelegate::showMainWindow);
    delegate.applicationDidFinishLaunching();
    if (!files.isEmpty())
        delegate.openFiles(files);
    return app.exec();
}
