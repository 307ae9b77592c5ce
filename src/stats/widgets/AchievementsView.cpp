/*
 * Shows the controller's sections as a scrolling grid and keeps it current at three depths. New
 * sections run rebuild(), which recreates the widgets and goes on to restyle(), which fills them
 * in and goes on to relayout(), which places them; a theme change enters at restyle() and a new
 * width at relayout(). Headers and cards are held in lists indexed by section, parallel to the
 * controller's list. The single detail popover is closed before cards are replaced or restyled,
 * and when the view hides or is destroyed.
 */
#include "stats/widgets/AchievementsView.h"

#include "platform/NotificationCenter.h"
#include "settings/ThemeManager.h"
#include "stats/AchievementUnlocks.h"
#include "stats/AchievementsController.h"
#include "stats/widgets/AchCardView.h"
#include "stats/widgets/AchDetailView.h"
#include "stats/widgets/AchHeaderView.h"
#include "stats/widgets/AchPopover.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace sondrel {

namespace {
// Nothing is returned without a theme manager, leaving the grid computation to deal with a missing
// size.
std::optional<QString> fontSizeName()
{
    if (const ThemeManager* store = ThemeManager::shared())
        return store->fontSizeName();
    return std::nullopt;
}
}  // namespace

AchievementsView::AchievementsView(AchievementsController* controller, QWidget* parent)
    : ThemedView(Role::background, parent)
    , m_controller(controller ? controller : new AchievementsController(this))
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget())
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content isn't stretched by the scroll area; relayout() sets its size.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_scroll->setWidget(m_content);
    // The viewport is watched rather than this view because its width also changes when the
    // vertical scroll bar comes or goes.
    m_scroll->viewport()->installEventFilter(this);

    connect(m_controller, &AchievementsController::sectionsChanged, this, &AchievementsView::rebuild);
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) {
        closePopover();
        restyle();
        update();
    });
    // Shows whatever sections the controller already holds. The signal is connected above, before
    // start(), so that a change reported by the first computation isn't missed.
    rebuild();
    m_controller->start();
}

AchievementsView::~AchievementsView() { closePopover(); }

void AchievementsView::resizeEvent(QResizeEvent* event)
{
    m_scroll->setGeometry(rect());
    ThemedView::resizeEvent(event);
}

void AchievementsView::hideEvent(QHideEvent* event)
{
    closePopover();
    ThemedView::hideEvent(event);
}

bool AchievementsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        const double width = m_scroll->viewport()->width();
        // Height changes alone don't affect the grid and are skipped. Remembering the width before
        // relayout() matters because the new content height can toggle the scroll bar and bring
        // another resize here.
        if (std::fabs(width - m_lastWidth) > 0.5) {
            m_lastWidth = width;
            relayout();
        }
    }
    return ThemedView::eventFilter(watched, event);
}

AchPopover* AchievementsView::popover() const { return m_popover; }

void AchievementsView::closePopover()
{
    // The popover deletes itself on closing, including when the user dismisses it; the QPointer
    // then turns null, so this check also covers one that is already gone.
    if (m_popover)
        m_popover->close();
    m_popover = nullptr;
}

void AchievementsView::rebuild()
{
    closePopover();
    qDeleteAll(m_headers);
    for (const auto& cards : std::as_const(m_cards))
        qDeleteAll(cards);
    m_headers.clear();
    m_cards.clear();

    const QList<AchSection>& sections = m_controller->sections();
    for (qsizetype s = 0; s < sections.size(); ++s) {
        // A section without a title still gets a null entry, so that an index means the same
        // section in both lists.
        m_headers.append(sections[s].title ? new AchHeaderView(m_content) : nullptr);
        QList<AchCardView*> cards;
        for (qsizetype i = 0; i < sections[s].entries.size(); ++i) {
            auto* card = new AchCardView(m_content);
            // The click carries positions, not pointers to the entry. They stay right because new
            // sections replace all the cards along with their connections.
            connect(card, &AchCardView::clicked, this, [this, s, i] { showDetail(int(s), int(i)); });
            cards.append(card);
        }
        m_cards.append(cards);
    }
    restyle();
}

void AchievementsView::restyle()
{
    const QList<AchSection>& sections = m_controller->sections();
    for (qsizetype s = 0; s < sections.size() && s < m_cards.size(); ++s) {
        if (AchHeaderView* header = m_headers[s])
            header->configure(*sections[s].title, sections[s].countText);
        for (qsizetype i = 0; i < m_cards[s].size(); ++i)
            m_cards[s][i]->configure(sections[s].entries[i], sections[s].large);
    }
    relayout();
}

void AchievementsView::relayout()
{
    m_scroll->setGeometry(rect());
    const double width = m_scroll->viewport()->width();
    const achievements::GridFrames frames =
        achievements::gridFrames(m_controller->sections(), width, fontSizeName());
    for (qsizetype s = 0; s < frames.items.size() && s < m_cards.size(); ++s) {
        if (AchHeaderView* header = m_headers[s]) {
            header->setGeometry(frames.headers[s].toRect());
            // Widgets added to a parent that is already visible stay hidden until shown
            // explicitly, as happens after a rebuild in an open window.
            header->show();
        }
        for (qsizetype i = 0; i < frames.items[s].size(); ++i) {
            m_cards[s][i]->setGeometry(frames.items[s][i].toRect());
            m_cards[s][i]->show();
        }
    }
    // Rounded up so that a fractional height doesn't cut the last row.
    m_content->resize(int(width), int(std::ceil(frames.height)));
}

void AchievementsView::showDetail(int section, int index)
{
    // Positions outside the present cards are ignored, leaving any open popover as it is.
    if (section < 0 || section >= m_cards.size() || index < 0 || index >= m_cards[section].size())
        return;
    closePopover();
    const AchEntry& entry = m_controller->sections()[section].entries[index];
    m_popover = new AchPopover(this);
    // Has to precede the creation of the detail view, whose constructor reads its label colours
    // from the palette it inherits from the popover.
    m_popover->setPalette(window()->palette());
    m_popover->setContent(new AchDetailView(entry, AchievementUnlocks::unlockDate(entry.badge.id), m_popover));
    m_popover->showAbove(m_cards[section][index]);
}

}  // namespace sondrel
