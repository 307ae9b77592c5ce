#pragma once

// One Sondrel per user session. The first instance owns the bus name "io.sondrel.Sondrel"; a later
// launch hands its local-file arguments and a request to show the main window to it and exits. (That a
// copy on another bus never shares the library is the data-folder lock's part, in the process entry.)

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

namespace sondrel {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("io.sondrel.Sondrel");
    static inline const QString objectPath = QStringLiteral("/io/sondrel/Sondrel");
    static inline const QString interfaceName = QStringLiteral("io.sondrel.Sondrel");

    explicit SingleInstance(QDBusConnection bus, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the name for this process. False when another instance holds it (or there is no bus).
    bool becomePrimary();
    bool isPrimary() const { return m_primary; }
    // Hands the paths and a show request to the instance that holds the name. True when it answered.
    bool handOver(const QStringList& paths, int timeoutMs = 5000);

    // The command-line arguments that name local files or folders, as absolute paths in the given order:
    // plain paths (relative to `workingFolder`) and file URLs of existing entries. Options, other URL
    // schemes and missing paths are left out.
    static QStringList localFileArguments(const QStringList& arguments, const QString& workingFolder);
    // What the running instance accepts from a peer: absolute paths of existing local entries.
    static QStringList acceptedPaths(const QStringList& paths);

    // Called by the bus adaptor. Answers at once; the requests follow from the event loop.
    void handleActivate(const QStringList& paths);

Q_SIGNALS:
    // In this order, after the peer has had its answer.
    void showRequested();
    void openRequested(const QStringList& paths);  // never empty

private:
    QDBusConnection m_bus;
    bool m_primary = false;
};

}  // namespace sondrel
