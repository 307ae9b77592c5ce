#pragma once

// A preference pane: describes its rows to a fresh form at every rebuild. The pane's own actions
// and every change of a setting that decides which rows exist rebuild it; it does not observe the
// settings store otherwise.

#include "prefs/PrefForm.h"

#include <QObject>
#include <QString>

#include <memory>

namespace sondrel {

class PrefPaneViewController : public QObject {
    Q_OBJECT
public:
    explicit PrefPaneViewController(QObject* parent = nullptr);

    virtual QString title() const = 0;
    virtual QString symbolName() const = 0;
    virtual double preferredHeight() const { return 520; }

    // The rows of the last rebuild (none before the first). Shared, so that a view can keep the
    // rows it shows alive while a row's own callback rebuilds the pane.
    std::shared_ptr<const PrefForm> form() const { return m_form; }
    const QList<PrefRow>& rows() const { return m_form->rows(); }

    // Throws the rows away and describes them again.
    void rebuild();

Q_SIGNALS:
    void rebuilt();

protected:
    virtual void build(PrefForm& form) = 0;
    // A callback that rebuilds this pane while it exists.
    std::function<void()> rebuilder();

private:
    std::shared_ptr<const PrefForm> m_form;
};

}  // namespace sondrel
