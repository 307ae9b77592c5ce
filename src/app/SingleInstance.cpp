/*
 * Uses the session bus name as the lock that decides which process is the running instance, and
 * the object exported under it as the channel for later launches. A launch tries becomePrimary();
 * if that fails, handOver() sends its paths to the holder, whose adaptor passes them to
 * handleActivate(). That method filters the paths and emits its signals later, from the event
 * loop.
 */
#include "app/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace sondrel {

namespace {

// The object exported on the bus: one method, Activate(paths).
class SingleInstanceAdaptor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.sondrel.Sondrel")
public:
    // The owner is also the QObject parent, so the adaptor is deleted with it and the plain
    // pointer stays valid.
    explicit SingleInstanceAdaptor(SingleInstance* owner) : QObject(owner), m_owner(owner) {}

public Q_SLOTS:
    void Activate(const QStringList& paths) { m_owner->handleActivate(paths); }

private:
    SingleInstance* m_owner;
};

}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

SingleInstance::~SingleInstance()
{
    // Only the holder of the name gives it up, and the object goes first, so the name does not
    // outlast what it leads to.
    if (m_primary) {
        m_bus.unregisterObject(objectPath);
        m_bus.unregisterService(serviceName);
    }
}

bool SingleInstance::becomePrimary()
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    // Without queueing, a taken name is refused at once instead of being granted later when the
    // holder exits, and without replacement no later launch can take it over.
    const auto reply = m_bus.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return false;
    // The slot is exported under the interface named in the adaptor's class info, which has to
    // stay equal to interfaceName for handOver() to reach it.
    m_bus.registerObject(objectPath, new SingleInstanceAdaptor(this), QDBusConnection::ExportAllSlots);
    m_primary = true;
    return true;
}

bool SingleInstance::handOver(const QStringList& paths, int timeoutMs)
{
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Activate"));
    call << paths;
    // Blocks this thread for at most timeoutMs. An error reply, such as for a missing service or a
    // time-out, counts as not handed over.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QStringList SingleInstance::localFileArguments(const QStringList& arguments, const QString& workingFolder)
{
    QStringList paths;
    const QDir base(workingFolder);
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        QString path;
        // A leading slash settles it as a path even if "://" occurs further on. With the working
        // folder /home/u, "a/../b.mp3" ends up as /home/u/b.mp3, while an http URL is skipped.
        if (argument.startsWith(QLatin1Char('/')) || !argument.contains(QLatin1String("://"))) {
            path = base.absoluteFilePath(argument);
        } else {
            const QUrl url(argument);
            if (!url.isLocalFile())
                continue;
            path = url.toLocalFile();
        }
        const QFileInfo info(path);
        if (info.exists())
            paths << QDir::cleanPath(info.absoluteFilePath());
    }
    return paths;
}

QStringList SingleInstance::acceptedPaths(const QStringList& paths)
{
    QStringList accepted;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A relative path would be resolved against this process's working folder, not the peer's,
        // so it is refused. Existing entries that are neither file nor folder, such as pipes, are
        // refused too.
        if (info.isAbsolute() && info.exists() && (info.isFile() || info.isDir()))
            accepted << QDir::cleanPath(path);
    }
    return accepted;
}

void SingleInstance::handleActivate(const QStringList& paths)
{
    // The peer gets its answer now: what the request starts (the window, then an import that asks its
    // questions in dialogs) runs from the event loop afterwards.
    const QStringList accepted = acceptedPaths(paths);
    QPointer<SingleInstance> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, accepted]() {
            if (!self)
                return;
            Q_EMIT self->showRequested();
            // A receiver of showRequested may have deleted this object, so the pointer is tested
            // again before the second signal.
            if (self && !accepted.isEmpty())
                Q_EMIT self->openRequested(accepted);
        },
        Qt::QueuedConnection);
}

}  // namespace sondrel

#include "SingleInstance.moc"
