#pragma once

// An image-only borderless button: its symbol icon centred, faded while disabled and pressed. The
// tooltip and the accessible name are the same text.

#include "platform/Symbols.h"
#include "shell/NowPlayingPresenter.h"

#include <QAbstractButton>

namespace sondrel {

class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SymbolButton(QWidget* parent = nullptr);

    // Symbol, size, weight, tint and tooltip in one step.
    void setFace(const ButtonFace& face, SymbolWeight weight);
    void setLabel(const QString& text);
    QColor tint() const { return m_tint; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
};

}  // namespace sondrel
