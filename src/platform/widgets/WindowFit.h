#pragma once

// Keeps top-level windows inside the free part of the screen they open on: the size shrinks to the room
// there and the window moves in; minimum sizes give way to a screen smaller than them.

#include <QByteArray>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QWidget;

namespace sondrel::WindowFit {

// What a window manager's title bar and borders are taken to need before the window is shown and the
// real ones are known.
inline constexpr QMargins kDecorationAllowance{2, 32, 2, 6};

// The free part (less panels) of the screen under the window's frame centre, or of the window's screen.
QRect availableArea(const QWidget* window);

// The decoration around the window's client area: as the window system tells it; while it tells none for a
// decorated window that is not shown yet, the one its restored frame was saved with (restoreFrame), else the
// allowance.
QMargins decoration(const QWidget* window);

// Restores, before the window is shown, a frame saved by QWidget::saveGeometry, and places the window by its frame
// as it was saved: the window system puts the decoration it has now around the client area, so the frame comes back
// where it was, not moved by the decoration, and fitting it to the screen before it is shown counts with the
// decoration it was saved with. False when the data is not a saved frame.
bool restoreFrame(QWidget* window, const QByteArray& saved);

// A frame as QWidget::saveGeometry saved it.
struct SavedFrame {
    QRect frame;
    QRect client;
    bool maximizedOrFullScreen = false;
    // The decoration it was saved with; null when it was saved before the window system told one.
    QMargins decoration() const;
};
std::optional<SavedFrame> readSavedFrame(const QByteArray& saved);

// Moves the window, and shrinks it where it must, so that its frame lies inside `available` (the free part
// of its screen by default).
void keepInside(QWidget* window, std::optional<QRect> available = std::nullopt);

// Sizes the window to `size` (shrunk to the room) with its frame centred in `available` (the free part of
// its screen by default).
void centre(QWidget* window, QSize size, std::optional<QRect> available = std::nullopt);

// The minimum size `minimum` as the window's screen (or `available`) lets it keep it.
QSize minimumWithin(const QWidget* window, QSize minimum, std::optional<QRect> available = std::nullopt);

// Once the shown window's real decoration is known, runs `first` (minimum sizes to set anew), then keeps the
// window inside again: the allowance may have been short.
void keepInsideOnceDecorated(QWidget* window, std::function<void()> first = {});

}  // namespace sondrel::WindowFit
