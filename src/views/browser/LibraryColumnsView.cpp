/*
 * Lays out the artist, album and song lists side by side and keeps the first two in step with the
 * controller. Their models and delegates hold no rows but read the controller's lists when asked,
 * so new lists must be followed by a model reset, which columnsReloaded does. A user's selection
 * goes to the controller; after a rebuild the view selects the rows the controller names, with
 * signals blocked so that this does not come back as a new choice.
 */
#include "views/browser/LibraryColumnsView.h"

#include "platform/widgets/TransparentScroll.h"
#include "settings/ThemeManager.h"
#include "shell/ShellStyle.h"
#include "views/browser/ColumnRowDelegate.h"
#include "views/browser/LibraryColumnsViewController.h"
#include "views/browser/RowListModel.h"
#include "views/library/TrackListPage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListView>

#include <algorithm>

namespace sondrel {

LibraryColumnsView::LibraryColumnsView(QWidget* parent)
    : StaleWhileHiddenView(parent), m_songList(std::make_unique<TrackListPage>())
{
    setObjectName(QStringLiteral("library-columns"));
    // The controller has to exist before the models and tables, whose callbacks capture it.
    m_controller = new LibraryColumnsViewController(m_songList.get(), this);
    const LibraryColumnsViewController* controller = m_controller;
    m_artistModel = new RowListModel([controller] { return int(controller->artists().size()); },
                                     [controller](int row) { return controller->artists()[row].title; }, this);
    m_albumModel = new RowListModel([controller] { return int(controller->albums().size()); },
                                    [controller](int row) { return controller->albums()[row].title; }, this);
    m_artistTable = makeTable(QStringLiteral("artist"), m_artistModel, true);
    m_albumTable = makeTable(QStringLiteral("album"), m_albumModel, false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_artistTable);
    auto addDivider = [this, row] {
        auto* divider = new QWidget(this);
        divider->setFixedWidth(1);
        divider->setAutoFillBackground(true);
        m_dividers << divider;
        row->addWidget(divider);
    };
    addDivider();
    row->addWidget(m_albumTable);
    addDivider();
    QWidget* list = m_songList->widget();
    list->setParent(this);
    row->addWidget(list, 1);

    // Connected before loadController below, so that a rebuild it sets off already finds the
    // tables listening.
    connect(m_controller, &LibraryColumnsViewController::columnsReloaded, this, &LibraryColumnsView::columnsReloaded);
    connect(m_controller, &LibraryColumnsViewController::restyled, this, [this] {
        restyleDividers();
        m_artistTable->viewport()->update();
        m_albumTable->viewport()->update();
        syncTableSelection();
    });

    restyleDividers();
    loadController(m_controller);
}

// The song list's widget is a child of this view and goes with it; the page object goes after.
LibraryColumnsView::~LibraryColumnsView() = default;

QListView* LibraryColumnsView::makeTable(const QString& name, RowListModel* model, bool artists)
{
    auto* table = new QListView(this);
    table->setObjectName(name);
    // A width of 0 gives the full widths; resizeEvent puts in the real ones.
    table->setFixedWidth(artists ? listWidths(0).first : listWidths(0).second);
    clearBackground(table);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setUniformItemSizes(true);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    const LibraryColumnsViewController* controller = m_controller;
    table->setItemDelegate(new ColumnRowDelegate(
        [controller, artists](int row) -> std::optional<ColumnRowDelegate::Row> {
            const auto& entries = artists ? controller->artists() : controller->albums();
            if (row < 0 || row >= entries.size())
                return std::nullopt;
            // Bold marks the row without a key, which stands for all entries. The row for tracks
            // lacking an artist or album does have a key, the empty text, and stays regular.
            return ColumnRowDelegate::Row{entries[row].title, entries[row].count, !entries[row].key.has_value()};
        },
        table));
    table->setModel(model);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, table, artists] {
        // Selection changes while the controller announces new lists come from the rebuild, not
        // from the user.
        if (m_controller->isUpdating())
            return;
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        if (rows.isEmpty()) {  // an empty selection is not allowed
            // Ctrl+click can clear the only selected row in this mode, so the controller's row is
            // selected again.
            syncTableSelection();
            return;
        }
        if (artists)
            m_controller->artistRowSelected(rows.first().row());
        else
            m_controller->albumRowSelected(rows.first().row());
    });
    return table;
}

// The two lists share the room left by songs and dividers in the ratio 210 to 230. At 700 the room
// is 338 and the scale about 0.768, which gives 161 and 176 and leaves 361 for the songs. At 600
// both minimums apply, 140 and 150, and the songs get 308. A width of 0 or less gives the full
// widths.
std::pair<int, int> LibraryColumnsView::listWidths(int width)
{
    constexpr int kArtists = 210, kAlbums = 230, kMinArtists = 140, kMinAlbums = 150, kSongs = 360, kDividers = 2;
    const int room = width - kSongs - kDividers;
    if (width <= 0 || room >= kArtists + kAlbums)
        return {kArtists, kAlbums};
    const double scale = std::max(0.0, double(room)) / double(kArtists + kAlbums);
    return {std::max(kMinArtists, int(kArtists * scale)), std::max(kMinAlbums, int(kAlbums * scale))};
}

void LibraryColumnsView::resizeEvent(QResizeEvent* event)
{
    StaleWhileHiddenView::resizeEvent(event);
    // The song list keeps room for its titles: the two lists give up width first.
    const auto [artists, albums] = listWidths(width());
    m_artistTable->setFixedWidth(artists);
    m_albumTable->setFixedWidth(albums);
}

QString LibraryColumnsView::filterText() const { return m_controller->filterText(); }
void LibraryColumnsView::setFilterText(const QString& text) { m_controller->setFilterText(text); }
SongListPage* LibraryColumnsView::songList() { return m_songList.get(); }

// The models are reset first: a reset discards the selection, so rows selected before it would be
// lost.
void LibraryColumnsView::columnsReloaded()
{
    m_artistModel->reset();
    m_albumModel->reset();
    syncTableSelection();
}

void LibraryColumnsView::syncTableSelection()
{
    // Selections the view makes itself never reach the controller.
    const QSignalBlocker artistQuiet(m_artistTable->selectionModel());
    const QSignalBlocker albumQuiet(m_albumTable->selectionModel());
    const auto select = [](QListView* table, int row) {
        const QModelIndex index = table->model()->index(row, 0);
        if (!index.isValid())
            return;
        table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        // The row also becomes the current one, so the arrow keys start from it; NoUpdate keeps
        // this call from altering the selection just made.
        table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    };
    select(m_artistTable, m_controller->artistRow());
    select(m_albumTable, m_controller->albumRow());
    // With the selection models' signals blocked the tables are not told of the change, so they
    // are repainted by hand.
    m_artistTable->viewport()->update();
    m_albumTable->viewport()->update();
}

void LibraryColumnsView::restyleDividers()
{
    const QColor color = ThemeManager::shared() ? ShellStyle::hairline() : QApplication::palette().color(QPalette::Mid);
    for (QWidget* divider : m_dividers) {
        // The dividers fill themselves with their palette's Window color, so a new color means
        // changing a copy of the palette and setting it again.
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, color);
        divider->setPalette(palette);
    }
}

}  // namespace sondrel
