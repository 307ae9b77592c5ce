/*
 * Shows the player's state in a small window and sends clicks and seeks back to PlayerManager. The
 * constructor creates the widgets once; rebuild() then lays them out for the chosen style and ends
 * in restyle(), which applies fonts and colours. Signals from the player and its progress feed the
 * show methods, and theme notifications go through themeChanged(), which picks between rebuild()
 * and restyle(). The built style and current track are kept as members, because later restyling
 * and late artwork results are checked against them.
 */
#include "views/miniplayer/MiniPlayerView.h"

#include "artwork/ArtworkCache.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/MenuRealizer.h"
#include "playback/PlayerManager.h"
#include "playback/PlayerProgress.h"
#include "settings/ThemeManager.h"
#include "shell/MiniPlayerPresenter.h"
#include "shell/SettingsMenus.h"
#include "shell/ShellViews.h"
#include "shell/ViewHelpers.h"
#include "shell/widgets/ProgressBarControl.h"
#include "views/nowplaying/ArtworkView.h"
#include "views/nowplaying/HoldLabel.h"
#include "views/nowplaying/NowPlayingPane.h"
#include "views/nowplaying/SymbolButton.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace sondrel {

namespace {
// Whether a now-playing pane shows (the main window is up and the pane not collapsed).
bool nowPlayingPaneVisible()
{
    // Searches the visible top-level windows, and isVisible() on the pane also requires its
    // ancestors to be shown, so a pane inside a hidden window does not count.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            for (const NowPlayingPane* pane : window->findChildren<NowPlayingPane*>())
                if (pane->isVisible())
                    return true;
    return false;
}
}  // namespace

MiniPlayerView::MiniPlayerView(QWidget* parent) : QWidget(parent)
{
    // Showing the mini player leaves the keyboard focus in the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_artwork = new ArtworkView(this);
    m_title = new HoldLabel(this);
    m_artist = new HoldLabel(this);
    // Presses on the texts fall through to this view, so the window can be dragged by them too.
    for (HoldLabel* label : {m_title, m_artist})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_progress = new ProgressBarControl(this);
    m_progress->showMilestone = false;
    m_progress->onCommit = [](double fraction) { PlayerManager::shared().seek(fraction); };

    // The view is the connection's context object, so an action capturing `this` is disconnected
    // when the view is destroyed.
    const auto button = [this](const ButtonFace& face, SymbolWeight weight, std::function<void()> action) {
        auto* b = new SymbolButton(this);
        b->setFace(face, weight);
        connect(b, &QAbstractButton::clicked, this, std::move(action));
        return b;
    };
    const QColor white(Qt::white);
    m_previous = button({QStringLiteral("backward.fill"), 16, false, white, tr("Anterior")}, SymbolWeight::regular,
                        [] { PlayerManager::shared().previous(); });
    m_playPause = button({QStringLiteral("play.fill"), 20, false, white, tr("Reproducir")}, SymbolWeight::regular,
                         [] { PlayerManager::shared().togglePlayPause(); });
    m_next = button({QStringLiteral("forward.fill"), 16, false, white, tr("Siguiente")}, SymbolWeight::regular,
                    [] { PlayerManager::shared().next(true); });
    m_close = button({QStringLiteral("xmark"), 10, false, white, tr("Cerrar miniplayer")}, SymbolWeight::bold,
                     [this] {
                         // Tested at the click, not at construction, because the owner can set the
                         // callback only once the view exists.
                         if (onClose)
                             onClose();
                     });

    m_notice = new QLabel(this);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->hide();
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);

    // Has to come after all child widgets are created, since rebuild() and the restyle() it calls
    // touch every one of them, the notice included. onSizeChange is still empty here, so the owner
    // reads the first size from currentSize().
    rebuild();

    PlayerManager& player = PlayerManager::shared();
    connect(&player, &PlayerManager::currentTrackChanged, this,
            [this] { showTrack(PlayerManager::shared().currentTrack()); });
    connect(&player, &PlayerManager::isPlayingChanged, this,
            [this] { showPlaying(PlayerManager::shared().isPlaying()); });
    connect(&player, &PlayerManager::showQueuedToastChanged, this, &MiniPlayerView::updateQueuedNotice);
    connect(&PlayerProgress::shared(), &PlayerProgress::changed, this, [this] {
        showProgress(PlayerProgress::shared().currentTime(), PlayerProgress::shared().duration());
    });
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) { themeChanged(); });
    NotificationCenter::shared().observe(Notifications::titleCaseStyleChanged, this,
                                         [this](const QVariant&) { themeChanged(); });

    // The signals report changes only, so the present state is shown once by hand.
    showTrack(player.currentTrack());
    showPlaying(player.isPlaying());
    showProgress(PlayerProgress::shared().currentTime(), PlayerProgress::shared().duration());
}

void MiniPlayerView::rebuild()
{
    const MiniPlayerStyle style = MiniPlayerPresenter::chosenStyle(ThemeManager::shared());
    // Stored before restyle() runs, which reads the style from this member.
    m_builtStyle = style;
    const ThemeManager* store = ThemeManager::shared();
    // The fonts go on before the frames are computed, because the frames are built from the
    // labels' measured line heights.
    m_title->setFont(MiniPlayerPresenter::titleFont(style, store));
    m_artist->setFont(MiniPlayerPresenter::artistFont(store));
    const MiniPlayerFrames f = MiniPlayerPresenter::frames(style, m_title->fontMetrics().height() + 2,
                                                           m_artist->fontMetrics().height() + 2);
    m_close->setVisible(f.showsClose);
    m_artwork->setVisible(f.showsArtwork);
    m_artist->setVisible(f.showsArtist);
    m_previous->setVisible(f.showsTransport);
    m_next->setVisible(f.showsTransport);
    m_progress->setVisible(f.showsProgress);
    m_close->setGeometry(f.close);
    m_artwork->setGeometry(f.artwork);
    m_artwork->setRadius(f.artworkRadius);
    m_title->setGeometry(f.title);
    m_title->setAlignment(f.textAlignment);
    m_artist->setAlignment(f.textAlignment);
    m_artist->setGeometry(f.artist);
    m_previous->setGeometry(f.previous);
    m_playPause->setGeometry(f.play);
    m_next->setGeometry(f.next);
    m_progress->setGeometry(f.progress);
    // Updated before the callback, so an owner that calls currentSize() from onSizeChange gets the
    // new value.
    m_currentSize = MiniPlayerPresenter::contentSize(style);
    setFixedSize(m_currentSize);
    m_notice->setGeometry(rect());
    if (onSizeChange)
        onSizeChange(m_currentSize);
    restyle();
}

void MiniPlayerView::restyle()
{
    const ThemeManager* store = ThemeManager::shared();
    // The expanded style stands in for as long as no layout has been built.
    const MiniPlayerStyle style = m_builtStyle.value_or(MiniPlayerStyle::expanded);
    const MiniPlayerColors colors = MiniPlayerPresenter::colors(store);
    m_fillColor = colors.background;
    update();
    m_title->setFont(MiniPlayerPresenter::titleFont(style, store));
    m_title->setColor(colors.foreground);
    m_artist->setFont(MiniPlayerPresenter::artistFont(store));
    m_artist->setColor(colors.secondary);
    m_previous->setFace({QStringLiteral("backward.fill"), 16, false, colors.foreground, QString()},
                        SymbolWeight::regular);
    m_next->setFace({QStringLiteral("forward.fill"), 16, false, colors.foreground, QString()}, SymbolWeight::regular);
    m_close->setFace({QStringLiteral("xmark"), 10, false, colors.secondary, QString()}, SymbolWeight::bold);
    // The play button's face depends on the play state as well as the colours, so it is set
    // through showPlaying().
    showPlaying(PlayerManager::shared().isPlaying());
    m_progress->trackColor = colors.trackColor;
    m_progress->fillColor = colors.accent;
    m_progress->thickness = MiniPlayerPresenter::progressThickness(style);
    // Without a theme manager the bar keeps the line style, shape and thumb settings it already
    // has.
    if (store) {
        m_progress->lineStyle = store->progressLineStyle();
        m_progress->shape = store->progressIndicatorShape();
        m_progress->thumbShadow = store->scrubShadow();
        m_progress->thumbBorder = store->scrubBorder();
        m_progress->showMilestone = false;
    }
    m_progress->update();
    m_notice->setStyleSheet(QStringLiteral("background: %1; color: %2;")
                                .arg(colors.background.name(), colors.foreground.name()));
    // Copies the title's font, so it must follow the title's setFont above.
    m_notice->setFont(m_title->font());
}

void MiniPlayerView::showTrack(const std::optional<Track>& track)
{
    // Stored first, because the artwork callback below compares its track with this member.
    m_currentTrack = track;
    const ThemeManager* store = ThemeManager::shared();
    const MiniPlayerStyle style = m_builtStyle.value_or(MiniPlayerStyle::expanded);
    m_title->setText(MiniPlayerPresenter::titleText(track, style, store));
    m_artist->setText(track ? track->artist : QString());
    if (!track) {
        showPlaceholder();
        return;
    }
    const std::optional<QString> key = ArtworkCache::cacheKey(*track, kArtworkPixels);
    if (key) {
        // A cached image is set at once, with no placeholder flashing in between.
        if (const auto image = ArtworkCache::shared().cached(*key)) {
            m_artwork->setImage(*image);
            setWindowTitle(displayTitle(*track, store));
            return;
        }
    }
    // Replaces the previous track's picture right away, so it does not stay beside the new title
    // while the artwork loads or when there is none.
    showPlaceholder();
    if (key && track->artworkData) {
        // The load may finish after the player has moved on. If track A's image arrives while B is
        // showing, the ids differ and the image is dropped; a failed load leaves the placeholder
        // in place.
        const QUuid requested = track->id;
        ArtworkCache::shared().loadThumbnail(kArtworkPixels, *track->artworkData, *key, this,
                                             [this, requested](const std::optional<QImage>& image) {
                                                 if (image && m_currentTrack && m_currentTrack->id == requested)
                                                     m_artwork->setImage(*image);
                                             });
    }
    setWindowTitle(displayTitle(*track, store));
}

void MiniPlayerView::showPlaceholder()
{
    const MiniPlayerColors colors = MiniPlayerPresenter::colors(ThemeManager::shared());
    m_artwork->setPlaceholder(QStringLiteral("music.note"), 22, true, colors.foreground, 0.3, 0.08);
}

void MiniPlayerView::showPlaying(bool playing)
{
    const MiniPlayerColors colors = MiniPlayerPresenter::colors(ThemeManager::shared());
    // The presenter chooses the face from state and style; its tint is then replaced with the
    // theme's foreground.
    ButtonFace face = MiniPlayerPresenter::playButton(playing, m_builtStyle.value_or(MiniPlayerStyle::expanded));
    face.tint = colors.foreground;
    m_playPause->setFace(face, SymbolWeight::regular);
}

void MiniPlayerView::showProgress(double position, double duration)
{
    // While the user drags the thumb, playback updates would pull it back under the pointer, so
    // they are ignored.
    if (m_progress->isDragging())
        return;
    const bool enabled = duration > 0;
    double value = 0;
    if (enabled) {
        // Position 45 of 180 gives 0.25, and 200 of 180 is held at 1. A NaN position would pass
        // through clamp and then differ from itself in the comparison below, repainting each time,
        // so it becomes 0. A zero, negative or NaN duration disables the bar with value 0.
        const double fraction = position / duration;
        value = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    }
    // Position updates that change nothing cause no repaint.
    if (m_progress->isEnabled != enabled || m_progress->value != value) {
        m_progress->isEnabled = enabled;
        m_progress->value = value;
        m_progress->update();
    }
}

void MiniPlayerView::themeChanged()
{
    const MiniPlayerStyle chosen = MiniPlayerPresenter::chosenStyle(ThemeManager::shared());
    // Only a changed style needs a new layout. rebuild() restyles as well, so the colours are
    // refreshed on both paths.
    if (!m_builtStyle || *m_builtStyle != chosen)
        rebuild();
    else
        restyle();
    // The title text depends on style and theme, and the placeholder on the theme's colours, so
    // the track is shown again after restyling.
    showTrack(PlayerManager::shared().currentTrack());
    showPlaying(PlayerManager::shared().isPlaying());
}

QList<MenuSpec> MiniPlayerView::contextMenu() const { return MiniPlayerPresenter::contextMenu(ThemeManager::shared()); }

void MiniPlayerView::perform(const MenuSpec& item)
{
    // A true result means the item was a style choice and is done; other items are matched by
    // command below, and an unknown command does nothing.
    if (MiniPlayerPresenter::chooseStyle(item, ThemeManager::shared()))
        return;
    if (item.command == SettingsMenus::toggleMiniPlayerFloatsCommand) {
        SettingsMenus::perform(item);
    } else if (item.command == MiniPlayerPresenter::showMainWindowCommand) {
        if (const auto& show = ShellViews::shared().showMainWindow)
            show();
    } else if (item.command == MiniPlayerPresenter::closeCommand) {
        if (onClose)
            onClose();
    }
}

QString MiniPlayerView::titleText() const { return m_title->text(); }
QString MiniPlayerView::artistText() const { return m_artist->text(); }
// isHidden() reflects the notice's own state, whereas isVisible() would also be false whenever the
// mini player itself is not shown.
QString MiniPlayerView::noticeText() const { return m_notice->isHidden() ? QString() : m_notice->text(); }

void MiniPlayerView::updateQueuedNotice()
{
    if (!PlayerManager::shared().showQueuedToast()) {
        m_notice->hide();
        return;
    }
    // The notice is left out while a now-playing pane is on screen.
    if (nowPlayingPaneVisible())
        return;
    m_notice->setText(NowPlayingPresenter::queuedNotice);
    m_notice->setGeometry(rect());
    // The notice covers the whole view, so it is raised above its siblings. Starting a running
    // timer restarts it: a second notice after 1000 ms stays for a full 1600 ms more.
    m_notice->show();
    m_notice->raise();
    m_noticeTimer->start(kNoticeMs);
}

void MiniPlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_fillColor);
}

void MiniPlayerView::mousePressEvent(QMouseEvent* event)
{
    // The window system carries out the move from here on. windowHandle() is null until a native
    // window exists, in which case the press does nothing.
    if (event->button() == Qt::LeftButton)
        if (QWindow* handle = windowHandle())
            handle->startSystemMove();
    event->accept();
}

void MiniPlayerView::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once, so an item can be chosen much later; the guarded pointer turns the
    // choice into a no-op if the view has gone by then.
    QPointer<MiniPlayerView> self(this);
    QMenu* menu = MenuRealizer::build(contextMenu(), [self](const MenuSpec& item) {
        if (self)
            self->perform(item);
    }, this);
    menu->popup(event->globalPos());
    event->accept();
}

void MiniPlayerView::closeEvent(QCloseEvent* event)
{
    // The owner is told last, after Qt's own handling, and no member is touched once the callback
    // has run.
    QWidget::closeEvent(event);
    if (onWindowClosed)
        onWindowClosed();
}

}  // namespace sondrel
