#pragma once

// A small self-drawn swatch of a theme (118 × 64): background card, surface bar with the accent dot,
// the name, and a border that shows selection. The theme editor's live preview.

#include "settings/AppTheme.h"

#include <QWidget>

#include <functional>

namespace sondrel {

class ThemeSwatchView : public QWidget {
    Q_OBJECT
public:
    explicit ThemeSwatchView(AppTheme theme, QWidget* parent = nullptr);

    const AppTheme& theme() const { return m_theme; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    std::function<void()> onClick;
    std::function<void()> onEdit;
    std::function<void()> onDelete;

    // The accent dot's colour: the theme's accent, else the stored custom accent, else "#4F46E5".
    QColor accentColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    AppTheme m_theme;
    bool m_selected = false;
};

}  // namespace sondrel
