/*
 * Sends each post through one signal that reaches all observers; the filter by name sits in each
 * connection, so a post costs one string comparison per observer.
 */
#include "platform/NotificationCenter.h"

namespace sondrel {

NotificationCenter& NotificationCenter::shared()
{
    // Never deleted, so it can still be used while static objects are destroyed at exit.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::post(const QString& name, const QVariant& object) { Q_EMIT posted(name, object); }

QMetaObject::Connection NotificationCenter::observe(const QString& name, QObject* context,
                                                    std::function<void(const QVariant&)> handler)
{
    return connect(this, &NotificationCenter::posted, context,
                   [name, handler = std::move(handler)](const QString& posted, const QVariant& object) {
                       if (posted == name)
                           handler(object);
                   },
                   Qt::DirectConnection);
}

}  // namespace sondrel
