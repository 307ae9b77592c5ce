#pragma once

// "General": how imported files are stored and whether playback pauses when headphones are
// unplugged. Both settings live in the user-defaults store, outside the settings store.

#include "prefs/PrefPaneViewController.h"

namespace sondrel {

class GeneralPrefsViewController : public PrefPaneViewController {
    Q_OBJECT
public:
    using PrefPaneViewController::PrefPaneViewController;

    static inline const QString pauseOnUnplugKey = QStringLiteral("pauseOnHeadphoneUnplug");

    QString title() const override;
    QString symbolName() const override { return QStringLiteral("gearshape"); }
    double preferredHeight() const override { return 330; }

protected:
    void build(PrefForm& form) override;
};

}  // namespace sondrel
