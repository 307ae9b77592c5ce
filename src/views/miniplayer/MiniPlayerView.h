#pragma once

// The mini player's content, which is also its window: artwork, title, artist, previous / play /
// next, the progress line and the close button in the expanded, compact or nano style. It follows
// the player's track, play state and position, restyles on every theme notification and rebuilds
// its layout when the style changed, telling its owner the new size. A right click opens the
// context menu; dragging the background moves the window.

#include "library/Track.h"
#include "platform/MenuSpec.h"
#include "settings/Options.h"

#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;

namespace sondrel {

class ArtworkView;
class HoldLabel;
class ProgressBarControl;
class SymbolButton;

class MiniPlayerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArtworkPixels = 300;
    static constexpr int kNoticeMs = 1600;

    explicit MiniPlayerView(QWidget* parent = nullptr);

    std::function<void(QSize)> onSizeChange;
    std::function<void()> onClose;
    // A close by the window system.
    std::function<void()> onWindowClosed;

    QSize currentSize() const { return m_currentSize; }
    std::optional<MiniPlayerStyle> builtStyle() const { return m_builtStyle; }
    const std::optional<Track>& currentTrack() const { return m_currentTrack; }

    void rebuild();
    void restyle();
    void showTrack(const std::optional<Track>& track);
    void showPlaying(bool playing);
    void showProgress(double position, double duration);
    void themeChanged();
    QList<MenuSpec> contextMenu() const;
    // Runs a context-menu item.
    void perform(const MenuSpec& item);

    QString titleText() const;
    QString artistText() const;
    QString noticeText() const;
    QColor fillColor() const { return m_fillColor; }
    ProgressBarControl* progressBar() const { return m_progress; }
    SymbolButton* playPauseButton() const { return m_playPause; }
    SymbolButton* closeButton() const { return m_close; }
    ArtworkView* artworkView() const { return m_artwork; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showPlaceholder();
    void updateQueuedNotice();

    QSize m_currentSize{372, 156};
    std::optional<MiniPlayerStyle> m_builtStyle;
    std::optional<Track> m_currentTrack;
    QColor m_fillColor = Qt::black;
    ArtworkView* m_artwork = nullptr;
    HoldLabel* m_title = nullptr;
    HoldLabel* m_artist = nullptr;
    ProgressBarControl* m_progress = nullptr;
    SymbolButton* m_close = nullptr;
    SymbolButton* m_previous = nullptr;
    SymbolButton* m_playPause = nullptr;
    SymbolButton* m_next = nullptr;
    QLabel* m_notice = nullptr;
    QTimer* m_noticeTimer = nullptr;
};

}  // namespace sondrel
