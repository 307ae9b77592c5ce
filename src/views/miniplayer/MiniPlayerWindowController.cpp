#include "views/miniplayer/MiniPlayerWindowController.h"

#include "platform/Debouncer.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/WindowFit.h"
#include "shell/SettingsMenus.h"
#include "shell/ShellViews.h"
#include "views/miniplayer/MiniPlayerView.h"
#include "views/nowplaying/NowPlayingPane.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace sondrel {

namespace {
constexpr int kSaveFrameDelayMs = 300;
constexpr int kFirstPlacementGap = 16;

MiniPlayerWindowController*& miniPlayerInstance()
{
    static MiniPlayerWindowController* controller = nullptr;
    return controller;
}

}  // namespace

MiniPlayerWindowController& MiniPlayerWindowController::shared()
{
    if (!miniPlayerInstance())
        miniPlayerInstance() = new MiniPlayerWindowController;
    return *miniPlayerInstance();
}

bool MiniPlayerWindowController::exists() { return miniPlayerInstance() != nullptr; }

void MiniPlayerWindowController::resetForTesting()
{
    delete miniPlayerInstance();
    miniPlayerInstance() = nullptr;
}

MiniPlayerWindowController::MiniPlayerWindowController()
{
    // 1. The content, which builds its first layout from the style setting.
    m_view = new MiniPlayerView;
    m_view->setWindowTitle(QStringLiteral("Sondrel"));
    // 3–4. Size changes and the close button come back here.
    QPointer<MiniPlayerWindowController> self(this);
    m_view->onSizeChange = [self](QSize size) {
        if (self)
            self->resizePanel(size);
    };
    m_view->onClose = [self] {
        if (self)
            self->hide();
    };
    // A close by the user is remembered; the close of every window as the application quits is not (the
    // state stays as the user left it, and nothing is written at quit).
    m_view->onWindowClosed = [self] {
        if (self && !self->m_quitting)
            UserDefaults::standard().set(openKey, false);
    };
    // 5. The level; 6. the size of the built style.
    applyFloating();
    resizePanel(m_view->currentSize());
    // 7. The frame saved by an earlier run; from now on every move and resize is saved.
    m_restoring = true;
    if (const auto frame = UserDefaults::standard().dataValue(autosaveKey)) {
        m_placed = m_view->restoreGeometry(*frame);
        resizePanel(m_view->currentSize());
    }
    m_restoring = false;
    m_saveFrame = new Debouncer(kSaveFrameDelayMs, this, [this] { saveFrame(); });
    m_viewObject = m_view.data();
    m_view->installEventFilter(this);
    qApp->installEventFilter(this);
    // 8. The floating switch of the menus.
    NotificationCenter::shared().observe(SettingsMenus::miniPlayerFloatingChanged, this,
                                         [this](const QVariant&) { applyFloating(); });
    installShortcuts();
}

MiniPlayerWindowController::~MiniPlayerWindowController()
{
    if (m_saveFrame && m_saveFrame->isPending())
        saveFrame();
    delete m_view;
}

MiniPlayerView* MiniPlayerWindowController::window() const { return m_view; }

bool MiniPlayerWindowController::isVisible() const { return m_view && m_view->isVisible(); }

bool MiniPlayerWindowController::floats() const
{
    return m_view && m_view->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

QPoint MiniPlayerWindowController::firstPosition(const QRect& mainFrame, const QSize& size, const QRect& available,
                                                const QRect& freeArea)
{
    const auto fits = [&](const QPoint& topLeft) {
        return !available.isValid() || available.contains(QRect(topLeft, size));
    };
    QPoint position;
    if (!mainFrame.isValid()) {
        position = available.bottomRight() + QPoint(1, 1) - QPoint(size.width(), size.height()) -
                   QPoint(kFirstPlacementGap, kFirstPlacementGap);
    } else {
        const int top = mainFrame.bottom() + 1 - size.height();
        const QPoint right(mainFrame.right() + 1 + kFirstPlacementGap, top);
        const QPoint left(mainFrame.left() - kFirstPlacementGap - size.width(), top);
        const QPoint inside(mainFrame.right() + 1 - kFirstPlacementGap - size.width(), top - kFirstPlacementGap);
        QRect overFree(QPoint(), size);
        overFree.moveCenter(freeArea.center());
        const bool freeFits = freeArea.isValid() && freeArea.contains(overFree) && fits(overFree.topLeft());
        position = fits(right) ? right : fits(left) ? left : freeFits ? overFree.topLeft() : inside;
    }
    if (available.isValid()) {
        position.setX(std::clamp(position.x(), available.left(),
                                 std::max(available.left(), available.right() + 1 - size.width())));
        position.setY(std::clamp(position.y(), available.top(),
                                 std::max(available.top(), available.bottom() + 1 - size.height())));
    }
    return position;
}

void MiniPlayerWindowController::showWithoutActivating()
{
    if (!m_placed) {
        // No frame from an earlier run: open next to the main window rather than at the screen's corner.
        m_placed = true;
        const auto& mainWindow = ShellViews::shared().mainWindow;
        const QWidget* main = mainWindow ? mainWindow() : nullptr;
        const bool mainShown = main && main->isVisible();
        QScreen* screen = mainShown ? main->screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        QRect artwork;
        if (const NowPlayingPane* pane = mainShown ? main->findChild<NowPlayingPane*>() : nullptr; pane && pane->isVisible())
            artwork = QRect(pane->mapToGlobal(pane->currentLayout().artwork.topLeft()), pane->currentLayout().artwork.size());
        m_view->move(firstPosition(mainShown ? main->frameGeometry() : QRect(), m_view->size(), available, artwork));
    }
    m_view->setAttribute(Qt::WA_ShowWithoutActivating);
    m_view->show();
    m_view->raise();
}

void MiniPlayerWindowController::toggle()
{
    if (isVisible()) {
        hide();
        return;
    }
    showWithoutActivating();
    UserDefaults::standard().set(openKey, true);
}

void MiniPlayerWindowController::restoreOpenState()
{
    if (UserDefaults::standard().boolValue(openKey).value_or(false)) {
        showWithoutActivating();
        UserDefaults::standard().set(openKey, true);
    }
}

void MiniPlayerWindowController::hide()
{
    if (m_view)
        m_view->hide();
    UserDefaults::standard().set(openKey, false);
}

void MiniPlayerWindowController::applyFloating()
{
    if (!m_view)
        return;
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (SettingsMenus::miniPlayerFloats())
        flags |= Qt::WindowStaysOnTopHint;
    if (m_view->windowFlags() == flags)
        return;
    const bool visible = m_view->isVisible();
    const QPoint position = m_view->pos();
    m_view->setWindowFlags(flags);
    m_view->move(position);
    if (visible)
        showWithoutActivating();
}

void MiniPlayerWindowController::resizePanel(QSize size)
{
    if (!m_view)
        return;
    const QPoint topLeft = m_view->geometry().topLeft();
    m_view->setFixedSize(size);
    m_view->setGeometry(QRect(topLeft, size));
    // A frame from a larger screen, or a larger style near the screen's edge, comes back inside it.
    if (m_placed)
        WindowFit::keepInside(m_view);
}

void MiniPlayerWindowController::saveFrame()
{
    if (m_view)
        UserDefaults::standard().set(autosaveKey, m_view->saveGeometry());
}

void MiniPlayerWindowController::installShortcuts()
{
    const ShellViews& views = ShellViews::shared();
    if (!views.menuShortcuts)
        return;
    for (const MenuSpec& item : views.menuShortcuts()) {
        auto* action = new QAction(item.title, m_view);
        action->setShortcut(item.shortcut);
        action->setProperty("command", item.command);
        connect(action, &QAction::triggered, this, [item] {
            if (const auto& perform = ShellViews::shared().performMenuItem)
                perform(item);
        });
        m_view->addAction(action);
    }
}

bool MiniPlayerWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Quit && watched == qApp) {
        // The windows close next. A quit that a window refuses leaves the application running: the
        // next turn of the event loop, which only then comes, ends the quitting.
        m_quitting = true;
        QPointer<MiniPlayerWindowController> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->m_quitting = false;
            },
            Qt::QueuedConnection);
        return false;
    }
    // Compared as objects: reading the view pointer casts down to the view, which a view being destroyed
    // (sending its last events) no longer is.
    if (watched == m_viewObject && !m_restoring && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        m_saveFrame->trigger();
    return QObject::eventFilter(watched, event);
}

}  // namespace sondrel
