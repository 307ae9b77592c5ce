#pragma once

// The mini player's window for the whole process: a frameless tool window around MiniPlayerView,
// shown and hidden without activating the application, remembered as open or closed
// ("mac.miniPlayerOpen"), floating above other windows while "mac.miniPlayerFloats" says so, resized
// with its top-left corner fixed when the style changes, and its frame kept under
// "Sondrel.MiniPlayer".

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

namespace sondrel {

class Debouncer;
class MiniPlayerView;

class MiniPlayerWindowController : public QObject {
    Q_OBJECT
public:
    static inline const QString openKey = QStringLiteral("mac.miniPlayerOpen");
    static inline const QString autosaveKey = QStringLiteral("Sondrel.MiniPlayer");

    // The one controller, made (with its hidden window) on first use.
    static MiniPlayerWindowController& shared();
    static bool exists();
    static void resetForTesting();
    ~MiniPlayerWindowController() override;

    MiniPlayerView* window() const;
    bool isVisible() const;
    bool floats() const;  // the window's current level

    void toggle();
    // At launch: shows the window when it was open at the last quit (and writes the key again).
    void restoreOpenState();
    void hide();
    void applyFloating();
    // The window takes the size, keeping its top-left corner.
    void resizePanel(QSize size);
    // Writes the window's frame under the autosave name now.
    void saveFrame();

    // Where a window of `size` first opens, with no frame stored: beside the main window's frame (right,
    // else left, bottom edges aligned), else centred on `freeArea` (a part of the main window that holds no
    // control: the now-playing artwork) when it has room, else in the main window's lower right corner;
    // within `available` (the screen's free area). Without a main window, the lower right corner of `available`.
    static QPoint firstPosition(const QRect& mainFrame, const QSize& size, const QRect& available,
                                const QRect& freeArea = QRect());

private:
    MiniPlayerWindowController();
    void showWithoutActivating();
    void installShortcuts();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<MiniPlayerView> m_view;
    const QObject* m_viewObject = nullptr;  // the view, for identity only (never used to reach it)
    Debouncer* m_saveFrame = nullptr;
    bool m_restoring = false;
    bool m_quitting = false;  // the application is closing its windows to quit
    bool m_placed = false;  // a stored frame was restored, or the window has been placed once
};

}  // namespace sondrel
