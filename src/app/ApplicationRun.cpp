#include "app/ApplicationRun.h"

#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "platform/AppPaths.h"
#include "platform/DataFolderLock.h"
#include "library/LibraryManager.h"
#include "platform/Log.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "platform/WorkerPools.h"
#include "platform/widgets/QtDialogs.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QTimer>

namespace sondrel {

int runApplication()
{
    QApplication& app = *qApp;
    // SIGTERM (the session's logout) and SIGINT quit as "Salir de Sondrel" does, through the same path.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, [] { QCoreApplication::quit(); });
    AppDelegate::configureApplication();

    // One instance per session: a later launch hands its files over and leaves.
    SingleInstance instance(QDBusConnection::sessionBus());
    const QStringList files = SingleInstance::localFileArguments(QApplication::arguments().mid(1), QDir::currentPath());
    if (!instance.becomePrimary() && instance.handOver(files))
        return 0;

    // The library is one process's at a time: a copy that holds it and did not take the hand-over (on
    // another bus, or not answering) keeps it, and this one does not start.
    DataFolderLock lock(appSupportFolder());
    switch (lock.tryLock()) {
    case DataFolderLock::Result::acquired:
        break;
    case DataFolderLock::Result::heldElsewhere: {
        const QString holder = lock.holderProcessId() > 0
                                   ? QStringLiteral(" (proceso %1)").arg(lock.holderProcessId())
                                   : QString();
        Log::error(QStringLiteral("Sondrel ya está abierto con la biblioteca de %1%2 y no respondió; "
                                  "esta copia se cierra sin abrirla.")
                       .arg(Log::escapeControl(QDir::toNativeSeparators(appSupportFolder())), holder));
        return 1;
    }
    case DataFolderLock::Result::failed:
        Log::warning(QStringLiteral("No se pudo reservar la biblioteca (%1): %2")
                         .arg(Log::escapeControl(lock.path()), lock.errorString()));
        break;
    }
    // The copy that held the name when this one started has gone since.
    if (!instance.isPrimary())
        instance.becomePrimary();

    QtDialogs::installShared();
    int code = 0;
    {
        AppDelegate delegate;
        delegate.acceptSecondLaunches(instance);
        delegate.applicationDidFinishLaunching();
        // Asked from the event loop, like the files of a later launch, so the launch is not held up by the question.
        if (!files.isEmpty())
            QTimer::singleShot(0, &delegate, [&delegate, files] { delegate.openFiles(files); });
        code = app.exec();
        // Jobs under way finish before the process leaves (a stuck one is not waited for long).
        WorkerPools::waitForAll(5000);
    }
    // Writes asked for while the windows went land before the library's lock and the session's name are let go
    // (a copy started then reads them) and before the statics they use are destroyed: the library's first, which
    // may change settings, then the settings'.
    LibraryManager::waitForPendingSaves();
    UserDefaults::standard().waitForWrites();
    return code;
}

}  // namespace sondrel
