#pragma once

// The member's shield, drawn from its seed; a click on it is reported.

#include "prefs/ShieldDesign.h"

#include <QWidget>

#include <cstdint>

namespace sondrel {

class AboutShieldView : public QWidget {
    Q_OBJECT
public:
    explicit AboutShieldView(std::int64_t seed, QWidget* parent = nullptr);

    std::int64_t seed() const { return m_seed; }
    void setSeed(std::int64_t seed);
    const ShieldDesign& design() const { return m_design; }

    QSize sizeHint() const override { return ShieldDesign::kViewSize.toSize(); }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::int64_t m_seed;
    ShieldDesign m_design;
};

}  // namespace sondrel
