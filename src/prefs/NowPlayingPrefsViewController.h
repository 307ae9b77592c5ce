#pragma once

// "Now Playing": the styles of the now-playing pane and the mini player, the pane's buttons and the
// look of the scrub bar.

#include "prefs/PrefPaneViewController.h"

namespace sondrel {

class NowPlayingPrefsViewController : public PrefPaneViewController {
    Q_OBJECT
public:
    using PrefPaneViewController::PrefPaneViewController;

    QString title() const override;
    QString symbolName() const override { return QStringLiteral("music.note"); }
    double preferredHeight() const override { return 760; }

protected:
    void build(PrefForm& form) override;
};

}  // namespace sondrel
