#pragma once

#include <QToolButton>

#include <functional>

namespace sondrel {

// A borderless button that runs a closure when pressed (nothing when none is set).
class StatsActionButton : public QToolButton {
    Q_OBJECT
public:
    explicit StatsActionButton(QWidget* parent = nullptr);

    std::function<void()> onPress;

    void runAction();
};

}  // namespace sondrel
