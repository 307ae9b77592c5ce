/*
 * Builds a column of list badges beside the songs of the chosen list, and carries out the commands
 * of the plus button and the badge menus. What is on screen comes from reload(), which copies the
 * library's lists for the current mode into m_entries, lets m_selection settle which one is
 * chosen, then recreates the badges and points the song page at the choice. Clicks, library
 * signals and theme changes lead back there. Commands that rename or delete go to the library and
 * leave the badges alone; the library's change signals bring the rebuild.
 */
#include "views/rail/PlaylistRailViewController.h"

#include "library/LibraryManager.h"
#include "platform/Debouncer.h"
#include "platform/Dialogs.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Icons.h"
#include "platform/widgets/MenuRealizer.h"
#include "playback/PlayerManager.h"
#include "playlists/PlaylistIOFlows.h"
#include "playlists/PlaylistRailMenus.h"
#include "playlists/SmartlistFlows.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "views/editors/EditorStyle.h"
#include "views/editors/PlaylistEditorViewController.h"
#include "views/editors/SmartPlaylistEditorViewController.h"
#include "views/library/TrackListPage.h"
#include "views/playlists/DurationPlaylistViewController.h"
#include "views/rail/RailPlaylistItemView.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace sondrel {

namespace {

// Returns null for an unknown id. The pointer aims at an element of the library's list, so it must
// not be kept across anything that can change the playlists.
const Playlist* findPlaylist(const QUuid& id)
{
    const QList<Playlist>& lists = LibraryManager::shared().playlists();
    const auto found = std::find_if(lists.cbegin(), lists.cend(), [&](const Playlist& p) { return p.id == id; });
    return found == lists.cend() ? nullptr : &*found;
}

const SmartPlaylist* findSmart(const QUuid& id)
{
    const QList<SmartPlaylist>& lists = LibraryManager::shared().smartPlaylists();
    const auto found = std::find_if(lists.cbegin(), lists.cend(), [&](const SmartPlaylist& s) { return s.id == id; });
    return found == lists.cend() ? nullptr : &*found;
}

}  // namespace

PlaylistRailViewController::PlaylistRailViewController(QWidget* parent)
    : QWidget(parent), m_trackList(std::make_unique<TrackListPage>())
{
    setObjectName(QStringLiteral("playlistRail"));
    setAttribute(Qt::WA_StyledBackground, false);

    m_plusButton = new QToolButton(this);
    m_plusButton->setObjectName(QStringLiteral("plusButton"));
    m_plusButton->setAutoRaise(true);
    m_plusButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_plusButton->setToolTip(tr("Nueva lista"));
    m_plusButton->setAccessibleName(tr("Nueva lista"));
    connect(m_plusButton, &QToolButton::clicked, this, &PlaylistRailViewController::plusClicked);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_document = new QWidget(m_scroll);
    m_document->setAutoFillBackground(false);
    m_stack = new QVBoxLayout(m_document);
    m_stack->setContentsMargins(0, 6, 0, 16);
    m_stack->setSpacing(12);
    m_stack->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_scroll->setWidget(m_document);

    m_divider = new QWidget(this);
    m_divider->setObjectName(QStringLiteral("divider"));
    m_divider->setAutoFillBackground(true);

    m_trackList->widget()->setParent(this);
    // The outer callback is looked up when the summary changes, not now, so the owner can set it
    // after construction.
    m_trackList->onSummaryChange = [this](const QString& text) {
        if (onSummaryChange)
            onSummaryChange(text);
    };

    m_emptyLabel = new QLabel(this);
    m_emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->hide();

    m_reloadDebounce = new Debouncer(120, this, [this] { reload(); });
    LibraryManager& library = LibraryManager::shared();
    connect(&library, &LibraryManager::playlistsChanged, m_reloadDebounce, &Debouncer::trigger);
    connect(&library, &LibraryManager::smartPlaylistsChanged, m_reloadDebounce, &Debouncer::trigger);
    // A theme change skips the debouncer but still needs the full reload, because badge colours
    // are set while the badges are built.
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) { reload(); });
    // Comes last, since it styles and places the children made above. The rail is not shown yet,
    // but a count of zero lets this first build through.
    reload();
}

PlaylistRailViewController::~PlaylistRailViewController()
{
    // The page first; its widget, a child of this one, goes with the other children.
    m_trackList.reset();
}

SongListPage* PlaylistRailViewController::songList() { return m_trackList.get(); }

QString PlaylistRailViewController::summary() const
{
    // Empty without a choice, as the hidden song page may still hold the list that was chosen
    // before.
    return m_selection.selected() ? m_trackList->summary() : QString();
}

PlaylistRailSelection::Mode PlaylistRailViewController::selectionMode() const
{
    return mode() == CollectionMode::smart ? PlaylistRailSelection::Mode::smart : PlaylistRailSelection::Mode::playlists;
}

void PlaylistRailViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The widget already counts as visible here, so this reload gets past the hidden check and
    // clears the mark.
    if (m_stale)
        reload();
}

void PlaylistRailViewController::reload()
{
    // After the constructor's build the count is 1, so a change while hidden stops here; three
    // such changes still cost one rebuild, at the next show.
    if (!isVisible() && m_reloadCount > 0) {
        m_stale = true;
        return;
    }
    m_stale = false;
    ++m_reloadCount;
    const LibraryManager& library = LibraryManager::shared();
    const bool smart = mode() == CollectionMode::smart;
    m_entries.clear();
    QList<LibrarySource> sources;
    if (smart) {
        for (const SmartPlaylist& list : library.smartPlaylists())
            m_entries.append({list.id, LibrarySource::smart(list.id), list.name, list.symbolName, list.colorHex});
    } else {
        for (const Playlist& list : library.playlists())
            m_entries.append({list.id, LibrarySource::playlist(list.id), list.name, list.symbolName, list.colorHex});
    }
    for (const Entry& entry : std::as_const(m_entries))
        sources.append(entry.source);
    // Needs the fresh sources and must run before rebuildItems(), which reads the selection to
    // mark the chosen badge.
    m_selection.reconcile(selectionMode(), sources);
    rebuildItems();
    applyTheme();

    const std::optional<LibrarySource> chosen = m_selection.selected();
    if (!chosen) {
        m_trackList->widget()->hide();
        m_emptyLabel->setText(smart ? tr("Todavía no hay listas inteligentes.")
                                    : tr("Todavía no hay listas.\nCreá una con el botón +."));
        m_emptyLabel->show();
        // The song page keeps its old source, so the owner is told directly that there is no
        // summary.
        if (onSummaryChange)
            onSummaryChange(QString());
    } else {
        m_emptyLabel->hide();
        m_trackList->widget()->show();
        // The page is reset only for another list. A reload with the same choice, say after a
        // theme change, leaves its source as it is.
        if (!(m_trackList->source() == *chosen)) {
            m_trackList->setSource(*chosen);
            m_trackList->reset();
        }
    }
    layoutChildren();
}

void PlaylistRailViewController::rebuildItems()
{
    // A click runs select() and reload() from inside the old badge's own mouse handler, so
    // deleting it here would destroy it in the middle of a call. deleteLater() waits for the event
    // loop, and hiding keeps the old badge off screen until then.
    for (RailPlaylistItemView* view : std::as_const(m_itemViews)) {
        m_stack->removeWidget(view);
        view->hide();
        view->deleteLater();
    }
    m_itemViews.clear();
    const std::optional<LibrarySource> chosen = m_selection.selected();
    QPointer<PlaylistRailViewController> self(this);
    for (const Entry& entry : std::as_const(m_entries)) {
        auto* item = new RailPlaylistItemView(entry.source, m_document);
        item->configure(entry.id, entry.name, entry.symbol, entry.colorHex, chosen && *chosen == entry.source);
        const LibrarySource source = entry.source;
        item->onClick = [self, source] {
            if (self)
                self->select(source);
        };
        item->menuProvider = [self, source]() -> QMenu* { return self ? self->contextMenu(source) : nullptr; };
        m_stack->addWidget(item, 0, Qt::AlignHCenter);
        m_itemViews.append(item);
    }
}

void PlaylistRailViewController::applyTheme()
{
    Icons::apply(m_plusButton, QStringLiteral("plus"), 15, SymbolWeight::semibold, editorStyle::accent());
    m_plusButton->setIconSize(QSize(15, 15));
    QPalette dividerPalette = m_divider->palette();
    if (ThemeManager* store = ThemeManager::shared()) {
        // A quarter-strength text colour, painted through the Window role that the divider's
        // auto-fill uses. Without a theme manager the palette's own Mid colour serves.
        QColor line = hexColor(store->currentTheme().secondaryTextHex);
        line.setAlphaF(0.25f);
        dividerPalette.setColor(QPalette::Window, line);
    } else {
        dividerPalette.setColor(QPalette::Window, palette().color(QPalette::Mid));
    }
    m_divider->setPalette(dividerPalette);
    m_emptyLabel->setFont(editorStyle::font(false, 16));
    QPalette labelPalette = m_emptyLabel->palette();
    labelPalette.setColor(QPalette::WindowText, editorStyle::secondaryText());
    m_emptyLabel->setPalette(labelPalette);
}

void PlaylistRailViewController::layoutChildren()
{
    // The children are placed by hand, as the rail has no layout of its own. With names shown the
    // rail is 104 wide, so a plus button of 24 by 24 sits at x 40, y 14; its bottom() is 37, and
    // the scroll area starts at 37 + 1 + 10 = 48.
    const int railWidth = RailPlaylistItemView::itemWidth();
    const int plusCenter = railWidth / 2;
    const QSize plusSize = m_plusButton->sizeHint();
    m_plusButton->setGeometry(plusCenter - plusSize.width() / 2, 14, plusSize.width(), plusSize.height());
    const int scrollTop = m_plusButton->geometry().bottom() + 1 + 10;
    m_scroll->setGeometry(0, scrollTop, railWidth, std::max(0, height() - scrollTop));
    m_divider->setGeometry(railWidth, 0, 1, height());
    // The divider takes one pixel: at a width of 600 and a rail of 104, the list area starts at
    // 105 and is 495 wide, leaving the label 447. The max calls keep a very small widget from
    // asking for negative sizes.
    const QRect listArea(railWidth + 1, 0, std::max(0, width() - railWidth - 1), height());
    m_trackList->widget()->setGeometry(listArea);
    const int labelWidth = std::max(0, listArea.width() - 48);
    // The width is fixed first so that adjustSize() can find the height of the wrapped text, which
    // the centring below needs.
    m_emptyLabel->setFixedWidth(labelWidth);
    m_emptyLabel->adjustSize();
    m_emptyLabel->move(listArea.center().x() - m_emptyLabel->width() / 2,
                       listArea.center().y() - m_emptyLabel->height() / 2);
}

void PlaylistRailViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void PlaylistRailViewController::select(const LibrarySource& source)
{
    if (m_selection.select(selectionMode(), source))
        reload();
}

void PlaylistRailViewController::plusClicked()
{
    if (mode() == CollectionMode::playlists) {
        PlaylistEditorViewController::present(std::nullopt, this);
        return;
    }
    QPointer<PlaylistRailViewController> self(this);
    // The menu's callback can come after the rail is gone, so it holds a guarded pointer rather
    // than this.
    MenuRealizer::popUpBelow(m_plusButton, playlistRailMenus::newListMenu(), [self](const MenuSpec& item) {
        if (self)
            self->runNewListCommand(item.command);
    });
}

void PlaylistRailViewController::runNewListCommand(const QString& command)
{
    if (command == QLatin1String("newSmart"))
        SmartPlaylistEditorViewController::present(std::nullopt, this);
    else if (command == QLatin1String("newDuration"))
        DurationPlaylistViewController::present(this);
    else if (command == QLatin1String("importCriteria"))
        importSmartlistFiles(this);
}

QMenu* PlaylistRailViewController::contextMenu(const LibrarySource& source)
{
    // The source is captured by value, since the command runs later, when the badge that asked for
    // the menu may already have been replaced.
    QPointer<PlaylistRailViewController> self(this);
    return MenuRealizer::build(playlistRailMenus::contextMenu(source),
                               [self, source](const MenuSpec& item) {
                                   if (self)
                                       self->runListCommand(item.command, source);
                               },
                               this);
}

void PlaylistRailViewController::runListCommand(const QString& command, const LibrarySource& source)
{
    const bool smart = source.kind == LibrarySource::Kind::smart;
    if (!smart && source.kind != LibrarySource::Kind::playlist)
        return;
    // The list is looked up afresh, as it may have been deleted while the menu was open. Past the
    // check below exactly one of the two pointers is set, and smart tells which.
    const Playlist* playlist = smart ? nullptr : findPlaylist(source.id);
    const SmartPlaylist* smartList = smart ? findSmart(source.id) : nullptr;
    if (!playlist && !smartList)
        return;  // gone meanwhile
    LibraryManager& library = LibraryManager::shared();
    if (command == QLatin1String("queue")) {
        const QList<Track> tracks = smart ? library.tracksForSmartPlaylist(*smartList) : library.tracksForPlaylist(*playlist);
        if (!tracks.isEmpty())
            PlayerManager::shared().addToQueue(tracks);
    } else if (command == QLatin1String("edit")) {
        if (smart)
            SmartPlaylistEditorViewController::present(*smartList, this);
        else
            PlaylistEditorViewController::present(*playlist, this);
    } else if (command == QLatin1String("rename")) {
        if (smart)
            return;
        // The library may change while the prompt is open, so the id is copied first and nothing
        // after the prompt reads playlist.
        const QUuid id = playlist->id;
        if (const auto name = promptForText(tr("Renombrar lista"), tr("Renombrar"), playlist->name, this))
            library.renamePlaylist(id, *name);
    } else if (command == QLatin1String("export")) {
        if (smart)
            exportSmartlistFile(*smartList, this);
        else
            PlaylistIO::exportM3U(*playlist, this);
    } else if (command == QLatin1String("delete")) {
        deleteList(source);
    }
}

void PlaylistRailViewController::deleteList(const LibrarySource& source)
{
    // The name for the question comes from the entries last built; a source that is no longer
    // among them is dropped without asking.
    const auto entry = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&](const Entry& e) { return e.source == source; });
    if (entry == m_entries.cend())
        return;
    const bool confirmed =
        Dialogs::shared().confirm(tr("¿Eliminar “%1”?").arg(entry->name), tr("Las canciones no se borran de la biblioteca."),
                                  tr("Eliminar"), tr("Cancelar"), AlertStyle::warning, this);
    if (!confirmed)
        return;
    // A reload during the dialog may have rebuilt m_entries, so entry is not read again, and the
    // library is asked once more in case the list went away meanwhile.
    LibraryManager& library = LibraryManager::shared();
    if (source.kind == LibrarySource::Kind::smart) {
        if (findSmart(source.id))
            library.deleteSmartPlaylist(source.id);
    } else if (findPlaylist(source.id)) {
        library.deletePlaylist(source.id);
    }
}

}  // namespace sondrel
