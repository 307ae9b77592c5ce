#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace sondrel {

// Names posted through the notification centre.
namespace Notifications {
inline const QString themeDidChange = QStringLiteral("themeDidChange");
inline const QString titleCaseStyleChanged = QStringLiteral("titleCaseStyleChanged");
inline const QString transitionModeChanged = QStringLiteral("transitionModeChanged");
}

// Process-wide notifications, delivered synchronously on the posting (main) thread.
// An observer is tied to a context object and disconnects when the context is destroyed.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& shared();

    void post(const QString& name, const QVariant& object = {});
    QMetaObject::Connection observe(const QString& name, QObject* context,
                                    std::function<void(const QVariant& object)> handler);

Q_SIGNALS:
    void posted(const QString& name, const QVariant& object);
};

}  // namespace sondrel
