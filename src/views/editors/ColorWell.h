#pragma once

// A colour swatch button: a click opens the shared colour panel (QColorDialog) on its colour; each
// colour picked there becomes the well's colour and is reported through colorPicked.

#include <QColor>
#include <QPointer>
#include <QPushButton>

class QColorDialog;

namespace sondrel {

class ColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);
    ~ColorWell() override;

    QColor color() const { return m_color; }
    // Shows a colour without reporting it.
    void setColor(const QColor& color);
    // Takes a colour as if picked in the panel.
    void pick(const QColor& color);
    // Whether the colour panel is open for this well; closing it deactivates the well.
    bool isActive() const;
    void deactivate();

Q_SIGNALS:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openPanel();

    QColor m_color = Qt::white;
    QPointer<QColorDialog> m_panel;
};

}  // namespace sondrel
