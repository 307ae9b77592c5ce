#pragma once

// A plain strip or panel painted in one colour role of the current theme. It repaints on every
// "themeDidChange" and moves its window when dragged.

#include <QColor>
#include <QWidget>

namespace sondrel {

class ThemedView : public QWidget {
    Q_OBJECT
public:
    enum class Role { background, surface, black, clear };

    explicit ThemedView(Role role, QWidget* parent = nullptr);

    Role role() const { return m_role; }
    void setRole(Role role) { m_role = role; }  // owners call update() after changing it

    // The role's colour in the current theme (the fixed fallbacks without a settings store).
    static QColor colorFor(Role role);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Role m_role;
};

}  // namespace sondrel
