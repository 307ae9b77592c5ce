#pragma once

// "Reproducción": the transition between songs and the crossfade length, volume normalisation, the
// volume limit, the shuffle mode and the point at which a song counts as heard.

#include "prefs/PrefPaneViewController.h"

namespace sondrel {

class PlaybackPrefsViewController : public PrefPaneViewController {
    Q_OBJECT
public:
    using PrefPaneViewController::PrefPaneViewController;

    QString title() const override;
    QString symbolName() const override { return QStringLiteral("play.circle"); }
    double preferredHeight() const override { return 600; }

    // After a transition is chosen: the player is told again, then the pane is rebuilt.
    void transitionChanged();

protected:
    void build(PrefForm& form) override;
};

}  // namespace sondrel
