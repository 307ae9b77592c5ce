/*
 * Builds the now-playing controls and keeps them in step with the player, its progress, the sleep
 * timer and the theme. Transport clicks only call PlayerManager; the change signals wired up in
 * subscribe() then lead to the show and update methods, so a button's look follows the player's
 * state and not the click. applyStyle decides which controls are visible and in which colours, and
 * relayout places them from currentLayout, which reads that visibility back from the widgets. For
 * that reason a change of fonts, visibility or notice text has to be followed by relayout.
 */
#include "views/nowplaying/NowPlayingPane.h"

#include "artwork/ArtworkCache.h"
#include "library/LibraryManager.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Icons.h"
#include "platform/widgets/MenuRealizer.h"
#include "playback/PlayerManager.h"
#include "playback/PlayerProgress.h"
#include "playback/SleepTimer.h"
#include "settings/ThemeManager.h"
#include "shell/NowPlayingMenus.h"
#include "shell/NowPlayingPresenter.h"
#include "shell/ShellNotifications.h"
#include "shell/ShellViews.h"
#include "shell/ViewHelpers.h"
#include "shell/widgets/CircleButton.h"
#include "shell/widgets/ProgressBarControl.h"
#include "views/miniplayer/MiniPlayerWindowController.h"
#include "views/nowplaying/ArtworkView.h"
#include "views/nowplaying/HoldLabel.h"
#include "views/nowplaying/QueuePopover.h"
#include "views/nowplaying/SymbolButton.h"
#include "views/nowplaying/XLBackdropView.h"

#include <QFontDatabase>
#include <QLabel>
#include <QTimer>

namespace sondrel {

namespace {
// Used for both the cache key and the load request. With two different values an image would be
// requested in one size under a key made for another.
constexpr int kArtworkPixels = 1200;

// Red, green and blue go in as 0 to 255 but alpha as a fraction: white at 0.8 gives "color:
// rgba(255, 255, 255, 0.8);".
QString colorStyle(const QColor& color)
{
    return QStringLiteral("color: rgba(%1, %2, %3, %4);")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}
}  // namespace

NowPlayingPane::NowPlayingPane(QWidget* parent) : ThemedView(Role::black, parent)
{
    setMinimumWidth(300);
    // Sibling widgets stack in the order they are created, so the backdrop has to come first to
    // lie behind all the others.
    m_backdrop = new XLBackdropView(this);
    m_backdrop->hide();
    m_artwork = new ArtworkView(this);
    m_artwork->setRadius(22);

    m_title = new HoldLabel(this);
    m_title->setSmallestPixelSize(20);  // "Sin reproducción" whole in the narrowest pane
    m_title->setToolTip(tr("Mantené apretado para ir al álbum"));
    connect(m_title, &HoldLabel::held, this, &NowPlayingPane::titleHeld);
    m_artist = new HoldLabel(this);
    m_artist->setColor(QColor::fromRgbF(1, 1, 1, 0.7f));
    m_artist->setToolTip(tr("Mantené apretado para ir al artista"));
    connect(m_artist, &HoldLabel::held, this, &NowPlayingPane::artistHeld);

    // Makes a symbol button and connects its click to a method of the pane. A null action leaves
    // the click unconnected, for callers that connect a lambda themselves because the handler
    // needs an argument or calls another object.
    const auto button = [this](const ButtonFace& face, SymbolWeight weight, void (NowPlayingPane::*action)()) {
        auto* b = new SymbolButton(this);
        b->setFace(face, weight);
        if (action)
            connect(b, &QAbstractButton::clicked, this, action);
        return b;
    };
    // These colours last only until applyStyle recolours the controls; they stay when it finds
    // that the style does not apply.
    const QColor white(Qt::white);
    const QColor inactive = QColor::fromRgbF(1, 1, 1, 0.55f);
    // Stars count from 1 but the array from 0, so star 3 sits in m_stars[2]. showRating uses the
    // same offset.
    for (int star = 1; star <= 5; ++star) {
        auto* b = button({QStringLiteral("star"), 20, false, white, tr("%1 estrellas").arg(star)},
                         SymbolWeight::regular, nullptr);
        b->setProperty("tag", star);
        connect(b, &QAbstractButton::clicked, this, [this, star] { starClicked(star); });
        m_stars[star - 1] = b;
    }
    m_playlistButton = button({QStringLiteral("text.badge.plus"), 20, false, white, tr("Agregar a lista")},
                              SymbolWeight::regular, &NowPlayingPane::showPlaylistMenu);
    m_infoButton = button({QStringLiteral("info.circle"), 20, false, white, tr("Información")}, SymbolWeight::regular,
                          &NowPlayingPane::showInfo);

    m_progress = new ProgressBarControl(this);
    // Scrubbing only previews the time in the labels: a fraction of 0.25 in a 240 s track shows
    // the time for 60 s. The seek is left to onCommit. The labels are created further down, which
    // works because the members are read when the callback runs, not here.
    m_progress->onScrub = [this](double fraction) {
        const double duration = PlayerProgress::shared().duration();
        const double time = fraction * duration;
        m_elapsed->setText(formatDuration(time));
        m_remaining->setText(NowPlayingPresenter::remainingTimeText(time, duration, ThemeManager::shared()));
    };
    m_progress->onCommit = [](double fraction) { PlayerManager::shared().seek(fraction); };

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    m_elapsed = new QLabel(QStringLiteral("0:00"), this);
    m_remaining = new QLabel(QStringLiteral("-0:00"), this);
    m_remaining->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* label : {m_elapsed, m_remaining}) {
        label->setFont(mono);
        label->setStyleSheet(colorStyle(QColor::fromRgbF(1, 1, 1, 0.8f)));
    }

    m_previous = button({QStringLiteral("backward.fill"), 30, false, white, tr("Anterior")}, SymbolWeight::regular,
                        nullptr);
    connect(m_previous, &QAbstractButton::clicked, this, [] { PlayerManager::shared().previous(); });
    m_playPause = new CircleButton(this);
    m_playPause->diameter = NowPlayingLayout::kPlayDiameter;
    m_playPause->setFocusPolicy(Qt::NoFocus);
    m_playPause->setIconSize(QSize(30, 30));
    connect(m_playPause, &QAbstractButton::clicked, this, [] { PlayerManager::shared().togglePlayPause(); });
    m_next = button({QStringLiteral("forward.fill"), 30, false, white, tr("Siguiente")}, SymbolWeight::regular,
                    nullptr);
    connect(m_next, &QAbstractButton::clicked, this, [] { PlayerManager::shared().next(true); });

    m_shuffle = button({QStringLiteral("shuffle"), 20, false, inactive, tr("Aleatorio")}, SymbolWeight::regular,
                       nullptr);
    connect(m_shuffle, &QAbstractButton::clicked, this, [] { PlayerManager::shared().toggleShuffle(); });
    m_repeat = button({QStringLiteral("repeat"), 20, false, inactive, tr("Repetir")}, SymbolWeight::regular, nullptr);
    connect(m_repeat, &QAbstractButton::clicked, this, [] { PlayerManager::shared().cycleRepeatMode(); });
    m_queue = button({QStringLiteral("list.bullet"), 20, false, inactive, tr("Cola")}, SymbolWeight::regular,
                     &NowPlayingPane::showQueue);
    m_sleep = button({QStringLiteral("moon"), 20, false, inactive, tr("Temporizador")}, SymbolWeight::regular,
                     &NowPlayingPane::showSleepMenu);
    m_mini = button({QStringLiteral("pip.enter"), 14, false, white, tr("Miniplayer")}, SymbolWeight::semibold,
                    nullptr);
    connect(m_mini, &QAbstractButton::clicked, this, [] { MiniPlayerWindowController::shared().toggle(); });
    m_style = button({QStringLiteral("arrow.up.left.and.arrow.down.right"), 14, false, white, tr("Cambiar estilo")},
                     SymbolWeight::semibold, &NowPlayingPane::toggleStyle);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setStyleSheet(QStringLiteral(
        "QLabel#notice { background: rgba(20, 20, 20, 0.88); color: white; border-radius: 12px; padding: 8px 16px; }"));
    m_notice->setWordWrap(true);
    m_notice->hide();
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    // One label serves both the queued notice and error notices, so an error may have replaced the
    // queued one. When the time is up, updateQueuedNotice shows the queued notice again if the
    // player's flag is still set, and keeps renewing it for as long as that lasts.
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice->hide();
        updateQueuedNotice();
    });

    // The children must all exist by now, since applyFonts, applyStyle and relayout use them
    // without null checks. Signals report only later changes, so the present state of the player,
    // the progress and the sleep timer is read once by hand below. applyStyle comes before
    // showTrack because the stars take their tint from it.
    subscribe();
    applyFonts();
    applyStyle();
    PlayerManager& player = PlayerManager::shared();
    showTrack(player.currentTrack());
    updatePlayState(player.isPlaying());
    updateShuffleState(player.isShuffle());
    updateRepeatState(player.repeatMode());
    updateProgress(PlayerProgress::shared().currentTime(), PlayerProgress::shared().duration());
    updateSleepState(SleepTimer::shared().isActive());
    relayout();
}

NowPlayingPane::~NowPlayingPane()
{
    // deleteLater leaves the deletion to the event loop, so a popover that is in the middle of
    // handling an event is not destroyed under its own feet.
    if (m_popover)
        m_popover->deleteLater();
}

void NowPlayingPane::subscribe()
{
    PlayerManager& player = PlayerManager::shared();
    // The pane is the context object of these connections, so they end with it and the lambdas can
    // capture it without a guard. This handler reads the track back from the player when it runs
    // instead of taking it from the signal.
    connect(&player, &PlayerManager::currentTrackChanged, this,
            [this] { showTrack(PlayerManager::shared().currentTrack()); });
    connect(&player, &PlayerManager::isPlayingChanged, this,
            [this] { updatePlayState(PlayerManager::shared().isPlaying()); });
    connect(&player, &PlayerManager::isShuffleChanged, this,
            [this] { updateShuffleState(PlayerManager::shared().isShuffle()); });
    connect(&player, &PlayerManager::repeatModeChanged, this,
            [this] { updateRepeatState(PlayerManager::shared().repeatMode()); });
    connect(&player, &PlayerManager::showQueuedToastChanged, this, &NowPlayingPane::updateQueuedNotice);
    // The signal also comes when the error is cleared. There is no message then and nothing is
    // done here; a notice already on screen goes when its timer runs out.
    connect(&player, &PlayerManager::unavailableTrackErrorChanged, this, [this] {
        if (const auto& message = PlayerManager::shared().unavailableTrackError())
            showNotice(*message, kErrorNoticeMs);
    });
    connect(&SleepTimer::shared(), &SleepTimer::isActiveChanged, this, &NowPlayingPane::updateSleepState);
    connect(&PlayerProgress::shared(), &PlayerProgress::changed, this, [this] {
        updateProgress(PlayerProgress::shared().currentTime(), PlayerProgress::shared().duration());
    });
    // Repeats the constructor's sequence for a new theme or title case. showTrack has to run again
    // because the presenter builds the texts from the theme manager, and the placeholder takes its
    // colour from the palette. The play button and the progress are not listed, since applyStyle
    // refreshes both itself.
    const auto restyle = [this](const QVariant&) {
        applyFonts();
        applyStyle();
        PlayerManager& p = PlayerManager::shared();
        showTrack(p.currentTrack());
        updateShuffleState(p.isShuffle());
        updateRepeatState(p.repeatMode());
        updateSleepState(SleepTimer::shared().isActive());
    };
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, restyle);
    NotificationCenter::shared().observe(Notifications::titleCaseStyleChanged, this, restyle);
}

void NowPlayingPane::applyFonts()
{
    const ThemeManager* store = ThemeManager::shared();
    m_title->setFont(NowPlayingPresenter::titleFont(store));
    m_artist->setFont(NowPlayingPresenter::artistFont(store));
    // The title and artist heights in currentLayout come from the font metrics, so new fonts move
    // the controls.
    relayout();
}

void NowPlayingPane::applyStyle()
{
    const ThemeManager* store = ThemeManager::shared();
    const NowPlayingStyleState style = NowPlayingPresenter::style(store);
    // Leaving here touches nothing: the look from the constructor, or from the last style that did
    // apply, remains.
    if (!style.applies)
        return;
    const NowPlayingPalette palette = NowPlayingPresenter::palette(store);

    m_backdrop->setVisible(style.backdropVisible);
    m_artwork->setOpacity(style.artworkOpacity);
    setProgressBelow(style.progressBelow);
    m_mini->setFace({QStringLiteral("pip.enter"), 14, false, palette.corner, QString()}, SymbolWeight::semibold);
    m_style->setFace(style.styleButton, SymbolWeight::semibold);
    m_style->setAccessibleName(tr("Cambiar estilo"));
    setRole(style.rootUsesTheme ? Role::background : Role::black);
    update();

    m_title->setColor(palette.title);
    m_artist->setColor(palette.secondary);
    for (QLabel* label : {m_elapsed, m_remaining})
        label->setStyleSheet(colorStyle(palette.secondary));
    // The symbol is read back from each button, so a filled star stays filled while its colour
    // changes. showRating does the opposite: it changes the symbol and keeps the tint.
    for (SymbolButton* b : m_stars)
        b->setFace({b->property("symbol").toString(), 20, false, palette.controls, QString()}, SymbolWeight::regular);
    m_playlistButton->setFace({QStringLiteral("text.badge.plus"), 20, false, palette.controls, QString()},
                              SymbolWeight::regular);
    m_infoButton->setFace({QStringLiteral("info.circle"), 20, false, palette.controls, QString()},
                          SymbolWeight::regular);
    m_previous->setFace({QStringLiteral("backward.fill"), 30, false, palette.controls, QString()},
                        SymbolWeight::regular);
    m_next->setFace({QStringLiteral("forward.fill"), 30, false, palette.controls, QString()}, SymbolWeight::regular);
    m_playPause->fillColor = palette.playFill;
    // The tint is stored on the button because updatePlayState redraws the icon at each play or
    // pause and looks it up there. It must be set before the call below, or the icon would be
    // drawn in the previous style's colour.
    m_playPause->setProperty("symbolTint", palette.playSymbol);
    updatePlayState(PlayerManager::shared().isPlaying());
    // Of the secondary row only the queue button is coloured here, as it has no state of its own.
    // The faces of shuffle, repeat and sleep depend on the player or the timer, so callers of
    // applyStyle follow it with their update methods.
    m_queue->setFace({QStringLiteral("list.bullet"), 20, false, palette.inactive, QString()}, SymbolWeight::regular);

    for (SymbolButton* b : m_stars)
        b->setHidden(!style.showStars);
    m_playlistButton->setHidden(!style.showPlaylist);
    m_infoButton->setHidden(!style.showInfo);
    m_previous->setHidden(!style.showBack);
    m_next->setHidden(!style.showNext);
    // Kept in a member because the hidden buttons alone do not tell currentLayout whether the
    // whole row is off or single buttons were switched off. A button of this row shows only if
    // both the row and its own setting are on.
    m_showSecondaryRow = style.showSecondaryRow;
    m_shuffle->setHidden(!style.showSecondaryRow || !style.showShuffle);
    m_repeat->setHidden(!style.showSecondaryRow || !style.showRepeat);
    m_queue->setHidden(!style.showSecondaryRow || !style.showQueue);
    m_sleep->setHidden(!style.showSecondaryRow || !style.showSleep);
    m_showTimeLabels = style.showTimeLabels;
    m_elapsed->setHidden(!style.showTimeLabels);
    m_remaining->setHidden(!style.showTimeLabels);

    const NowPlayingScrubLook& scrub = style.scrub;
    m_progress->trackColor = scrub.trackColor;
    m_progress->fillColor = scrub.fillColor;
    m_progress->thickness = scrub.thickness;
    m_progress->lineStyle = scrub.lineStyle;
    m_progress->shape = scrub.shape;
    m_progress->thumbShadow = scrub.thumbShadow;
    m_progress->thumbBorder = scrub.thumbBorder;
    m_progress->showMilestone = scrub.showMilestone;
    m_progress->milestoneShape = scrub.milestoneShape;
    m_progress->milestoneColor = scrub.milestoneColor;
    // The values above are assigned as plain fields, so one repaint is requested after the last of
    // them.
    m_progress->update();
    // The presenter also takes the theme manager for the progress state, so the texts and the
    // milestone are worked out again even while playback stands still.
    updateProgress(PlayerProgress::shared().currentTime(), PlayerProgress::shared().duration());
    // Has to come after the visibility changes above, which currentLayout reads.
    relayout();
}

void NowPlayingPane::setProgressBelow(bool below)
{
    if (below == m_progressIsBelow)
        return;
    m_progressIsBelow = below;
    relayout();
}

// Sets texts and rating at once and the artwork in up to two steps: a cached image is shown
// directly, otherwise the placeholder appears first and the loader's image replaces it later. The
// placeholder also removes the previous track's cover, which would otherwise stay when the new
// track has none.
void NowPlayingPane::showTrack(const std::optional<Track>& track)
{
    // Stored before anything else, because the loader's callback compares against it and the star,
    // playlist and info handlers act on it.
    m_currentTrack = track;
    const ThemeManager* store = ThemeManager::shared();
    const NowPlayingTrackState state = NowPlayingPresenter::track(track, store);
    m_title->setText(state.title);
    m_artist->setText(state.artist);
    for (SymbolButton* b : m_stars)
        b->setEnabled(state.ratingEnabled);
    m_playlistButton->setEnabled(state.ratingEnabled);
    m_infoButton->setEnabled(state.ratingEnabled);
    showRating(state.rating);
    if (!track) {
        showPlaceholderArtwork();
        return;
    }
    ArtworkCache& cache = ArtworkCache::shared();
    const std::optional<QString> key = ArtworkCache::cacheKey(*track, kArtworkPixels);
    if (key) {
        if (const auto image = cache.cached(*key)) {
            showArtwork(*image);
            return;
        }
    }
    showPlaceholderArtwork();
    // Without a key or artwork data there is nothing to load, and the placeholder set above stays.
    if (!key || !track->artworkData)
        return;
    // The id travels with the request because the track may change before the image arrives. If A
    // was requested and B is shown by then, the ids differ and A's cover is dropped. With no track
    // at all, shown is nullopt, which does not match either.
    const std::optional<QUuid> requested = track->id;
    cache.loadThumbnail(kArtworkPixels, *track->artworkData, *key, this,
                        [this, requested](const std::optional<QImage>& image) {
                            const std::optional<QUuid> shown =
                                m_currentTrack ? std::optional<QUuid>(m_currentTrack->id) : std::nullopt;
                            // A load that yields no image leaves the placeholder in place.
                            if (shown == requested && image)
                                showArtwork(*image);
                        });
}

void NowPlayingPane::showArtwork(const QImage& image)
{
    // The backdrop gets the image even while it is hidden, so applyStyle can reveal it just by
    // making it visible.
    m_backdrop->setImage(image);
    m_artwork->setImage(image);
}

void NowPlayingPane::showPlaceholderArtwork()
{
    // A null image takes the previous cover off the backdrop, which gets no placeholder symbol of
    // its own.
    m_backdrop->setImage(QImage());
    const NowPlayingPalette palette = NowPlayingPresenter::palette(ThemeManager::shared());
    m_artwork->setPlaceholder(QStringLiteral("music.note"), 90, true, palette.text, 0.25, 0.07);
}

// Fills the stars up to the rating: 3 gives stars 1 to 3 filled and 4 and 5 in outline, and 0
// leaves all five in outline. The tint is passed back unchanged, so this can run without knowing
// the palette.
void NowPlayingPane::showRating(int rating)
{
    for (int star = 1; star <= 5; ++star) {
        SymbolButton* b = m_stars[star - 1];
        b->setFace({star <= rating ? QStringLiteral("star.fill") : QStringLiteral("star"), 20, false, b->tint(),
                    QString()},
                   SymbolWeight::regular);
    }
}

void NowPlayingPane::updatePlayState(bool playing)
{
    const ButtonFace face = NowPlayingPresenter::playButton(playing);
    QColor tint = m_playPause->property("symbolTint").value<QColor>();
    // The property is missing as long as no style has been applied, and black is used until then.
    if (!tint.isValid())
        tint = Qt::black;
    Icons::apply(m_playPause, face.symbol, face.size, SymbolWeight::bold, tint);
    m_playPause->setToolTip(face.tooltip);
    m_playPause->setAccessibleName(face.tooltip);
    m_playPause->update();
}

void NowPlayingPane::updateShuffleState(bool on)
{
    m_shuffle->setFace(NowPlayingPresenter::shuffleButton(on, NowPlayingPresenter::palette(ThemeManager::shared())),
                       SymbolWeight::regular);
}

void NowPlayingPane::updateRepeatState(RepeatMode mode)
{
    m_repeat->setFace(NowPlayingPresenter::repeatButton(mode, NowPlayingPresenter::palette(ThemeManager::shared())),
                      SymbolWeight::regular);
}

void NowPlayingPane::updateSleepState(bool active)
{
    m_sleep->setFace(NowPlayingPresenter::sleepButton(active, NowPlayingPresenter::palette(ThemeManager::shared())),
                     SymbolWeight::regular);
}

void NowPlayingPane::updateProgress(double currentTime, double duration)
{
    // The player's progress keeps changing during a drag. Leaving here stops it from overwriting
    // the bar's value and the times that onScrub has put in the labels.
    if (m_progress->isDragging())
        return;
    const NowPlayingProgressState state = NowPlayingPresenter::progress(currentTime, duration, ThemeManager::shared());
    m_progress->isEnabled = state.enabled;
    m_progress->value = state.value;
    // A state without a milestone leaves the bar's earlier value as it is.
    if (state.milestone)
        m_progress->milestone = *state.milestone;
    m_progress->update();
    m_elapsed->setText(state.elapsed);
    m_remaining->setText(state.remaining);
}

void NowPlayingPane::starClicked(int star)
{
    if (!m_currentTrack)
        return;
    // The new rating is derived from the rating of the track as shown and the star clicked. The
    // stars are not redrawn here; they change when showTrack runs again.
    LibraryManager::shared().setRating(*m_currentTrack,
                                       NowPlayingPresenter::ratingAfterClick(m_currentTrack->rating, star));
}

void NowPlayingPane::showPlaylistMenu()
{
    if (!m_currentTrack)
        return;
    // The choice may be made after the pane is gone. The guarded pointer is null then, and the
    // choice does nothing.
    QPointer<NowPlayingPane> self(this);
    MenuRealizer::popUpBelow(m_playlistButton,
                             NowPlayingMenus::playlistMenu(LibraryManager::shared().playlists(), *m_currentTrack),
                             [self](const MenuSpec& item) {
                                 if (self)
                                     NowPlayingMenus::performAddToPlaylist(item, self->m_currentTrack);
                             });
}

void NowPlayingPane::showInfo()
{
    if (!m_currentTrack)
        return;
    // The shell may not have installed this hook; the button then has no effect.
    if (const auto& edit = ShellViews::shared().editTrackInfo)
        edit(m_currentTrack->id, this);
}

void NowPlayingPane::showQueue()
{
    // An earlier popover is closed and its deletion scheduled before the pointer is overwritten,
    // since it could not be reached afterwards. A second click therefore opens a new popover
    // rather than just closing the old one.
    if (m_popover) {
        m_popover->close();
        m_popover->deleteLater();
    }
    m_popover = new QueuePopover(this);
    m_popover->showBelow(m_queue);
}

void NowPlayingPane::showSleepMenu()
{
    // The handler uses nothing of the pane, so it needs no guard like the one in showPlaylistMenu.
    MenuRealizer::popUpBelow(m_sleep, NowPlayingMenus::sleepMenu(SleepTimer::shared()),
                             [](const MenuSpec& item) { NowPlayingMenus::performSleep(item); });
}

void NowPlayingPane::toggleStyle()
{
    ThemeManager* store = ThemeManager::shared();
    if (!store)
        return;
    // Any style other than standard goes back to standard. applyStyle is not called here; it runs
    // from the notifications observed in subscribe().
    store->setNowPlayingStyle(store->nowPlayingStyle() == NowPlayingStyle::standard ? NowPlayingStyle::xl
                                                                                    : NowPlayingStyle::standard);
}

void NowPlayingPane::titleHeld()
{
    // Only the album name is posted; the pane does not navigate itself. Nothing is posted when no
    // track is playing.
    if (const auto& track = PlayerManager::shared().currentTrack())
        NotificationCenter::shared().post(ShellNotifications::showAlbum, track->album);
}

void NowPlayingPane::artistHeld()
{
    const auto& track = PlayerManager::shared().currentTrack();
    // A track with an empty artist name posts nothing, as there would be no artist to show.
    if (track && !track->artist.isEmpty())
        NotificationCenter::shared().post(ShellNotifications::showArtist, track->artist);
}

QueuePopover* NowPlayingPane::popover() const { return m_popover; }

// isHidden tells whether the label itself was hidden. isVisible would also be false while the pane
// is off screen, and a current notice would then read as none.
QString NowPlayingPane::noticeText() const { return m_notice->isHidden() ? QString() : m_notice->text(); }

void NowPlayingPane::showNotice(const QString& text, int milliseconds)
{
    m_notice->setText(text);
    m_notice->show();
    m_notice->raise();
    // The label's size depends on its text, so it is measured and centred again for the new one.
    relayout();
    // Starting a running timer restarts it, so a notice that replaces another gets its full time.
    m_noticeTimer->start(milliseconds);
}

void NowPlayingPane::updateQueuedNotice()
{
    if (PlayerManager::shared().showQueuedToast())
        showNotice(NowPlayingPresenter::queuedNotice, kNoticeMs);
    else if (m_notice->text() == NowPlayingPresenter::queuedNotice)
        m_notice->hide();
}

// Collects what the layout depends on from the widgets themselves, so the result matches what
// applyStyle and applyFonts last set. It changes nothing and can be called at any time after
// construction.
NowPlayingLayout NowPlayingPane::currentLayout() const
{
    NowPlayingLayout::Input input;
    input.size = size();
    input.progressBelow = m_progressIsBelow;
    input.titleHeight = m_title->fontMetrics().height() + 2;
    input.artistHeight = m_artist->fontMetrics().height() + 2;
    // isHidden is used because it holds the explicit setting. isVisible would be false for every
    // control while the pane is not yet shown, as during construction.
    input.showStars = !m_stars[0]->isHidden();
    input.showPlaylist = !m_playlistButton->isHidden();
    input.showInfo = !m_infoButton->isHidden();
    input.showBack = !m_previous->isHidden();
    input.showNext = !m_next->isHidden();
    // With the secondary row off its four buttons are all hidden, yet they are reported as shown
    // here, so the layout does not take this for four buttons switched off one by one. With the
    // row on and only shuffle off, showShuffle is false and the other three follow their own
    // settings.
    input.showShuffle = !m_shuffle->isHidden() || !m_showSecondaryRow;
    input.showRepeat = !m_repeat->isHidden() || !m_showSecondaryRow;
    input.showQueue = !m_queue->isHidden() || !m_showSecondaryRow;
    input.showSleep = !m_sleep->isHidden() || !m_showSecondaryRow;
    return NowPlayingLayout::compute(input);
}

// Places the controls by hand, without a QLayout, so nothing moves them unless this is called.
// Hidden controls get their place as well.
void NowPlayingPane::relayout()
{
    const NowPlayingLayout l = currentLayout();
    m_backdrop->setGeometry(rect());
    m_artwork->setGeometry(l.artwork);
    m_title->setGeometry(l.title);
    m_artist->setGeometry(l.artist);
    for (int i = 0; i < 5; ++i)
        m_stars[i]->setGeometry(l.stars[i]);
    m_playlistButton->setGeometry(l.playlist);
    m_infoButton->setGeometry(l.info);
    m_progress->setGeometry(l.scrub);
    m_elapsed->setGeometry(l.elapsed);
    m_remaining->setGeometry(l.remaining);
    m_previous->setGeometry(l.previous);
    m_playPause->setGeometry(l.play);
    m_next->setGeometry(l.next);
    m_shuffle->setGeometry(l.shuffle);
    m_repeat->setGeometry(l.repeat);
    m_queue->setGeometry(l.queue);
    m_sleep->setGeometry(l.sleep);
    m_mini->setGeometry(l.mini);
    m_style->setGeometry(l.style);
    // Leaves 24 px on each side, up to a width of 320: a pane 300 wide gives 252, one 500 wide
    // gives 320. Below 48 the difference is negative and is raised to 0 in the next line.
    const int noticeWidth = std::min(width() - 48, 320);
    m_notice->setFixedWidth(std::max(noticeWidth, 0));
    // The width must be fixed first, because the height of wrapped text follows from it. The label
    // is then centred: at 320 in a pane of 500 it starts at x = 90.
    m_notice->adjustSize();
    m_notice->move((width() - m_notice->width()) / 2, l.artwork.top() + 16);
}

void NowPlayingPane::resizeEvent(QResizeEvent* event)
{
    ThemedView::resizeEvent(event);
    relayout();
}

}  // namespace sondrel
