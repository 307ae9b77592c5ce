#pragma once

// "Apariencia": how the library and the playlists look, the typography and the main window's
// transparency.

#include "prefs/PrefPaneViewController.h"

namespace sondrel {

class LookPrefsViewController : public PrefPaneViewController {
    Q_OBJECT
public:
    using PrefPaneViewController::PrefPaneViewController;

    QString title() const override;
    QString symbolName() const override { return QStringLiteral("textformat"); }
    double preferredHeight() const override { return 680; }

protected:
    void build(PrefForm& form) override;
};

}  // namespace sondrel
