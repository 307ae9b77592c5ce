#pragma once

#include "app/RailSection.h"

#include <QMap>
#include <QWidget>

#include <functional>

namespace sondrel {

class RailButton;

// The 104-px column of large buttons at the left of the main window. It only reports choices: the
// main window turns them into content sections and the "Más" menu.
class RailViewController : public QWidget {
    Q_OBJECT
public:
    explicit RailViewController(QWidget* parent = nullptr);

    // Highlights a section ("Más" is never highlighted); with `notify`, also reports it through onSelect.
    void select(RailSection section, bool notify);
    RailSection selected() const { return m_selected; }
    RailButton* button(RailSection section) const { return m_buttons.value(section); }
    // Refreshes every button and the separator.
    void themeChanged();

    std::function<void(RailSection)> onSelect;
    std::function<void(QWidget* anchor)> onMore;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RailSection m_selected = RailSection::library;
    QMap<RailSection, RailButton*> m_buttons;
};

}  // namespace sondrel
