#include "platform/widgets/WindowFit.h"

#include "platform/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace sondrel::WindowFit {

namespace {

QMargins reportedDecoration(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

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
    return kDecorationAllowance;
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
