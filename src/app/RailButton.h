#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace sondrel {

// One button of the icon rail: a symbol over a short title, 80 × 74, acting on the press.
class RailButton : public QWidget {
    Q_OBJECT
public:
    RailButton(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString symbol() const { return m_symbol; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Applies the colours, font and background of the selection state and the current theme.
    void refresh();
    // The title as shown (elided to the button's width).
    QString shownTitle() const;

    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTitle();

    QLabel* m_icon;
    QLabel* m_label;
    QString m_title;
    QString m_symbol;
    bool m_selected = false;
};

}  // namespace sondrel
