#pragma once

// The now-playing pane at the right of the main window: artwork, title and artist, rating stars
// with the add-to-playlist and info buttons, the scrub bar and time labels, the transport and
// secondary rows and the two corner buttons, in the standard or XL style. It follows the player,
// its progress, the sleep timer and the settings; every button calls the player, the library or the
// sleep timer, which publish the change back. Its look comes from NowPlayingPresenter and its frames
// from NowPlayingLayout.

#include "library/Track.h"
#include "shell/NowPlayingLayout.h"
#include "shell/widgets/ThemedView.h"

#include <QPointer>

#include <array>
#include <optional>

class QLabel;
class QTimer;

namespace sondrel {

class ArtworkView;
class CircleButton;
class HoldLabel;
class ProgressBarControl;
class QueuePopover;
class SymbolButton;
class XLBackdropView;
enum class RepeatMode;

class NowPlayingPane : public ThemedView {
    Q_OBJECT
public:
    static constexpr int kNoticeMs = 1600;
    static constexpr int kErrorNoticeMs = 4000;

    explicit NowPlayingPane(QWidget* parent = nullptr);
    ~NowPlayingPane() override;

    void applyFonts();
    void applyStyle();
    void showTrack(const std::optional<Track>& track);
    void updatePlayState(bool playing);
    void updateShuffleState(bool on);
    void updateRepeatState(RepeatMode mode);
    void updateSleepState(bool active);
    void updateProgress(double currentTime, double duration);
    void setProgressBelow(bool below);

    // Actions of the buttons.
    void starClicked(int star);
    void showPlaylistMenu();
    void showInfo();
    void showQueue();
    void showSleepMenu();
    void toggleStyle();
    void titleHeld();
    void artistHeld();

    const std::optional<Track>& currentTrack() const { return m_currentTrack; }
    bool progressIsBelow() const { return m_progressIsBelow; }
    QueuePopover* popover() const;
    // The short notice over the pane ("Agregado a Siguientes"); empty when none shows.
    QString noticeText() const;
    NowPlayingLayout currentLayout() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void subscribe();
    void relayout();
    void showArtwork(const QImage& image);
    void showPlaceholderArtwork();
    void showRating(int rating);
    void showNotice(const QString& text, int milliseconds);
    void updateQueuedNotice();

    std::optional<Track> m_currentTrack;
    bool m_progressIsBelow = false;
    QPointer<QueuePopover> m_popover;

    XLBackdropView* m_backdrop = nullptr;
    ArtworkView* m_artwork = nullptr;
    HoldLabel* m_title = nullptr;
    HoldLabel* m_artist = nullptr;
    std::array<SymbolButton*, 5> m_stars{};
    SymbolButton* m_playlistButton = nullptr;
    SymbolButton* m_infoButton = nullptr;
    ProgressBarControl* m_progress = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_remaining = nullptr;
    SymbolButton* m_previous = nullptr;
    CircleButton* m_playPause = nullptr;
    SymbolButton* m_next = nullptr;
    SymbolButton* m_shuffle = nullptr;
    SymbolButton* m_repeat = nullptr;
    SymbolButton* m_queue = nullptr;
    SymbolButton* m_sleep = nullptr;
    SymbolButton* m_style = nullptr;
    SymbolButton* m_mini = nullptr;
    QLabel* m_notice = nullptr;
    QTimer* m_noticeTimer = nullptr;
    bool m_showSecondaryRow = true;
    bool m_showTimeLabels = true;
};

}  // namespace sondrel
