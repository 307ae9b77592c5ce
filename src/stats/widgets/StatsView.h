#pragma once

#include "shell/widgets/ThemedView.h"
#include "stats/StatsPageModel.h"

#include <QList>
#include <QPair>

class QScrollArea;
class QVBoxLayout;

namespace sondrel {

struct DeviceStat;
struct Track;
class StatsController;

// The content of the "Estadísticas" window: one scrolling page of cards over the theme's background,
// rebuilt from scratch whenever its controller says the page changed.
class StatsView : public ThemedView {
    Q_OBJECT
public:
    // Starts `controller` (a new one when none is given, owned by the view).
    explicit StatsView(StatsController* controller = nullptr, QWidget* parent = nullptr);

    StatsController& controller() const { return *m_controller; }
    // The sections on the page, top to bottom, with their widgets.
    QList<statspage::Section> shownSections() const;
    QWidget* sectionWidget(statspage::Section section) const;
    QWidget* page() const { return m_page; }
    int rebuildCount() const { return m_rebuilds; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* build(statspage::Section section);
    QWidget* makeSummaryCard();
    QWidget* makeWeekComparison();
    QWidget* makeRatingDistribution();
    QWidget* makeWeekdayChart();
    QWidget* makeNeverPlayedRow();
    QWidget* makeLeastPlayedSection();
    QWidget* makeLeastPlayedRow(const Track& track);
    QWidget* makeDeviceSection();
    QWidget* makeDeviceRow(const DeviceStat& stat);

    StatsController* m_controller;
    QScrollArea* m_scroll;
    QWidget* m_page;
    QVBoxLayout* m_stack;
    QList<QPair<statspage::Section, QWidget*>> m_sections;
    int m_rebuilds = 0;
};

}  // namespace sondrel
