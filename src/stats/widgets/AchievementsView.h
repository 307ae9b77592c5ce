#pragma once

#include <QList>
#include <QPointer>
#include "shell/widgets/ThemedView.h"

class QScrollArea;

namespace sondrel {

class AchCardView;
class AchHeaderView;
class AchPopover;
class AchievementsController;

// The content of the "Logros" window: the badges as cards in sections ("Ganados", the other earned
// badges, "En progreso") over the theme's background, kept in step with the library by its controller, with a detail popover per card.
class AchievementsView : public ThemedView {
    Q_OBJECT
public:
    // Starts `controller` (a new one when none is given, owned by the view): the first computation runs
    // now, the next ones after every library change, as long as the view exists.
    explicit AchievementsView(AchievementsController* controller = nullptr, QWidget* parent = nullptr);
    ~AchievementsView() override;

    AchievementsController& controller() const { return *m_controller; }
    // The cards of a section in order, and the header of each section (null for one without a title).
    QList<QList<AchCardView*>> cards() const { return m_cards; }
    QList<AchHeaderView*> headers() const { return m_headers; }
    QWidget* content() const { return m_content; }
    AchPopover* popover() const;  // the open detail popover, if any

    // Opens the detail popover of a card (what a click on it does).
    void showDetail(int section, int index);
    void closePopover();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void restyle();
    void relayout();

    AchievementsController* m_controller;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QList<AchHeaderView*> m_headers;
    QList<QList<AchCardView*>> m_cards;
    QPointer<AchPopover> m_popover;
    double m_lastWidth = 0;
};

}  // namespace sondrel
