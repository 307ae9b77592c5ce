/*
 * Builds the scrolling statistics page from what the controller holds. Its pageChanged signal runs
 * rebuild(), which deletes the section widgets and makes new ones in the order sections() gives;
 * m_stack shows them and m_sections records which widget belongs to which section. The make
 * functions only read the controller's data and lay out the pieces from statsrows. Button presses
 * go back to the controller, so the view never edits the data itself.
 */
#include "stats/widgets/StatsView.h"

#include "platform/widgets/Icons.h"
#include "shell/ViewHelpers.h"
#include "stats/StatsController.h"
#include "stats/widgets/StatsActionButton.h"
#include "stats/widgets/StatsBarView.h"
#include "stats/widgets/StatsCardView.h"
#include "stats/widgets/StatsHeatmapView.h"
#include "stats/widgets/StatsLineChartView.h"
#include "stats/widgets/StatsRowBuilders.h"
#include "stats/widgets/StatsRuleView.h"
#include "stats/widgets/StatsStyle.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace sondrel {

using namespace statsrows;
using namespace statsstyle;
using statspage::Section;

namespace {

constexpr int kInset = 20;

// Sets the header 8 above the content. Both become children of the returned stack, and an
// accessory goes to the header's right end.
QWidget* section(const QString& title, QWidget* content, const std::optional<QString>& subtitle = std::nullopt,
                 QWidget* accessory = nullptr)
{
    return statsStack({statsSectionHeader(title, subtitle, accessory), content}, 8);
}

QWidget* card(QWidget* content) { return statsCard(content, 12, 14, 12, 14); }

// A null entry stands for a stretching spacer. Views get stretch 0, so a caller that wants one of
// them to grow must raise its factor afterwards through the row's layout.
QWidget* hStack(const QList<QWidget*>& views, int spacing, const QMargins& margins = {})
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    for (QWidget* view : views) {
        if (view)
            layout->addWidget(view, 0, Qt::AlignVCenter);
        else
            layout->addStretch(1);  // a spacer
    }
    return row;
}

QLabel* symbolLabel(const QString& name, double size, const QColor& tint)
{
    auto* label = new QLabel;
    Icons::apply(label, name, size, SymbolWeight::regular, tint);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

// The button shows only an icon, so the tooltip text also serves as its name for assistive tools.
StatsActionButton* symbolButton(const QString& name, const QColor& tint, const QString& toolTip)
{
    auto* button = new StatsActionButton;
    Icons::apply(button, name, 13, SymbolWeight::regular, tint);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Inside the function the name means the parameter, not the function. The new widgets have no
// parent until statsColumns takes them in.
QList<QWidget*> tiles(const QList<statspage::Tile>& tiles)
{
    QList<QWidget*> out;
    for (const statspage::Tile& tile : tiles)
        out << statsMetricTile(tile.value, tile.caption);
    return out;
}

}  // namespace

// Without a controller the view makes its own as a child, which is deleted with it; one that is
// passed in keeps its owner. The initialiser of m_stack uses m_page, so the class must declare
// m_page first.
StatsView::StatsView(StatsController* controller, QWidget* parent)
    : ThemedView(Role::background, parent)
    , m_controller(controller ? controller : new StatsController(this))
    , m_scroll(new QScrollArea(this))
    , m_page(new QWidget)
    , m_stack(new QVBoxLayout(m_page))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page takes on the viewport's width, and as there is no horizontal scroll bar, its
    // sections must be able to shrink to fit. That is why long texts are elided or wrapped.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_page->setAutoFillBackground(false);
    m_stack->setContentsMargins(kInset, kInset, kInset, kInset);
    m_stack->setSpacing(22);
    // From here on the scroll area owns the page, which was created without a parent.
    m_scroll->setWidget(m_page);

    // Connected before start(), so that a change announced during that call is not missed. The
    // direct rebuild() first shows what the controller already has.
    connect(m_controller, &StatsController::pageChanged, this, &StatsView::rebuild);
    rebuild();
    m_controller->start();
}

// Runs each time the view is shown, not just the first, so appeared() is called repeatedly.
void StatsView::showEvent(QShowEvent* event)
{
    ThemedView::showEvent(event);
    m_controller->appeared();
}

// The sections in page order, as recorded by the last rebuild.
QList<Section> StatsView::shownSections() const
{
    QList<Section> out;
    for (const auto& [section, widget] : m_sections)
        out << section;
    return out;
}

// Gives null for a section that is not on the page. The pointer is good only until the next
// rebuild, which deletes the widget.
QWidget* StatsView::sectionWidget(Section wanted) const
{
    for (const auto& [section, widget] : m_sections)
        if (section == wanted)
            return widget;
    return nullptr;
}

void StatsView::rebuild()
{
    ++m_rebuilds;
    // Read before the old sections go, to be set again once the new ones are in place, so that a
    // data change does not send the reader back to the top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // takeAt hands over the layout item but not its widget, so both are deleted. For the stretch
    // at the end widget() is null, and deleting null does nothing.
    while (QLayoutItem* item = m_stack->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The pointers in here have just been deleted, so the list is emptied before it is filled
    // again.
    m_sections.clear();
    for (Section section : m_controller->sections()) {
        QWidget* widget = build(section);
        m_stack->addWidget(widget);
        m_sections.append({section, widget});
    }
    // Takes up the spare height when the page is shorter than the viewport; otherwise the sections
    // would be spread over it.
    m_stack->addStretch(1);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Returns a new widget without a parent for one section; rebuild() hands it to the page by adding
// it to m_stack. Short sections are put together here, longer ones in the make functions.
QWidget* StatsView::build(Section which)
{
    const StatsSnapshot& s = m_controller->snapshot();
    switch (which) {
    case Section::summary:
        return makeSummaryCard();
    case Section::devices:
        return makeDeviceSection();
    case Section::streak:
        return section(tr("🔥 Racha de escucha"),
                       card(statsColumns({statsMetricTile(QString::number(s.currentStreak), tr("racha actual (días)")),
                                          statsMetricTile(QString::number(s.longestStreak), tr("récord (días)"))})));
    case Section::weekComparison:
        return section(tr("📊 Esta semana vs. la pasada"), card(makeWeekComparison()));
    case Section::ratings:
        return section(tr("⭐️ Distribución de calificaciones"), card(makeRatingDistribution()));
    case Section::last30Days: {
        const QString title = tr("📈 Reproducciones — últimos 30 días");
        auto* chart = new StatsLineChartView;
        QList<Date> dates;
        QList<qint64> values;
        // Both lists grow together, which gives them the equal lengths the chart needs. With fewer
        // than two days the chart keeps its place but stays blank.
        for (const StatsSnapshot::DayCount& day : s.playsLast30Days) {
            dates << day.date;
            values << day.count;
        }
        chart->setSeries(dates, values);
        // The chart is painted and has no child labels, so assistive tools would otherwise find no
        // name for it.
        chart->setAccessibleName(title);
        return section(title, card(chart));
    }
    case Section::heatmap: {
        const QString title = tr("🗓️ Mapa de calor de racha");
        auto* map = new StatsHeatmapView;
        // The largest count goes along with the cells because the map measures each day's shade
        // against it.
        map->setCells(s.heatmap, s.maxHeatmapCount);
        map->setAccessibleName(title);
        QLabel* caption =
            wrappingLabel(tr("Cada cuadrado es un día — más oscuro, más escuchaste. Últimas 14 semanas."),
                          statsstyle::font(false, 12), secondaryText());
        return section(title, card(statsStack({map, caption}, 10)));
    }
    case Section::weekdays:
        return section(tr("📅 Por día de la semana"), card(makeWeekdayChart()));
    case Section::topThisMonth:
    case Section::topTracks: {
        // Both lists hold tracks and share the same rows; only the source and the title differ.
        const QList<Track>& tracks = which == Section::topThisMonth ? s.topThisMonth : s.topTracks;
        QList<QWidget*> rows;
        // The list counts from 0 and the ranks from 1, so the first track is shown as 1.
        for (qsizetype i = 0; i < tracks.size(); ++i)
            rows << statsTrackRow(int(i + 1), tracks[i]);
        const QString title =
            which == Section::topThisMonth ? tr("🗓 Top del mes") : QStringLiteral("🔥 ") + tr("Más escuchado");
        return section(title, statsListCard(rows));
    }
    case Section::topArtists:
    case Section::topGenres:
    case Section::topAlbums: {
        // The last branch of the two conditions stands for topAlbums, here and in the title below.
        // A further section added to this case would be shown as albums unless both are extended.
        const QList<StatsSnapshot::NamedCount>& entries =
            which == Section::topArtists ? s.topArtists : which == Section::topGenres ? s.topGenres : s.topAlbums;
        QList<QWidget*> rows;
        for (const StatsSnapshot::NamedCount& entry : entries)
            rows << statsNameCountRow(entry.name, entry.plays);
        const QString title = which == Section::topArtists  ? tr("🎤 Artistas favoritos")
                              : which == Section::topGenres ? tr("🎸 Géneros favoritos")
                                                            : tr("💿 Álbumes favoritos");
        return section(title, statsListCard(rows), tr("por reproducciones"));
    }
    case Section::leastPlayed:
        return makeLeastPlayedSection();
    case Section::neverPlayed:
        // One row in a card, without a section header, as the row carries its own label.
        return card(makeNeverPlayedRow());
    }
    // Reached only for a value that no case handles. An empty widget, not null, lets rebuild() add
    // the result without a check.
    return new QWidget;
}

// Two lines of tiles with a horizontal rule between them. Each line divides its width by itself,
// so tiles stand exactly below one another only when both lines have the same number.
QWidget* StatsView::makeSummaryCard()
{
    const StatsSnapshot& s = m_controller->snapshot();
    QWidget* content = statsStack({statsColumns(tiles(statspage::summaryFirstLine(s))), new StatsRuleView(false),
                                   statsColumns(tiles(statspage::summarySecondLine(s)))},
                                  8);
    return statsCard(content, 8, 14, 8, 14);
}

QWidget* StatsView::makeWeekComparison()
{
    const StatsSnapshot& s = m_controller->snapshot();
    const statspage::Trend trend = statspage::trend(s);
    // Up is green and down is red; anything else takes the neutral text colour. The symbol is
    // chosen from the same trend, so the two agree.
    const QColor tint = trend == statspage::Trend::up     ? systemGreen()
                        : trend == statspage::Trend::down ? systemRed()
                                                          : secondaryText();
    QLabel* symbol = symbolLabel(statspage::trendSymbol(trend), 24, tint);
    symbol->setObjectName(QStringLiteral("trend"));
    // The null entries are spacers that share the spare width equally on either side of the
    // symbol. It sits in the exact middle only when both week columns are equally wide.
    return hStack({statsWeekColumn(tr("Esta semana"), s.playsThisWeek, Qt::AlignLeft), nullptr, symbol, nullptr,
                   statsWeekColumn(tr("La semana pasada"), s.playsLastWeek, Qt::AlignRight)},
                  8);
}

QWidget* StatsView::makeRatingDistribution()
{
    const StatsSnapshot& s = m_controller->snapshot();
    QList<QWidget*> rows;
    // Goes from the last entry to the first, turning the snapshot's order upside down. The index
    // is signed so that it can reach -1 and end the loop; an empty list starts there and leaves
    // only the note.
    for (qsizetype i = s.ratingDistribution.size() - 1; i >= 0; --i) {
        const StatsSnapshot::RatingCount& entry = s.ratingDistribution[i];
        // This constructor repeats the character, so an entry with 3 stars gives "★★★".
        QLabel* stars = singleLineLabel(QString(entry.stars, QChar(0x2605)), statsstyle::font(false, 12), secondaryText());
        // The same width in each row makes the bars start at one x: 72 plus the gap of 12 is 84.
        stars->setFixedWidth(72);
        // Bars are measured against the largest count, not the total: with a maximum of 20, a
        // count of 5 fills a quarter. The conversion to double comes before the division, which
        // would otherwise drop the fraction and give 0.
        auto* bar = new StatsBarView(double(entry.count) / double(s.maxRatingCount), accent(), 6, 3, 16);
        QLabel* count = statsCountLabel(QString::number(entry.count), 12);
        count->setFixedWidth(40);
        QWidget* row = hStack({stars, bar, count}, 12);
        // hStack added the bar with stretch 0; now it takes the spare width. The cast relies on
        // hStack creating a QHBoxLayout, so a change of layout type there must be followed here.
        static_cast<QHBoxLayout*>(row->layout())->setStretchFactor(bar, 1);
        rows << row;
    }
    rows << wrappingLabel(statspage::unratedNote(s.unratedPercentage), statsstyle::font(false, 12), secondaryText());
    return statsStack(rows, 10);
}

QWidget* StatsView::makeWeekdayChart()
{
    const StatsSnapshot& s = m_controller->snapshot();
    QList<QWidget*> rows;
    for (const StatsSnapshot::WeekdayCount& day : s.weekdayCounts) {
        QLabel* name = singleLineLabel(day.name, statsstyle::font(true, 12), secondaryText());
        name->setFixedWidth(36);
        // Compared by value, so days that tie for the maximum are all drawn at full strength and
        // the others at half.
        const bool top = day.count == s.maxWeekdayCount;
        // Thickness and row height are both 20, so the bar is meant to take the row's full height,
        // unlike the slim rating bars of 6 in 16.
        auto* bar = new StatsBarView(statspage::weekdayFraction(day.count, s.maxWeekdayCount),
                                     top ? primaryText() : withAlpha(primaryText(), 0.5), 20, 4, 20);
        QLabel* count = statsCountLabel(QString::number(day.count), 12);
        // The counts are right-aligned in a fixed width, so their digits line up and the bars all
        // end at the same x.
        count->setFixedWidth(56);
        QWidget* row = hStack({name, bar, count}, 10);
        static_cast<QHBoxLayout*>(row->layout())->setStretchFactor(bar, 1);
        rows << row;
    }
    return statsStack(rows, 10);
}

QWidget* StatsView::makeNeverPlayedRow()
{
    // Falls back to the plain headphones when the symbol set lacks the crossed-out ones.
    const QString symbol =
        symbols::contains(QStringLiteral("headphones.slash")) ? QStringLiteral("headphones.slash") : QStringLiteral("headphones");
    QLabel* label = singleLineLabel(tr("Sin reproducir"), statsstyle::font(false, 14), primaryText());
    QLabel* count = singleLineLabel(statspage::neverPlayedText(m_controller->snapshot().neverPlayedCount),
                                    statsstyle::font(false, 14), secondaryText(), Qt::AlignRight | Qt::AlignVCenter);
    count->setObjectName(QStringLiteral("neverPlayedCount"));
    // A single-line label may be squeezed to nothing, so the count is given its full text width as
    // a minimum and the label beside it is shortened instead. The width is measured after text and
    // font are set, as it depends on both.
    count->setMinimumWidth(count->sizeHint().width());
    QWidget* row = hStack({symbolLabel(symbol, 14, primaryText()), label, count}, 8, QMargins(0, 7, 0, 7));
    static_cast<QHBoxLayout*>(row->layout())->setStretchFactor(label, 1);
    return row;
}

QWidget* StatsView::makeLeastPlayedSection()
{
    auto* deleteAll = new StatsActionButton;
    deleteAll->setText(tr("Eliminar todas"));
    deleteAll->setFont(statsstyle::font(false, 12));
    deleteAll->setAccessibleName(tr("Eliminar todas"));
    deleteAll->setObjectName(QStringLiteral("deleteAll"));
    // Changes one colour in a copy of the button's palette and sets it back, so the other roles
    // stay as they were.
    QPalette palette = deleteAll->palette();
    palette.setColor(QPalette::ButtonText, systemRed());
    deleteAll->setPalette(palette);
    // A QPointer turns null when its object is destroyed. Without a controller the press does
    // nothing; without the view the controller gets a null window. The window is looked up at the
    // press, so it is the one the view is in at that time.
    deleteAll->onPress = [controller = QPointer<StatsController>(m_controller), view = QPointer<StatsView>(this)] {
        if (controller)
            controller->confirmDeleteLeastPlayed(view ? view->window() : nullptr);
    };
    QList<QWidget*> rows;
    // The rows come from the snapshot as it is now; after a deletion they change only through the
    // next rebuild.
    for (const Track& track : m_controller->snapshot().leastPlayed)
        rows << makeLeastPlayedRow(track);
    return section(tr("😴 Menos escuchadas"), statsListCard(rows), std::nullopt, deleteAll);
}

QWidget* StatsView::makeLeastPlayedRow(const Track& track)
{
    QWidget* text = statsStack({singleLineLabel(displayTitle(track), statsstyle::font(false, 14), primaryText()),
                                singleLineLabel(track.artist, statsstyle::font(false, 12), secondaryText())},
                               2);
    StatsActionButton* remove = symbolButton(QStringLiteral("trash"), systemRed(), tr("Eliminar"));
    remove->setObjectName(QStringLiteral("deleteTrack"));
    // Captures a copy of the track, because the reference belongs to the caller and need not last
    // until the button is pressed.
    remove->onPress = [controller = QPointer<StatsController>(m_controller), view = QPointer<StatsView>(this),
                       track] {
        if (controller)
            controller->confirmDeleteTrack(track, view ? view->window() : nullptr);
    };
    QWidget* row = hStack({text, statsCountLabel(statspage::timesText(track.playCount), 12), remove}, 12,
                          QMargins(0, 7, 0, 7));
    // The text takes the spare width, which pushes count and button to the right edge and lines
    // them up from row to row.
    static_cast<QHBoxLayout*>(row->layout())->setStretchFactor(text, 1);
    return row;
}

QWidget* StatsView::makeDeviceSection()
{
    QList<QWidget*> rows;
    // The devices come from the controller directly, not from the snapshot that feeds the other
    // sections.
    for (const DeviceStat& stat : m_controller->deviceStats())
        rows << makeDeviceRow(stat);
    return section(tr("Reproducciones"), statsListCard(rows));
}

QWidget* StatsView::makeDeviceRow(const DeviceStat& stat)
{
    // The second line is worked out from the clock at this moment, so a text that depends on the
    // time stays as it is until the next rebuild.
    QWidget* text =
        statsStack({singleLineLabel(stat.name, statsstyle::font(false, 14), primaryText()),
                    singleLineLabel(statspage::deviceDetailText(stat.isThisDevice, stat.updated, Clock::now()),
                                    statsstyle::font(false, 12), secondaryText())},
                   2);
    // Guards shared by both buttons: each closure keeps its own copies, along with a copy of the
    // device's data.
    const QPointer<StatsController> controller(m_controller);
    const QPointer<StatsView> view(this);
    StatsActionButton* rename = symbolButton(QStringLiteral("pencil"), secondaryText(), tr("Cambiar nombre"));
    rename->setObjectName(QStringLiteral("renameDevice"));
    rename->onPress = [controller, view, stat] {
        if (controller)
            controller->promptRenameDevice(stat, view ? view->window() : nullptr);
    };
    StatsActionButton* remove = symbolButton(QStringLiteral("xmark.circle"), secondaryText(), tr("Quitar"));
    remove->setObjectName(QStringLiteral("removeDevice"));
    if (stat.isThisDevice) {
        // Keeps its place in the row, unseen and inert.
        remove->setToolTip(QString());
        remove->setAccessibleName(QString());
        remove->setEnabled(false);
        QSizePolicy policy = remove->sizePolicy();
        // A hidden widget normally takes no room in a layout. Without this the count and the
        // rename button would move right by the button's width and the gap of 12, out of line with
        // the other devices' rows.
        policy.setRetainSizeWhenHidden(true);
        // sizePolicy() returns a copy, so the change takes effect only when it is set back.
        remove->setSizePolicy(policy);
        // An explicit hide() lasts when the row is shown later; Qt shows only those children that
        // were not hidden this way.
        remove->hide();
    } else {
        // Set only for other devices; for this one onPress stays empty, so even a direct
        // runAction() does nothing.
        remove->onPress = [controller, view, stat] {
            if (controller)
                controller->confirmRemoveDevice(stat, view ? view->window() : nullptr);
        };
    }
    QWidget* row = hStack({text, statsCountLabel(statspage::timesText(stat.totalPlays), 12), rename, remove}, 12,
                          QMargins(0, 7, 0, 7));
    static_cast<QHBoxLayout*>(row->layout())->setStretchFactor(text, 1);
    return row;
}

}  // namespace sondrel
