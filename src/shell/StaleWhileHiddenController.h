#pragma once

// The logic behind a view whose content rebuilds through StaleWhileHidden: the view's loading runs the
// first rebuild and then installs the observers, and while the view is hidden their changes only mark
// the content out of date.

#include "shell/StaleWhileHidden.h"

#include <QObject>

namespace sondrel {

class StaleWhileHiddenController : public QObject {
    Q_OBJECT
public:
    // The view exists: the first rebuild, then the observers.
    void viewDidLoad();
    bool isViewLoaded() const { return m_rebuilds.isLoaded(); }
    // While hidden, changes only mark the content out of date; showing rebuilds it.
    void setShown(bool shown) { m_rebuilds.setShown(shown); }
    bool isStale() const { return m_rebuilds.isStale(); }
    int rebuildCount() const { return m_rebuilds.rebuildCount(); }
    // Rebuilds the content now; starts with beginRebuild() and stops when it says false.
    virtual void reload() = 0;

protected:
    explicit StaleWhileHiddenController(QObject* parent) : QObject(parent) {}

    // Connects the sources whose changes call changed(); runs once, after the first rebuild.
    virtual void installObservers() = 0;
    // The content's sources changed: rebuild now, or on the next show.
    void changed() { m_rebuilds.changed(); }
    // False before the view has loaded (nothing to rebuild yet).
    bool beginRebuild() { return m_rebuilds.beginRebuild(); }

private:
    StaleWhileHidden m_rebuilds{[this] { reload(); }};
};

}  // namespace sondrel
