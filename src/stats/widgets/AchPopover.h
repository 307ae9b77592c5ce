#pragma once

#include <QFrame>

namespace sondrel {

// A transient bubble around one content widget, shown above an anchor (below or beside it when there is
// no room above inside the anchor's window); a click elsewhere or Escape closes it.
class AchPopover : public QFrame {
    Q_OBJECT
public:
    explicit AchPopover(QWidget* parent);

    // The widget shown inside; the popover takes it over.
    void setContent(QWidget* content);

    QWidget* content() const { return m_content; }
    void showAbove(QWidget* anchor);

    // Top-left of a popover of `size` shown for `anchor` within `screen`, above the anchor only when it stays
    // inside `window` (the anchor's window; all in global coordinates).
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& screen, const QRect& window);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
};

}  // namespace sondrel
