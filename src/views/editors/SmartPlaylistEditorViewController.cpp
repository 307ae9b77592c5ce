/*
 * Runs the smart playlist sheet, with the edited values in m_model and the widgets around it.
 * Handlers write a change into the model; where it matters to the rules or the result, they
 * rebuild the rule rows if needed and call refreshValidation, which sets the Save button and the
 * hint and triggers the delayed preview. Rule rows are disposable: they are made from
 * m_model.rules and refer back to their rule by id. The appearance pop-up reports into the model
 * through a callback. The library is read at each check and written to in save alone.
 */
#include "views/editors/SmartPlaylistEditorViewController.h"

#include "library/LibraryManager.h"
#include "platform/Debouncer.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Icons.h"
#include "playlists/SmartRuleKinds.h"
#include "playlists/VanishedList.h"
#include "shell/ShellStyle.h"
#include "views/editors/EditorStyle.h"
#include "views/editors/SmartAppearancePickerViewController.h"
#include "views/editors/SmartIconBadgeView.h"
#include "views/editors/SmartRuleRowFactory.h"
#include "views/editors/SmartSheetBackgroundView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sondrel {

namespace {

// A pop-up with an edge, so that it stands out from the sheet under it on every theme. The edge is painted: a style
// sheet would hand the widgets inside the application's palette instead of the pop-up's.
class EdgedPopup : public QFrame {
public:
    // Qt::Popup makes it a window of its own that closes on a press outside it, while the parent
    // still owns it.
    EdgedPopup(QWidget* parent, const QColor& edge) : QFrame(parent, Qt::Popup), m_edge(edge) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_edge);
        // A one-pixel pen draws one pixel beyond the given width and height. For a pop-up 100
        // wide, a rectangle of 99 covers pixels 0 to 99, so the right and bottom edges stay
        // visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor m_edge;
};

}  // namespace

SmartPlaylistEditorViewController::SmartPlaylistEditorViewController(std::optional<SmartPlaylist> editing,
                                                                     QWidget* parent)
    : QDialog(parent), m_model(std::move(editing))
{
    setObjectName(QStringLiteral("smartPlaylistEditor"));
    setWindowTitle(m_model.isNew() ? tr("Nueva lista inteligente") : tr("Criterios"));
    // Has to exist before the first refreshValidation, which triggers it. The preview is then
    // worked out in this callback and not inside the handler of each keystroke.
    m_previewWork = new Debouncer(200, this, [this] { updatePreview(); });
    buildView();
    // The rule rows are made anew as well, so that they are built under the new theme. The
    // appearance comes first because applyStyles reads colours from the palettes of the widgets.
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) {
        editorStyle::applyThemeAppearance(this);
        applyStyles();
        rebuildRuleRows();
    });
    editorStyle::applyThemeAppearance(this);
    applyStyles();
    rebuildRuleRows();
    const auto& orders = SmartSortOrders::allCases();
    // The pop-up's items stand in the order of allCases, so a position there is also the item's
    // index: the third order gives 2. Setting the index in code does not emit activated, so
    // sortChanged does not run.
    m_sortPopup->setCurrentIndex(int(std::find(orders.begin(), orders.end(), m_model.sortOrder) - orders.begin()));
    refreshValidation();
}

// Closes the pop-up while the editor's members still exist, rather than leaving it to the later
// deletion of child widgets.
SmartPlaylistEditorViewController::~SmartPlaylistEditorViewController() { closePopover(); }

// Returns null when the presenter already shows a sheet. Otherwise open returns at once with the
// sheet still on screen, and the sheet deletes itself when closed, so a caller that keeps the
// pointer needs a guarded one.
SmartPlaylistEditorViewController* SmartPlaylistEditorViewController::present(std::optional<SmartPlaylist> editing,
                                                                              QWidget* presenter)
{
    if (editorStyle::isPresenting(presenter))
        return nullptr;
    auto* sheet = new SmartPlaylistEditorViewController(std::move(editing), presenter);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

// Just records the wanted look; the font and colour come from applyStyles, which goes through the
// records again after a theme change. A label made after applyStyles has run stays unstyled until
// its next run.
QLabel* SmartPlaylistEditorViewController::styledLabel(const QString& text, double size, bool bold, bool secondary)
{
    auto* label = new QLabel(text, this);
    m_styledLabels.append({label, size, bold, secondary});
    return label;
}

// The fixed label width lines up the controls of all form rows. A view whose "flexible" property
// is true takes the spare width, so the property has to be set before this call. In a row without
// one, the stretch at the end takes the space and the controls stay on the left.
QWidget* SmartPlaylistEditorViewController::makeFormRow(const QString& text, const QList<QWidget*>& views)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* label = styledLabel(text + QLatin1Char(':'), 13, false, true);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(100);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    for (QWidget* view : views)
        layout->addWidget(view, view->property("flexible").toBool() ? 1 : 0, Qt::AlignVCenter);
    layout->addStretch(0);
    return row;
}

// Builds the sheet from top to bottom. Each control gets its value from the model before its
// signal is connected, so filling in the sheet does not run the handlers.
void SmartPlaylistEditorViewController::buildView()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* root = new SmartSheetBackgroundView(ThemedView::Role::background, this);
    outer->addWidget(root);
    setFixedWidth(700);
    resize(700, 640);

    auto* stack = new QVBoxLayout(root);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(12);

    m_titleLabel = styledLabel(m_model.isNew() ? tr("Nueva lista inteligente") : tr("Criterios"), 18, true, false);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    stack->addWidget(m_titleLabel);

    m_nameField = new QLineEdit(m_model.name, this);
    m_nameField->setObjectName(QStringLiteral("smart.name"));
    m_nameField->setPlaceholderText(tr("Mis favoritas"));
    m_nameField->setProperty("flexible", true);
    connect(m_nameField, &QLineEdit::textChanged, this, &SmartPlaylistEditorViewController::nameChanged);
    stack->addWidget(makeFormRow(tr("Nombre"), {m_nameField}));

    m_badge = new SmartIconBadgeView(36, this);
    m_badge->setObjectName(QStringLiteral("badge"));
    m_badge->setToolTip(tr("Personalizar"));
    m_badge->setAccessibleName(tr("Personalizar"));
    m_badge->configure(m_model.symbolName, m_model.colorHex);
    // onClick is a plain callback, which Qt does not disconnect when the editor goes as it does a
    // connection, hence the guarded pointer.
    QPointer<SmartPlaylistEditorViewController> self(this);
    m_badge->onClick = [self] {
        if (self)
            self->toggleAppearancePopover();
    };
    auto* customize = new QPushButton(tr("Personalizar"), this);
    customize->setObjectName(QStringLiteral("customizeButton"));
    // Push buttons in a dialog are auto-default, so Return would press the one with the focus.
    // Turning this off here and on the other buttons leaves Return to the Save button.
    customize->setAutoDefault(false);
    connect(customize, &QPushButton::clicked, this, &SmartPlaylistEditorViewController::customizeClicked);
    auto* dice = new QPushButton(QStringLiteral("🎲"), this);
    dice->setObjectName(QStringLiteral("diceButton"));
    dice->setFlat(true);
    dice->setAutoDefault(false);
    QFont diceFont = dice->font();
    diceFont.setFamilies({QStringLiteral("Noto Color Emoji"), diceFont.family()});
    diceFont.setPixelSize(20);
    dice->setFont(diceFont);
    dice->setToolTip(tr("Aleatorio"));
    connect(dice, &QPushButton::clicked, this, &SmartPlaylistEditorViewController::randomizeAppearance);
    stack->addWidget(makeFormRow(tr("Ícono"), {m_badge, customize, dice}));

    auto* match = new QWidget(this);
    auto* matchLayout = new QHBoxLayout(match);
    matchLayout->setContentsMargins(0, 0, 0, 0);
    matchLayout->setSpacing(0);
    auto* group = new QButtonGroup(match);
    // Clicking the checked segment leaves it checked, so the choice cannot end up with neither.
    group->setExclusive(true);
    m_matchAll = new QPushButton(tr("Cumple TODAS (AND)"), match);
    m_matchAny = new QPushButton(tr("Cumple ALGUNA (OR)"), match);
    for (QPushButton* segment : {m_matchAll, m_matchAny}) {
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        group->addButton(segment);
        matchLayout->addWidget(segment);
    }
    m_matchAll->setObjectName(QStringLiteral("matchAll"));
    m_matchAny->setObjectName(QStringLiteral("matchAny"));
    (m_model.matchAll ? m_matchAll : m_matchAny)->setChecked(true);
    connect(m_matchAll, &QPushButton::clicked, this, [this] { matchChanged(true); });
    connect(m_matchAny, &QPushButton::clicked, this, [this] { matchChanged(false); });
    stack->addWidget(makeFormRow(tr("Coincidencia"), {match}));

    auto* sectionHeader = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(sectionHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(styledLabel(tr("Criterios"), 13, true, false), 0, Qt::AlignVCenter);
    headerLayout->addStretch(1);
    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setText(tr("Agregar criterio"));
    m_addButton->setIcon(Icons::icon(QStringLiteral("plus.circle"), 13));
    m_addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    auto* addMenu = new QMenu(m_addButton);
    const QList<SmartRuleKind>& kinds = smartRuleKinds::all();
    // The tag is the position in smartRuleKinds::all(), which addRuleChosen hands to the model.
    // The menu therefore has to be filled from that same list, without skipping or sorting.
    for (int tag = 0; tag < kinds.size(); ++tag) {
        QAction* item = addMenu->addAction(Icons::icon(kinds[tag].symbol, 13), kinds[tag].title);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { addRuleChosen(tag); });
    }
    m_addButton->setMenu(addMenu);
    headerLayout->addWidget(m_addButton, 0, Qt::AlignVCenter);
    stack->addWidget(sectionHeader);

    auto* box = new SmartSheetBackgroundView(ThemedView::Role::surface, this);
    box->setObjectName(QStringLiteral("rulesBox"));
    box->setMinimumHeight(170);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The rules and the empty label share one grid cell, so the label lies centred over the scroll
    // area. rebuildRuleRows shows or hides it.
    auto* boxLayout = new QGridLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_rulesScroll = new QScrollArea(box);
    m_rulesScroll->setFrameShape(QFrame::NoFrame);
    m_rulesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rulesScroll->setWidgetResizable(true);
    m_rulesStack = new QWidget(m_rulesScroll);
    m_rulesStack->setObjectName(QStringLiteral("rulesStack"));
    m_rulesLayout = new QVBoxLayout(m_rulesStack);
    m_rulesLayout->setContentsMargins(12, 12, 12, 12);
    m_rulesLayout->setSpacing(12);
    m_rulesLayout->setAlignment(Qt::AlignTop);
    m_rulesScroll->setWidget(m_rulesStack);
    // Both clear, so that the box's own colour shows behind the rules (setting the widget fills it).
    m_rulesStack->setAutoFillBackground(false);
    m_rulesScroll->viewport()->setAutoFillBackground(false);
    boxLayout->addWidget(m_rulesScroll, 0, 0);
    m_emptyLabel = styledLabel(tr("Todavía no hay criterios.\nAgregá uno con “Agregar criterio”."), 13, false, true);
    m_emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    m_emptyLabel->setParent(box);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    boxLayout->addWidget(m_emptyLabel, 0, 0, Qt::AlignCenter);
    stack->addWidget(box, 1);

    m_limitCheck = new QCheckBox(this);
    m_limitCheck->setObjectName(QStringLiteral("limitCheck"));
    m_limitCheck->setChecked(m_model.hasLimit);
    connect(m_limitCheck, &QCheckBox::toggled, this, &SmartPlaylistEditorViewController::limitToggled);
    m_limitField = new QLineEdit(m_model.limitText, this);
    m_limitField->setObjectName(QStringLiteral("smart.limit"));
    m_limitField->setPlaceholderText(QStringLiteral("25"));
    m_limitField->setAlignment(Qt::AlignRight);
    m_limitField->setFixedWidth(60);
    m_limitField->setEnabled(m_model.hasLimit);
    connect(m_limitField, &QLineEdit::textChanged, this, &SmartPlaylistEditorViewController::limitTextChanged);
    QLabel* unit = styledLabel(tr("canciones"), 13, false, true);
    stack->addWidget(makeFormRow(tr("Opciones"), {m_limitCheck, m_limitField, unit}));

    m_sortPopup = new QComboBox(this);
    m_sortPopup->setObjectName(QStringLiteral("sortPopup"));
    for (int i = 0; i < SmartSortOrders::count; ++i)
        m_sortPopup->addItem(SmartSortOrders::label(SmartSortOrders::allCases()[i]));
    // activated is emitted for the user's choice and not for an index set in code.
    connect(m_sortPopup, &QComboBox::activated, this, &SmartPlaylistEditorViewController::sortChanged);
    stack->addWidget(makeFormRow(tr("Orden"), {m_sortPopup}));

    auto* footer = new QWidget(this);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(10);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_previewLabel = styledLabel(QString(), 13, true, false);
    m_previewLabel->setObjectName(QStringLiteral("previewLabel"));
    m_hintLabel = styledLabel(QString(), 12, false, true);
    m_hintLabel->setObjectName(QStringLiteral("hintLabel"));
    lines->addWidget(m_previewLabel);
    lines->addWidget(m_hintLabel);
    footerLayout->addLayout(lines);
    footerLayout->addStretch(1);
    auto* cancelButton = new QPushButton(tr("Cancelar"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Escape takes the same path as a click, so the pending preview is stopped and the pop-up
    // closed. The dialog's own handling of the key would merely reject.
    cancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &SmartPlaylistEditorViewController::cancel);
    footerLayout->addWidget(cancelButton, 0, Qt::AlignVCenter);
    m_saveButton = new QPushButton(tr("Guardar"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &SmartPlaylistEditorViewController::save);
    footerLayout->addWidget(m_saveButton, 0, Qt::AlignVCenter);
    stack->addWidget(footer);
}

// Finds a row by the id in its "ruleID" property, or returns null if no row carries it. The
// children include the layout, which the cast skips. Don't keep the result across a rebuild, which
// replaces the rows.
QWidget* SmartPlaylistEditorViewController::ruleRow(const QUuid& ruleID) const
{
    for (QObject* child : m_rulesStack->children())
        if (auto* row = qobject_cast<QWidget*>(child); row && row->property("ruleID").toUuid() == ruleID)
            return row;
    return nullptr;
}

SmartAppearancePickerViewController* SmartPlaylistEditorViewController::appearancePicker() const { return m_picker; }

bool SmartPlaylistEditorViewController::isPreviewPending() const { return m_previewWork->isPending(); }

const QStringList& SmartPlaylistEditorViewController::allArtists()
{
    return m_model.allArtists(LibraryManager::shared().tracks());
}

const QStringList& SmartPlaylistEditorViewController::allGenres()
{
    return m_model.allGenres(LibraryManager::shared().tracks());
}

// ---- operations ----

void SmartPlaylistEditorViewController::applyRebuild(SmartRuleModel::Rebuild rebuild)
{
    // "now" replaces the rows within this call, while "later" waits until the current handler has
    // returned to the event loop. "none" skips the validation as well.
    if (rebuild == SmartRuleModel::Rebuild::now) {
        rebuildRuleRows();
    } else if (rebuild == SmartRuleModel::Rebuild::later && !m_rebuildQueued) {
        // Several requests in one turn of the event loop end in one rebuild. The flag is cleared
        // before rebuilding, so a request made during the rebuild can queue the next. The timer is
        // tied to this object and does not fire once the editor is gone.
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuildRuleRows();
        });
    }
    // Need not wait for a queued rebuild, because the check reads the model and not the rows.
    if (rebuild != SmartRuleModel::Rebuild::none)
        refreshValidation();
}

void SmartPlaylistEditorViewController::nameChanged(const QString& text)
{
    m_model.name = text;
    refreshValidation();
}

void SmartPlaylistEditorViewController::limitTextChanged(const QString& text)
{
    m_model.limitText = text;
    refreshValidation();
}

// The rows are not rebuilt here: that would replace the field in the middle of typing. Validation
// runs when the model answers true.
void SmartPlaylistEditorViewController::ruleTextChanged(const QUuid& ruleID, const QString& text)
{
    if (m_model.setTypedValue(ruleID, text))
        refreshValidation();
}

void SmartPlaylistEditorViewController::matchChanged(bool all)
{
    m_model.matchAll = all;
    refreshValidation();
}

// An index outside the list, such as -1 for no item, leaves the order as it was.
void SmartPlaylistEditorViewController::sortChanged(int index)
{
    if (index >= 0 && index < SmartSortOrders::count)
        m_model.sortOrder = SmartSortOrders::allCases()[index];
    refreshValidation();
}

// Switching the limit off keeps its text in the model and the field, so switching it on again
// brings the number back, with the field focused for typing.
void SmartPlaylistEditorViewController::limitToggled(bool on)
{
    m_model.hasLimit = on;
    m_limitField->setEnabled(on);
    if (on)
        m_limitField->setFocus();
    refreshValidation();
}

void SmartPlaylistEditorViewController::addRuleChosen(int tag)
{
    // "none" means there is no new row to show, so the list neither rebuilds nor scrolls.
    if (m_model.addRule(tag) == SmartRuleModel::Rebuild::none)
        return;
    rebuildRuleRows();
    refreshValidation();
    m_rulesStack->adjustSize();
    // The scroll bar learns its new maximum when the layout has taken in the added row. Read at
    // once, it could still be the old one and the new rule would stay out of view, so the jump
    // waits for the next turn of the event loop.
    QTimer::singleShot(0, this, [this] {
        m_rulesScroll->verticalScrollBar()->setValue(m_rulesScroll->verticalScrollBar()->maximum());
    });
}

void SmartPlaylistEditorViewController::typeChanged(const QUuid& ruleID, int index)
{
    applyRebuild(m_model.changeKind(ruleID, index));
}

void SmartPlaylistEditorViewController::subModeChanged(const QUuid& ruleID, const QString& subMode)
{
    applyRebuild(m_model.changeSubMode(ruleID, subMode));
}

// Like the star level, this changes a value inside an existing row, so the row stays and just the
// validation follows.
void SmartPlaylistEditorViewController::negationChanged(const QUuid& ruleID, bool negated)
{
    if (m_model.setNegated(ruleID, negated))
        refreshValidation();
}

void SmartPlaylistEditorViewController::starsChanged(const QUuid& ruleID, double level)
{
    if (m_model.setStars(ruleID, level))
        refreshValidation();
}

void SmartPlaylistEditorViewController::removeRule(const QUuid& ruleID) { applyRebuild(m_model.removeRule(ruleID)); }

void SmartPlaylistEditorViewController::toggleChoice(const QUuid& ruleID, const QString& choice)
{
    const LibraryManager& library = LibraryManager::shared();
    applyRebuild(m_model.toggleChoice(ruleID, choice, m_model.validPlaylistIDs(library.playlists(),
                                                                               library.smartPlaylists())));
}

void SmartPlaylistEditorViewController::customizeClicked() { toggleAppearancePopover(); }

// The badge is redrawn from the model. Validation and preview are not run for a change of look.
void SmartPlaylistEditorViewController::randomizeAppearance()
{
    m_model.randomizeLook();
    m_badge->configure(m_model.symbolName, m_model.colorHex);
}

// No message means the criteria can be saved: the button is enabled and the hint emptied.
// Otherwise the hint shows the message and the button is disabled. The playlist ids are read from
// the library each time, so a list removed while the sheet is open is taken into account.
void SmartPlaylistEditorViewController::refreshValidation()
{
    const LibraryManager& library = LibraryManager::shared();
    const std::optional<QString> message =
        m_model.validationMessage(m_model.validPlaylistIDs(library.playlists(), library.smartPlaylists()));
    m_saveButton->setEnabled(!message);
    m_hintLabel->setText(message.value_or(QString()));
    m_previewWork->trigger();
}

// Uses the library and the model as they are when the debouncer fires, not as they were when the
// change was made.
void SmartPlaylistEditorViewController::updatePreview()
{
    const LibraryManager& library = LibraryManager::shared();
    m_previewLabel->setText(m_model.previewText(library.tracks(), library.playlists(), library.smartPlaylists()));
}

// Replaces all rows with new ones in the order of the model's rules. Direct children are enough,
// as the widgets inside a row go with it.
void SmartPlaylistEditorViewController::rebuildRuleRows()
{
    const QList<QWidget*> old = m_rulesStack->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* row : old) {
        m_rulesLayout->removeWidget(row);
        row->hide();
        // Detached at once, so that ruleRow and the next rebuild no longer find it, but deleted
        // later, since the call may come from a signal of a control inside this very row.
        row->setParent(nullptr);
        row->deleteLater();
    }
    for (const SmartRule& rule : std::as_const(m_model.rules)) {
        QWidget* row = SmartRuleRowFactory::makeRuleRow(rule, *this);
        row->setParent(m_rulesStack);
        m_rulesLayout->addWidget(row);
        // A widget added to a parent that is already visible stays hidden until it is shown.
        row->show();
    }
    m_emptyLabel->setVisible(m_model.rules.isEmpty());
}

// Runs at construction and after each theme change, so colours that depend on the theme belong
// here and not in buildView. applyThemeAppearance has to run before it, as the icon colours are
// taken from the widgets' palettes.
void SmartPlaylistEditorViewController::applyStyles()
{
    for (const StyledLabel& entry : std::as_const(m_styledLabels))
        if (entry.label)
            editorStyle::styleLabel(entry.label, entry.size, entry.bold, entry.secondary);
    m_limitCheck->setText(tr("Limitar cantidad"));
    m_limitCheck->setFont(editorStyle::font(false, 13));
    QPalette palette = m_limitCheck->palette();
    editorStyle::setRoleColor(palette, QPalette::WindowText, editorStyle::primaryText(), editorStyle::background());
    m_limitCheck->setPalette(palette);
    // The sort orders' symbols in the text's colour on the face.
    const QStringList sortSymbols{QStringLiteral("wand.and.stars"), QStringLiteral("textformat"),
                                  QStringLiteral("music.mic"), QStringLiteral("square.stack"), QStringLiteral("star")};
    // Symbol and sort order are paired by position, so this list has to follow allCases. The
    // double bound allows for lists of unequal length: with five symbols, a sixth order would
    // simply have no icon.
    for (int i = 0; i < m_sortPopup->count() && i < sortSymbols.size(); ++i)
        m_sortPopup->setItemIcon(i, Icons::icon(sortSymbols[i], 13, SymbolWeight::regular,
                                                m_sortPopup->palette().color(QPalette::ButtonText)));
    // The add button's symbol and arrow in its text's colour, not black or the theme's text on the face.
    m_addButton->setIcon(Icons::icon(QStringLiteral("plus.circle"), 13, SymbolWeight::regular,
                                     m_addButton->palette().color(QPalette::ButtonText)));
    editorStyle::setMenuArrowColor(m_addButton, this->palette());
}

// Closes the pop-up if it is on screen, otherwise builds a new one from the model's current look.
void SmartPlaylistEditorViewController::toggleAppearancePopover()
{
    if (m_appearancePopover && m_appearancePopover->isVisible()) {
        m_appearancePopover->close();
        return;
    }
    delete m_appearancePopover;  // one left hidden while its colour panel was open
    // The system's pop-up in the theme's appearance, with its texts.
    const QPalette palette = ShellStyle::popoverPalette();
    auto* popover = new EdgedPopup(this, editorStyle::withAlpha(palette.color(QPalette::PlaceholderText), 0.6));
    popover->setObjectName(QStringLiteral("appearancePopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setPalette(palette);
    popover->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(popover);
    // Leaves one pixel on each side for the painted edge, which the picker would otherwise cover.
    layout->setContentsMargins(1, 1, 1, 1);
    auto* picker = new SmartAppearancePickerViewController(m_model.symbolName, m_model.colorHex, popover);
    QPointer<SmartPlaylistEditorViewController> self(this);
    // Each pick goes straight into the model and the badge, so closing the pop-up loses nothing.
    // The library is not touched, and cancelling the sheet drops the picks along with the model.
    picker->onChange = [self](const QString& symbol, const QString& colorHex) {
        if (!self)
            return;
        self->m_model.symbolName = symbol;
        self->m_model.colorHex = colorHex;
        self->m_badge->configure(symbol, colorHex);
    };
    layout->addWidget(picker);
    popover->adjustSize();
    // A pop-up is placed in screen coordinates, hence the mapping. With a badge 36 pixels high it
    // opens at 40, leaving a gap of 4 below the badge.
    popover->move(m_badge->mapToGlobal(QPoint(0, m_badge->height() + 4)));
    popover->show();
    m_appearancePopover = popover;
    m_picker = picker;
}

void SmartPlaylistEditorViewController::closePopover()
{
    if (m_appearancePopover)
        m_appearancePopover->close();
}

// Stops the pending preview first, so that it is not worked out for a sheet that is closing.
// Nothing is written to the library.
void SmartPlaylistEditorViewController::cancel()
{
    m_previewWork->cancel();
    closePopover();
    reject();
}

void SmartPlaylistEditorViewController::save()
{
    // Taking the focus away makes a text field finish its edit before the model is read. Focus
    // outside this sheet is left alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    LibraryManager& library = LibraryManager::shared();
    // Checked again although the button is disabled for an invalid model, because the library may
    // have changed since the last refresh. On a message it beeps, saves nothing and leaves the
    // sheet open.
    if (m_model.validationMessage(m_model.validPlaylistIDs(library.playlists(), library.smartPlaylists()))) {
        QApplication::beep();
        return;
    }
    const Date now = Clock::now();
    SmartPlaylist playlist = m_model.buildPlaylist(now);
    // A new playlist is added and one still in the library is updated. One deleted while the sheet
    // was open would have nothing to update, so the user is asked whether to keep it as a new
    // list.
    if (m_model.isNew()) {
        library.addSmartPlaylist(playlist);
    } else if (std::any_of(library.smartPlaylists().cbegin(), library.smartPlaylists().cend(),
                           [&](const SmartPlaylist& s) { return s.id == playlist.id; })) {
        library.updateSmartPlaylist(playlist);
    } else {
        if (!askToSaveVanishedListAsNew(this))
            return;  // the sheet stays open
        // The copy gets its own id and the time of saving as its creation date, the same moment
        // that was passed to buildPlaylist.
        playlist.id = QUuid::createUuid();
        playlist.dateCreated = now;
        library.addSmartPlaylist(playlist);
    }
    // Reached after the library has been written; from here on the sheet is taken down in the same
    // order as in cancel.
    m_previewWork->cancel();
    closePopover();
    accept();
}

// A new playlist starts with the cursor in the name field. An existing one starts without focus,
// so that a stray key press does not change the field Qt would have chosen.
void SmartPlaylistEditorViewController::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    editorStyle::applyThemeAppearance(this);
    if (m_model.isNew())
        m_nameField->setFocus();
    else if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

}  // namespace sondrel
