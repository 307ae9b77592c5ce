/*
 * Lays out the song list's table, the bar shown under a playlist and the message for an empty
 * list, and links them to the controller. Input flows from the table and buttons to the
 * controller; its signals come back to rebuild the bar and message, reapply the colours or scroll.
 * Showing and hiding the widget is passed on as well, so the controller knows when the list is on
 * screen. The constructor connects everything before it lets the controller load.
 */
#include "views/library/TrackListView.h"

#include "platform/widgets/Icons.h"
#include "platform/widgets/MenuRealizer.h"
#include "shell/ShellStyle.h"
#include "views/library/TrackListViewController.h"
#include "views/library/TrackRowDelegate.h"
#include "views/library/TrackTableView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace sondrel {

TrackListView::TrackListView(TrackListViewController* controller, QWidget* parent)
    : ThemedView(Role::background, parent), m_controller(controller)
{
    m_table = new TrackTableView(this);
    m_delegate = new TrackRowDelegate(m_table);
    m_table->setItemDelegate(m_delegate);
    m_table->setModel(controller->model());
    // Has to follow setModel(), which installs a selection model of its own. Sharing the
    // controller's lets both sides see one selection.
    m_table->setSelectionModel(controller->selectionModel());
    m_table->setController(controller);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);

    m_emptyLabel = new QLabel(this);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setMaximumWidth(360);
    // The label floats over the table and is not part of the layout, so clicks on it must pass
    // through to the table.
    m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    buildPlaylistBar();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_bar);

    // The callbacks are stored in the table and may outlast the controller, so they check a weak
    // pointer before each call.
    QPointer<TrackListViewController> weak(controller);
    m_table->onReturn = [weak] { if (weak) weak->returnPressed(); };
    m_table->onSpace = [weak] { if (weak) weak->spacePressed(); };
    m_table->onDelete = [weak] { if (weak) weak->deletePressed(); };
    connect(m_table, &QAbstractItemView::doubleClicked, controller,
            [weak](const QModelIndex& index) { if (weak) weak->doubleClicked(index.row()); });
    connect(m_table, &QWidget::customContextMenuRequested, this, &TrackListView::showContextMenu);
    // A finished thumbnail redraws the whole viewport, with no need to know which rows use it. The
    // overload is spelled out because update() has several.
    connect(m_delegate, &TrackRowDelegate::thumbnailReady, m_table->viewport(), qOverload<>(&QWidget::update));
    connect(controller, &TrackListViewController::rebuilt, this, &TrackListView::rebuilt);
    connect(controller, &TrackListViewController::appearanceChanged, this, [this] {
        applyTheme();
        m_table->viewport()->update();
    });
    connect(controller, &TrackListViewController::scrollToRowRequested, this, [this](int row) {
        m_table->scrollTo(m_controller->model()->index(row));
    });

    applyTheme();
    // The rows are built once the list comes on screen: a list on a page not shown yet (the browser's,
    // a playlist's) would otherwise sort the whole library again at every change of it.
    controller->setShown(false);
    controller->viewDidLoad();
    // Called directly so that the bar and the message match the controller's state whether or not
    // loading emitted the signal.
    rebuilt();
}

void TrackListView::buildPlaylistBar()
{
    m_bar = new ThemedView(Role::background, this);
    // Starts collapsed; rebuilt() gives the bar its height when the controller asks for one.
    m_bar->setFixedHeight(0);
    m_bar->hide();
    m_barSeparator = new QWidget(m_bar);
    m_barSeparator->setFixedHeight(1);
    m_barSeparator->setAutoFillBackground(true);

    m_barAddButton = new QToolButton(m_bar);
    m_barAddButton->setObjectName(QStringLiteral("addSongs"));
    m_barAddButton->setAutoRaise(true);
    m_barAddButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_barAddButton->setToolTip(tr("Agregar canciones"));
    m_barAddButton->setAccessibleName(tr("Agregar canciones"));
    connect(m_barAddButton, &QToolButton::clicked, this, [this] {
        // The source is read at the click, not when the bar is built, since one bar serves
        // whichever playlist is showing.
        if (m_controller->source().kind == LibrarySource::Kind::playlist && m_controller->services().pickTracks)
            m_controller->services().pickTracks(m_controller->source().id);
    });

    struct Spec {
        const char* symbol;
        const char* text;
        std::function<void(QToolButton*)> action;
    };
    // QT_TR_NOOP only marks the texts for translation; the loop below looks them up with tr().
    const Spec specs[] = {
        {"text.badge.plus", QT_TR_NOOP("Agregar a Siguientes"),
         [this](QToolButton* button) {
             MenuRealizer::popUpBelow(button, m_controller->queueMenu(),
                                      [this](const MenuSpec& item) { m_controller->runCommand(item); });
         }},
        {"square.and.arrow.down", QT_TR_NOOP("Importar archivos a esta lista…"),
         [this](QToolButton*) { m_controller->importFilesToPlaylist(); }},
        {"paintpalette", QT_TR_NOOP("Editar lista…"),
         [this](QToolButton*) {
             // The playlist is fetched anew at each click and may be absent, and the service is
             // optional, so both are tested before the call.
             if (const auto playlist = m_controller->currentPlaylist(); playlist && m_controller->services().editPlaylist)
                 m_controller->services().editPlaylist(playlist->id);
         }},
        {"square.and.arrow.up", QT_TR_NOOP("Exportar como M3U…"),
         [this](QToolButton*) {
             if (const auto playlist = m_controller->currentPlaylist(); playlist && m_controller->services().exportPlaylist)
                 m_controller->services().exportPlaylist(playlist->id);
         }},
    };
    auto* row = new QHBoxLayout;
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(16);
    row->addWidget(m_barAddButton);
    row->addStretch(1);
    for (const Spec& spec : specs) {
        auto* button = new QToolButton(m_bar);
        button->setAutoRaise(true);
        const QString text = tr(spec.text);
        button->setToolTip(text);
        button->setAccessibleName(text);
        // The symbol name stays on the button so that applyTheme() can draw the icon again in a
        // new accent colour.
        button->setProperty("symbol", QString::fromLatin1(spec.symbol));
        // Copied out because the specs array ends with this function, while the connection lives
        // as long as the button.
        const auto action = spec.action;
        connect(button, &QToolButton::clicked, this, [button, action] { action(button); });
        row->addWidget(button);
        m_barIconButtons << button;
    }
    auto* column = new QVBoxLayout(m_bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_barSeparator);
    column->addLayout(row, 1);
}

void TrackListView::applyTheme()
{
    const QColor accent = ShellStyle::accent();
    m_emptyLabel->setFont(ShellStyle::font(false, 16));
    // Each palette is copied, changed in one role and set back, which keeps the other roles as
    // they were.
    QPalette labelPalette = m_emptyLabel->palette();
    labelPalette.setColor(QPalette::WindowText, ShellStyle::secondaryText());
    m_emptyLabel->setPalette(labelPalette);

    QPalette separator = m_barSeparator->palette();
    separator.setColor(QPalette::Window, ShellStyle::hairline());
    m_barSeparator->setPalette(separator);

    Icons::apply(m_barAddButton, QStringLiteral("plus.circle"), 15, SymbolWeight::regular, accent);
    m_barAddButton->setText(QStringLiteral(" ") + tr("Agregar canciones…"));
    m_barAddButton->setFont(ShellStyle::font(true, 14));
    QPalette buttonPalette = m_barAddButton->palette();
    buttonPalette.setColor(QPalette::ButtonText, accent);
    m_barAddButton->setPalette(buttonPalette);
    for (QToolButton* button : m_barIconButtons)
        Icons::apply(button, button->property("symbol").toString(), 15, SymbolWeight::regular, accent);
    update();
}

void TrackListView::rebuilt()
{
    // The height doubles as the switch: 0 hides the bar, anything above shows it.
    const int height = m_controller->playlistBarHeight();
    m_bar->setFixedHeight(height);
    m_bar->setVisible(height > 0);
    const QString empty = m_controller->emptyMessage();
    m_emptyLabel->setText(empty);
    m_emptyLabel->setVisible(!empty.isEmpty());
    layoutEmptyLabel();
}

void TrackListView::layoutEmptyLabel()
{
    const QRect area = m_table->geometry();
    // Leaves 12 pixels on each side up to a width of 360: a table 300 wide gives 276, one 800 wide
    // gives 360, and one below 24 gives 0.
    const int width = std::min(360, std::max(0, area.width() - 24));
    // heightForWidth() can answer with no usable height, in which case 60 stands in.
    const int height = m_emptyLabel->heightForWidth(width) > 0 ? m_emptyLabel->heightForWidth(width) : 60;
    m_emptyLabel->setGeometry(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
    m_emptyLabel->raise();
}

void TrackListView::showContextMenu(const QPoint& pos)
{
    const QModelIndex index = m_table->indexAt(pos);
    // A click below the last row is passed as -1, so the controller can still offer a menu for the
    // list itself.
    const QList<MenuSpec> items = m_controller->contextMenu(index.isValid() ? index.row() : -1);
    if (items.isEmpty())
        return;
    // popup() returns at once, so a command may be chosen after the controller has gone.
    QPointer<TrackListViewController> weak(m_controller);
    QMenu* menu = MenuRealizer::build(items, [weak](const MenuSpec& item) { if (weak) weak->runCommand(item); }, this);
    // The position is relative to the viewport, not to the table's outer frame, and has to be
    // mapped from there.
    menu->popup(m_table->viewport()->mapToGlobal(pos));
}

void TrackListView::showEvent(QShowEvent* event)
{
    ThemedView::showEvent(event);
    m_controller->viewDidAppear();
}

void TrackListView::hideEvent(QHideEvent* event)
{
    ThemedView::hideEvent(event);
    // Returns the controller to the state the constructor gave it, off screen until the next show
    // event.
    m_controller->setShown(false);
}

void TrackListView::resizeEvent(QResizeEvent* event)
{
    ThemedView::resizeEvent(event);
    layoutEmptyLabel();
}

}  // namespace sondrel
