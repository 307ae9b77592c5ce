/*
 * Shows one of five content pages at a time under a shared top bar with search, summary, sort,
 * view mode, back and action controls. What is on screen follows from the section, the library
 * view mode, an optional drilled-in title and the current child; the navigation methods change
 * these and then refresh the summary and the bar. Search text, sort choices and summaries are
 * routed by the current child, so it has to be set before any of them is applied. Pages report
 * back through hooks: a new summary, or a source to open in the song list. Theme notifications
 * restyle the column and may swap the playlist page.
 */
#include "app/ContentColumnViewController.h"

#include "app/ContentPlaceholders.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/Icons.h"
#include "platform/widgets/MenuRealizer.h"
#include "settings/ThemeManager.h"
#include "shell/ShellStyle.h"
#include "shell/ShellViews.h"
#include "shell/widgets/ThemedView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sondrel {

namespace {
constexpr int kTopBarHeight = 60;
// Widths strictly below this count as narrow: 519 is narrow, 520 is not.
constexpr int kNarrowWidth = 520;
constexpr int kSearchMinimum = 100;
constexpr int kNarrowSearchMinimum = 60;
// The string under which the chosen direction is stored in the user defaults. Changing it would
// leave the stored choice behind.
const QString kSortAscendingKey = QStringLiteral("mac.sortAscending");

// Builds a page from its factory and takes ownership of the raw pointer it returns. An empty
// factory, or one that returns null, gives the titled placeholder instead, so the result is not
// null and the rest of the class can use its pages without checking.
template <class Page, class Placeholder>
std::unique_ptr<Page> made(const std::function<Page*()>& factory, const QString& title)
{
    // Calling an empty std::function throws, so the factory is tested before its result is.
    if (factory)
        if (Page* page = factory())
            return std::unique_ptr<Page>(page);
    return std::make_unique<Placeholder>(title);
}

// The tip doubles as the accessible name, because a button with only an icon has no text for a
// screen reader. The parent owns the returned button.
QToolButton* iconButton(QWidget* parent, const QString& name, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    return button;
}
}  // namespace

// Reads the page factories once, while the column is being constructed. A factory put into
// ShellViews later has no effect on a column that already exists.
ContentColumnViewController::Children ContentColumnViewController::makeChildren()
{
    const ShellViews& views = ShellViews::shared();
    Children children;
    children.songList = made<SongListPage, PlaceholderContent<SongListPage>>(views.songList, tr("Canciones"));
    children.browser =
        made<CollectionBrowserPage, PlaceholderContent<CollectionBrowserPage>>(views.collectionBrowser, tr("Listas"));
    children.rail = made<PlaylistRailPage, PlaceholderContentWithList<PlaylistRailPage>>(views.playlistRail,
                                                                                         tr("Listas"));
    children.groups = made<GroupsPage, PlaceholderContent<GroupsPage>>(views.groups, tr("Álbumes"));
    children.columns =
        made<ColumnsPage, PlaceholderContentWithList<ColumnsPage>>(views.columns, tr("Columnas"));
    return children;
}

ContentColumnViewController::ContentColumnViewController(QWidget* parent)
    : ContentColumnViewController(makeChildren(), parent)
{
}

// Takes ready-made pages; all five must be non-null, as buildView and installHooks dereference
// them unchecked. The widgets and hooks must exist before showSection, which fills the top bar and
// selects a page.
ContentColumnViewController::ContentColumnViewController(Children children, QWidget* parent)
    : QWidget(parent), m_children(std::move(children)), m_viewMode(libraryViewMode::stored())
{
    setObjectName(QStringLiteral("content-column"));
    buildView();
    installHooks();
    // The notification covers settings as well as colours, so after restyling, the playlist page
    // is compared with the setting that chooses its kind.
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) {
        applyTheme();
        recheckPlaylistChild();
    });
    applyTheme();
    // The first page follows from the stored view mode, through showLibraryMode.
    showSection(RailSection::library);
}

// Pages that are widgets themselves go with their unique_ptr; the others' widgets with the container.
ContentColumnViewController::~ContentColumnViewController() = default;

void ContentColumnViewController::buildView()
{
    // The top bar paints the theme's background and moves the window when dragged.
    m_topBar = new ThemedView(ThemedView::Role::background, this);
    m_topBar->setObjectName(QStringLiteral("top-bar"));
    m_topBar->setFixedHeight(kTopBarHeight);
    m_separator = new QWidget(this);
    m_separator->setObjectName(QStringLiteral("top-bar-separator"));
    m_separator->setFixedHeight(1);
    // A plain child widget does not paint its palette's Window colour by itself. Without this the
    // hairline colour set in applyTheme would not show.
    m_separator->setAutoFillBackground(true);
    m_container = new QStackedWidget(this);
    m_container->setObjectName(QStringLiteral("content-container"));
    // The stack takes the pages' widgets as its children. Their order here does not matter,
    // because showChild selects by widget and not by index.
    for (ContentChild child : {ContentChild::songList, ContentChild::browser, ContentChild::playlistRail,
                               ContentChild::groups, ContentChild::columns})
        m_container->addWidget(page(child)->widget());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    column->addWidget(m_separator);
    column->addWidget(m_container, 1);

    m_search = new QLineEdit(m_topBar);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(tr("Buscar"));
    m_search->setAccessibleName(tr("Buscar canciones"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(kSearchMinimum);
    m_search->setMaximumWidth(280);
    // Typing filters the visible page at once. The flag keeps a programmatic clear from filtering
    // whichever page is still current while the column is changing pages.
    connect(m_search, &QLineEdit::textChanged, this, [this]() {
        if (!m_clearingSearch)
            applySearchText();
    });

    m_back = new QToolButton(m_topBar);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAutoRaise(true);
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_back->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // its title is never cut
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, [this]() { backClicked(); });

    m_summary = new QLabel(m_topBar);
    m_summary->setObjectName(QStringLiteral("summary"));
    // Its whole text when there is room (the spacer gives way first); shorter only in a narrow window.
    m_summary->setMinimumWidth(0);
    m_summary->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    m_viewModeButton = iconButton(m_topBar, QStringLiteral("view-mode"), tr("Vista"));
    // The menu is built at the click, so its check mark reflects the mode at that moment. The sort
    // button works the same way.
    connect(m_viewModeButton, &QToolButton::clicked, this,
            [this]() { MenuRealizer::popUpBelow(m_viewModeButton, viewModeMenu(), [this](const MenuSpec& item) {
                handleMenu(item);
            }); });
    m_sortButton = iconButton(m_topBar, QStringLiteral("sort"), tr("Ordenar"));
    connect(m_sortButton, &QToolButton::clicked, this,
            [this]() { MenuRealizer::popUpBelow(m_sortButton, sortMenu(), [this](const MenuSpec& item) {
                handleMenu(item);
            }); });
    m_actionButton = iconButton(m_topBar, QStringLiteral("action"), tr("Agregar música"));
    connect(m_actionButton, &QToolButton::clicked, this, [this]() { primaryAction(); });

    m_topBarStack = new QHBoxLayout(m_topBar);
    m_topBarStack->setContentsMargins(18, 4, 18, 0);  // centred 4 px below the middle
    m_topBarStack->setSpacing(14);
    m_topBarStack->addWidget(m_back);
    // Spare width is shared three parts to the field and one to the spacer, until the field
    // reaches its maximum.
    m_topBarStack->addWidget(m_search, 3);
    m_topBarStack->addStretch(1);
    m_topBarStack->addWidget(m_summary);
    m_topBarStack->addWidget(m_viewModeButton);
    m_topBarStack->addWidget(m_sortButton);
    m_topBarStack->addWidget(m_actionButton);
}

void ContentColumnViewController::installHooks()
{
    // Makes a hook bound to one child. Text from a page that is not current is dropped, so a
    // hidden page that finishes loading cannot overwrite the visible page's summary;
    // refreshSummary fetches the text when that page is shown.
    const auto summaryHook = [this](ContentChild owner) {
        return [this, owner](const QString& text) {
            if (m_current == owner)
                m_summary->setText(text);
        };
    };
    m_children.songList->onSummaryChange = summaryHook(ContentChild::songList);
    m_children.groups->onSummaryChange = summaryHook(ContentChild::groups);
    // The song lists inside the columns and the rail report under their outer page's name, since
    // that is what m_current holds.
    m_children.columns->songList()->onSummaryChange = summaryHook(ContentChild::columns);
    m_children.rail->onSummaryChange = summaryHook(ContentChild::playlistRail);
    m_children.rail->songList()->onSummaryChange = summaryHook(ContentChild::playlistRail);
    // Browser and groups both drill down the same way: the chosen source opens in the main song
    // list, not in a page of their own.
    const auto openHook = [this](const LibrarySource& source, const QString& title) { open(source, title); };
    m_children.browser->onOpen = openHook;
    m_children.groups->onOpen = openHook;
}

// Null only for none; showChild checks for that.
ContentPage* ContentColumnViewController::page(ContentChild child)
{
    switch (child) {
    case ContentChild::songList: return m_children.songList.get();
    case ContentChild::browser: return m_children.browser.get();
    case ContentChild::playlistRail: return m_children.rail.get();
    case ContentChild::groups: return m_children.groups.get();
    case ContentChild::columns: return m_children.columns.get();
    case ContentChild::none: break;
    }
    return nullptr;
}

// The list that the sort menu shows and changes. Columns and rail have song lists of their own;
// for the other children, the browser and groups included, it falls back to the main list.
SongListPage& ContentColumnViewController::sortTarget()
{
    if (m_current == ContentChild::columns)
        return *m_children.columns->songList();
    if (m_current == ContentChild::playlistRail)
        return *m_children.rail->songList();
    return *m_children.songList;
}

void ContentColumnViewController::setSongListFilter(SongListPage& list, const QString& text)
{
    // Compared before the new text is set, as afterwards the two would match. An unchanged filter
    // then costs no reload.
    const bool changed = list.filterText() != text;
    list.setFilterText(text);
    if (changed)
        list.reload();
}

void ContentColumnViewController::resetSongList(SongListPage& list) { list.reset(); }

// Without a settings store the column layout is the default.
bool ContentColumnViewController::usesColumnPlaylistBrowser() const
{
    ThemeManager* store = ThemeManager::shared();
    return !store || store->useColumnPlaylistBrowser();
}

// Goes to the root page of a section, also when it is already the current one: that is how the
// back button and recheckPlaylistChild use it. The section and title change first because the
// later steps read them. The filters of the song lists, groups and columns are then emptied, so a
// search from one page does not linger in another.
void ContentColumnViewController::showSection(RailSection section)
{
    m_section = section;
    m_drilledTitle.reset();
    clearSearchField();
    setSongListFilter(*m_children.songList, QString());
    if (!m_children.groups->filterText().isEmpty())
        m_children.groups->setFilterText(QString());
    m_children.columns->setFilterText(QString());
    setSongListFilter(*m_children.rail->songList(), QString());
    switch (section) {
    case RailSection::library: showLibraryMode(); break;
    case RailSection::playlists: showPlaylistChild(CollectionMode::playlists); break;
    case RailSection::smart: showPlaylistChild(CollectionMode::smart); break;
    // This section has no page here: the current child stays and only the top bar is brought up to
    // date.
    case RailSection::more: break;
    }
    updateTopBar();
}

void ContentColumnViewController::showLibraryMode()
{
    // The kind is set only when it differs, so returning to the same grouping leaves the page's
    // kind untouched.
    const auto showGroups = [this](GroupsPage::Kind kind) {
        if (m_children.groups->kind() != kind)
            m_children.groups->setKind(kind);
        showChild(ContentChild::groups);
    };
    switch (m_viewMode) {
    case LibraryViewMode::list:
        m_children.songList->setSource(libraryAllSongs());
        resetSongList(*m_children.songList);
        showChild(ContentChild::songList);
        break;
    case LibraryViewMode::covers: showGroups(GroupsPage::Kind::covers); break;
    case LibraryViewMode::album: showGroups(GroupsPage::Kind::albums); break;
    case LibraryViewMode::artist: showGroups(GroupsPage::Kind::artists); break;
    case LibraryViewMode::genre: showGroups(GroupsPage::Kind::genres); break;
    case LibraryViewMode::columns: showChild(ContentChild::columns); break;
    }
    // Must follow showChild, since the text goes to the current child. Example: with "abba" typed
    // in the list, choosing covers makes groups current and filters it by "abba". When showSection
    // is the caller, the field has already been cleared and the filter becomes empty.
    applySearchText();
    refreshSummary();
}

// Shows the browser or the rail, depending on the setting. The browser is reloaded on each call,
// the rail only when its mode changes between playlists and smart.
void ContentColumnViewController::showPlaylistChild(CollectionMode mode)
{
    if (!usesColumnPlaylistBrowser()) {
        m_children.browser->setMode(mode);
        m_children.browser->reload();
        showChild(ContentChild::browser);
    } else {
        // Has to be read before setMode, after which the modes would be equal.
        const bool changed = m_children.rail->mode() != mode;
        m_children.rail->setMode(mode);
        if (changed)
            m_children.rail->reload();
        showChild(ContentChild::playlistRail);
    }
    refreshSummary();
}

// Changes only the current child and the visible widget. Callers must refresh the summary and top
// bar themselves. For none, the stack keeps its last widget.
void ContentColumnViewController::showChild(ContentChild child)
{
    if (child == m_current)
        return;
    m_current = child;
    if (ContentPage* shown = page(child))
        m_container->setCurrentWidget(shown->widget());
}

// Drills into a source. The section is left alone, so the back button can return to it and carry
// its title.
void ContentColumnViewController::open(const LibrarySource& source, const QString& title)
{
    m_drilledTitle = title;
    clearSearchField();
    SongListPage& list = *m_children.songList;
    // Set directly and not through setSongListFilter, which could reload the list while it still
    // has the old source.
    list.setFilterText(QString());
    list.setSource(source);
    resetSongList(list);
    showChild(ContentChild::songList);
    refreshSummary();
    updateTopBar();
}

// Stores the mode and applies it where possible. From another section it moves to the library; at
// the library's root it switches the page. While drilled into the library the open list stays, and
// the new mode takes effect on going back.
void ContentColumnViewController::setViewMode(LibraryViewMode mode)
{
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    libraryViewMode::store(mode);
    if (m_section != RailSection::library)
        showSection(RailSection::library);
    else if (!isDrilledIn())
        showLibraryMode();
    // Needed in the drilled-in case too, because the view mode button's icon shows the current
    // mode.
    updateTopBar();
}

// Empties the field only. The pages keep their filters, so each caller has to clear those it needs
// cleared.
void ContentColumnViewController::clearSearchField()
{
    // Signals stay on: the field's own clear button hides on textChanged. Only our filter ignores it.
    m_clearingSearch = true;
    m_search->clear();
    m_clearingSearch = false;
}

// At the root of the playlist sections the shortcut moves to the library first. A drilled-in
// playlist stays open, because its song list can be searched.
void ContentColumnViewController::focusSearch()
{
    if ((m_section == RailSection::playlists || m_section == RailSection::smart) && !isDrilledIn())
        showSection(RailSection::library);
    if (window())
        m_search->setFocus(Qt::ShortcutFocusReason);
}

// Showing the same section again drops the drilled-in title and rebuilds its root page.
void ContentColumnViewController::backClicked() { showSection(m_section); }

// Sends the field's text to the current page. The browser has no filter here, so text is ignored
// while it is shown.
void ContentColumnViewController::applySearchText()
{
    const QString text = m_search->text();
    switch (m_current) {
    case ContentChild::songList: setSongListFilter(*m_children.songList, text); break;
    case ContentChild::playlistRail: setSongListFilter(*m_children.rail->songList(), text); break;
    case ContentChild::groups:
        if (m_children.groups->filterText() != text)
            m_children.groups->setFilterText(text);
        break;
    case ContentChild::columns: m_children.columns->setFilterText(text); break;
    case ContentChild::browser:
    case ContentChild::none: break;
    }
}

// Pulls the summary from the current page, which is needed after a page change because the hooks
// ignored that page while it was hidden. Browser and none give an empty text.
void ContentColumnViewController::refreshSummary()
{
    QString text;
    switch (m_current) {
    case ContentChild::songList: text = m_children.songList->summary(); break;
    case ContentChild::playlistRail: text = m_children.rail->summary(); break;
    case ContentChild::groups: text = m_children.groups->summary(); break;
    case ContentChild::columns: text = m_children.columns->songList()->summary(); break;
    case ContentChild::browser:
    case ContentChild::none: break;
    }
    m_summary->setText(text);
}

// Kept apart from updateTopBar because the width and the settings also decide it. Without a
// settings store the count is taken as wanted.
void ContentColumnViewController::updateSummaryVisibility()
{
    ThemeManager* store = ThemeManager::shared();
    const bool showCount = !store || store->showLibraryCount();
    m_summary->setVisible(contentTopBar::summaryVisible(m_section, isDrilledIn(), m_current, showCount, m_narrow));
}

TopBarVisibility ContentColumnViewController::shownControls() const
{
    // isHidden tells what was set on each control. isVisible would also be false for all of them
    // while the window itself is not shown.
    return {!m_search->isHidden(), !m_sortButton->isHidden(), !m_viewModeButton->isHidden(), !m_back->isHidden(),
            !m_actionButton->isHidden()};
}

// Call after a change of section, child or drilled-in state. It finishes with applyTheme, which
// sets the icons and the back title that depend on the same state.
void ContentColumnViewController::updateTopBar()
{
    const TopBarVisibility v = contentTopBar::visibility(m_section, isDrilledIn(), m_current);
    m_search->setVisible(v.search);
    m_sortButton->setVisible(v.sort);
    m_viewModeButton->setVisible(v.viewMode);
    m_back->setVisible(v.back);
    m_actionButton->setVisible(v.action);
    if (m_current == ContentChild::browser)
        m_summary->clear();
    switch (m_section) {
    case RailSection::library:
        m_actionButton->setToolTip(tr("Agregar música"));
        m_actionButton->setAccessibleName(tr("Agregar música"));
        break;
    case RailSection::playlists:
        m_actionButton->setToolTip(tr("Nueva lista"));
        m_actionButton->setAccessibleName(tr("Nueva lista"));
        break;
    case RailSection::smart:
        m_actionButton->setToolTip(tr("Nueva lista inteligente"));
        m_actionButton->setAccessibleName(tr("Nueva lista inteligente"));
        break;
    case RailSection::more: break;
    }
    applyTheme();
}

// Applies colours and fonts, but also content that depends on state: the view mode icon, the
// action icon and the back title. It therefore runs on navigation as well as on theme changes.
void ContentColumnViewController::applyTheme()
{
    const QColor secondary = ShellStyle::secondaryText();
    const QColor accent = ShellStyle::accent();
    m_summary->setFont(ShellStyle::font(false, 13));
    QPalette summaryPalette = m_summary->palette();
    summaryPalette.setColor(QPalette::WindowText, secondary);
    m_summary->setPalette(summaryPalette);

    Icons::apply(m_sortButton, QStringLiteral("arrow.up.arrow.down"), 17, SymbolWeight::regular, secondary);
    Icons::apply(m_viewModeButton, libraryViewMode::symbolName(m_viewMode), 17, SymbolWeight::regular, secondary);
    if (m_section == RailSection::library)
        Icons::apply(m_actionButton, QStringLiteral("square.and.arrow.down"), 17, SymbolWeight::regular, secondary);
    else if (m_section != RailSection::more)
        Icons::apply(m_actionButton, QStringLiteral("plus"), 18, SymbolWeight::medium, secondary);
    for (QToolButton* button : {m_sortButton, m_viewModeButton, m_actionButton})
        button->setIconSize(QSize(20, 20));
    updateSummaryVisibility();

    Icons::apply(m_back, QStringLiteral("chevron.left"), 14, SymbolWeight::semibold, accent);
    m_back->setFont(ShellStyle::font(true, 15));
    // The leading space keeps the title off the chevron. At a section's root there is no title to
    // show.
    m_back->setText(isDrilledIn() ? QStringLiteral(" ") + railSection::title(m_section) : QStringLiteral(" "));
    QPalette backPalette = m_back->palette();
    backPalette.setColor(QPalette::ButtonText, accent);
    m_back->setPalette(backPalette);

    QPalette separatorPalette = m_separator->palette();
    separatorPalette.setColor(QPalette::Window, ShellStyle::hairline());
    m_separator->setPalette(separatorPalette);
    // Schedules a repaint, so that paintEvent fills the column with the new background.
    update();
}

// Swaps browser and rail when the setting changes while one of them is on screen. Example: the
// browser is shown and the setting now asks for columns, so showSection runs again and picks the
// rail. If the page already fits, nothing happens and the typed search survives a mere colour
// change. A drilled-in list is left alone, since going back reads the setting again.
void ContentColumnViewController::recheckPlaylistChild()
{
    if ((m_section != RailSection::playlists && m_section != RailSection::smart) || isDrilledIn())
        return;
    const bool wantsRail = usesColumnPlaylistBrowser();
    if ((m_current == ContentChild::browser && wantsRail) || (m_current == ContentChild::playlistRail && !wantsRail))
        showSection(m_section);
}

// Each item carries its mode as a raw string, which handleMenu turns back into a mode.
QList<MenuSpec> ContentColumnViewController::viewModeMenu() const
{
    QList<MenuSpec> items;
    for (LibraryViewMode mode : libraryViewMode::allCases())
        items << MenuSpec::item(libraryViewMode::title(mode), QStringLiteral("viewModeChosen"),
                                libraryViewMode::rawValue(mode))
                     .withSymbol(libraryViewMode::symbolName(mode), 14)
                     .withChecked(mode == m_viewMode);
    return items;
}

QList<MenuSpec> ContentColumnViewController::sortMenu()
{
    SongListPage& target = sortTarget();
    QList<MenuSpec> items;
    for (TrackSortKey key : trackSortKey::allCases())
        items << MenuSpec::item(trackSortKey::title(key), QStringLiteral("sortKeyChosen"), trackSortKey::rawValue(key))
                     .withChecked(key == target.sortKey());
    items << MenuSpec::separator();
    // Natural order has no direction, so both direction items are disabled, though one still shows
    // its check mark.
    const bool directional = target.sortKey() != TrackSortKey::natural;
    items << MenuSpec::item(tr("Ascendente"), QStringLiteral("directionChosen"))
                 .withTag(1)
                 .withChecked(target.sortAscending())
                 .withEnabled(directional);
    items << MenuSpec::item(tr("Descendente"), QStringLiteral("directionChosen"))
                 .withTag(0)
                 .withChecked(!target.sortAscending())
                 .withEnabled(directional);
    return items;
}

QList<MenuSpec> ContentColumnViewController::newSmartMenu() const
{
    return {
        MenuSpec::item(tr("Nueva lista inteligente…"), QStringLiteral("newSmartPlaylist"))
            .withSymbol(QStringLiteral("wand.and.stars"), 14),
        MenuSpec::item(tr("Lista por duración…"), QStringLiteral("newDurationPlaylist"))
            .withSymbol(QStringLiteral("clock"), 14),
        MenuSpec::separator(),
        MenuSpec::item(tr("Importar criterios…"), QStringLiteral("importSmartCriteria"))
            .withSymbol(QStringLiteral("square.and.arrow.down"), 14),
    };
}

// Handles the items of all three menus by command name, so the names here must match those the
// menu builders use. A value that is not a string, or not a known raw value, is ignored.
void ContentColumnViewController::handleMenu(const MenuSpec& item)
{
    const ShellViews& views = ShellViews::shared();
    if (item.command == QLatin1String("viewModeChosen")) {
        if (item.value.typeId() == QMetaType::QString)
            if (const auto mode = libraryViewMode::fromRaw(item.value.toString()))
                setViewMode(*mode);
    } else if (item.command == QLatin1String("sortKeyChosen")) {
        if (item.value.typeId() == QMetaType::QString)
            if (const auto key = trackSortKey::fromRaw(item.value.toString()))
                sortTarget().setSortKey(*key);
    } else if (item.command == QLatin1String("directionChosen")) {
        // Matches the tags given in sortMenu: 1 is ascending, 0 descending.
        const bool ascending = item.tag == 1;
        SongListPage& target = sortTarget();
        target.setSortAscending(ascending);
        // There is one stored direction, whichever list was the target.
        UserDefaults::standard().set(kSortAscendingKey, ascending);
        target.reload();
    } else if (item.command == QLatin1String("newSmartPlaylist")) {
        if (views.newSmartPlaylist)
            views.newSmartPlaylist(this);
    } else if (item.command == QLatin1String("newDurationPlaylist")) {
        if (views.newDurationPlaylist)
            views.newDurationPlaylist(this);
    } else if (item.command == QLatin1String("importSmartCriteria")) {
        if (views.importSmartCriteria)
            views.importSmartCriteria();
    }
}

// The action button's meaning follows the section, in step with the tooltip and icon set
// elsewhere. A shell hook that is not installed makes the click do nothing.
void ContentColumnViewController::primaryAction()
{
    const ShellViews& views = ShellViews::shared();
    switch (m_section) {
    case RailSection::library:
        if (views.addMusic)
            views.addMusic();
        break;
    case RailSection::playlists:
        if (views.newPlaylist)
            views.newPlaylist(this);
        break;
    case RailSection::smart:
        // Three choices exist for smart playlists, so the button opens a menu instead of acting
        // directly.
        MenuRealizer::popUpBelow(m_actionButton, newSmartMenu(), [this](const MenuSpec& item) { handleMenu(item); });
        break;
    case RailSection::more: break;
    }
}

void ContentColumnViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = width() < kNarrowWidth;
    // Work is done only when the threshold is crossed. Going from 600 to 540 changes nothing;
    // going on to 519 sets the spacing to 8 and the field's minimum to 60.
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    m_topBarStack->setSpacing(narrow ? 8 : 14);
    // A narrow column gives the search field's room to the back button's title.
    m_search->setMinimumWidth(narrow ? kNarrowSearchMinimum : kSearchMinimum);
    // Reads m_narrow, so it must come after the assignment.
    updateSummaryVisibility();
}

// Fills the whole column with the theme's background, read at each paint, so a theme change needs
// only a repaint.
void ContentColumnViewController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ShellStyle::background());
}

}  // namespace sondrel
