#pragma once

#include <QLabel>

namespace sondrel {

// A one-line label that shortens its text at the end with "…" when it is narrower than the text, and
// may be made as narrow as its layout needs.
class StatsElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit StatsElidedLabel(const QString& text, QWidget* parent = nullptr);

    // The text as drawn at the current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace sondrel
