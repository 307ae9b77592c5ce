#include "platform/widgets/WindowFit.h"

#include "platform/ScreenFit.h"

#include <QDataStream>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>

namespace sondrel::WindowFit {

namespace {

constexpr char kRestoredDecoration[] = "sondrelRestoredDecoration";
constexpr quint32 kSavedFrameMagic = 0x1D9D0CB;

QMargins between(const QRect& frame, const QRect& client)
{
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

QMargins reportedDecoration(const QWidget* window) { return between(window->frameGeometry(), window->geometry()); }

bool decorated(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return !window->windowFlags().testFlag(Qt::FramelessWindowHint) && type != Qt::Popup && type != Qt::ToolTip &&
           type != Qt::SplashScreen;
}

// The client rectangle as it will be on screen: a window's position is that of its frame, also before the
// window system has told the decoration.
QRect clientRect(const QWidget* window, const QMargins& decoration)
{
    return QRect(window->pos() + QPoint(decoration.left(), decoration.top()), window->size());
}

void place(QWidget* window, const QRect& client, const QMargins& decoration)
{
    // A minimum (or fixed) size larger than the room gives way to it.
    if (window->minimumWidth() > client.width() || window->minimumHeight() > client.height())
        window->setMinimumSize(window->minimumSize().boundedTo(client.size()));
    window->resize(client.size());
    window->move(client.topLeft() - QPoint(decoration.left(), decoration.top()));
}

// Waits for the window's first move, resize or show that comes with its decoration told.
class DecorationWatch : public QObject {
public:
    DecorationWatch(QWidget* window, std::function<void()> then)
        : QObject(window), m_window(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Hide:
            deleteLater();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            if (m_window->isVisible() && !m_done && (!reportedDecoration(m_window).isNull() || !decorated(m_window))) {
                m_done = true;
                m_window->removeEventFilter(this);
                // After the window system's own handling of this event.
                QPointer<QWidget> window(m_window);
                auto then = m_then;
                QMetaObject::invokeMethod(
                    m_window,
                    [window, then] {
                        if (window && then)
                            then();
                        if (window)
                            keepInside(window);
                    },
                    Qt::QueuedConnection);
                deleteLater();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_then;
    bool m_done = false;
};

}  // namespace

QRect availableArea(const QWidget* window)
{
    QScreen* screen = window ? QGuiApplication::screenAt(window->frameGeometry().center()) : nullptr;
    if (!screen && window)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins decoration(const QWidget* window)
{
    const QMargins reported = reportedDecoration(window);
    if (!reported.isNull() || !decorated(window) || window->isVisible())
        return reported;
    const QVariant restored = window->property(kRestoredDecoration);
    return restored.isValid() ? restored.value<QMargins>() : kDecorationAllowance;
}

std::optional<SavedFrame> readSavedFrame(const QByteArray& saved)
{
    // QWidget::saveGeometry's form: a magic number and version, the frame, the normal client area, the screen, the
    // maximised and full-screen flags, then (version 2 on) the screen's width and (version 3 on) the client area.
    QDataStream stream(saved);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    SavedFrame read;
    QRect normal;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    qint32 screenWidth = 0;
    stream >> magic >> major >> minor >> read.frame >> normal >> screen >> maximized >> fullScreen;
    if (major > 1)
        stream >> screenWidth;
    if (major > 2)
        stream >> read.client;
    else
        read.client = normal;
    if (stream.status() != QDataStream::Ok || magic != kSavedFrameMagic || major < 1 || !read.frame.isValid() ||
        !read.client.isValid())
        return std::nullopt;
    read.maximizedOrFullScreen = maximized || fullScreen;
    return read;
}

QMargins SavedFrame::decoration() const
{
    const QMargins margins = between(frame, client);
    const bool inside = margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 && margins.bottom() >= 0;
    return inside ? margins : QMargins();
}

bool restoreFrame(QWidget* window, const QByteArray& saved)
{
    if (!window || !window->restoreGeometry(saved))
        return false;
    const std::optional<SavedFrame> read = readSavedFrame(saved);
    const QMargins margins = read ? read->decoration() : QMargins();
    if (margins.isNull() || read->maximizedOrFullScreen || !decorated(window) || window->isVisible() ||
        window->isMaximized() || window->isFullScreen())
        return true;
    // Qt puts back the client area, moved down where it takes the title bar for taller than the one the frame was
    // saved with. A move before the window is shown places the frame instead, where it was saved (the screen's
    // free part is the caller's to keep it in), and the window system puts its decoration inside it.
    window->setProperty(kRestoredDecoration, QVariant::fromValue(margins));
    const QRect client = window->geometry();
    window->move(client.size() == read->client.size() ? read->frame.topLeft()
                                                      : client.topLeft() - QPoint(margins.left(), margins.top()));
    return true;
}

void keepInside(QWidget* window, std::optional<QRect> available)
{
    if (!window || window->isMaximized() || window->isFullScreen())
        return;
    const QRect area = available ? *available : availableArea(window);
    const QMargins frame = decoration(window);
    const QRect client = clientRect(window, frame);
    const QRect fitted = ScreenFit::fit(client, area, frame);
    if (fitted != client)
        place(window, fitted, frame);
}

void centre(QWidget* window, QSize size, std::optional<QRect> available)
{
    if (!window)
        return;
    const QMargins frame = decoration(window);
    place(window, ScreenFit::centred(size, available ? *available : availableArea(window), frame), frame);
}

QSize minimumWithin(const QWidget* window, QSize minimum, std::optional<QRect> available)
{
    return ScreenFit::minimumWithin(minimum, available ? *available : availableArea(window), decoration(window));
}

void keepInsideOnceDecorated(QWidget* window, std::function<void()> then)
{
    if (window)
        new DecorationWatch(window, std::move(then));
}

}  // namespace sondrel::WindowFit
