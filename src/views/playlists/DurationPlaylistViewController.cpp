/*
 * Builds a dialog whose controls write their values into one DurationPlaylistBuilder, which works
 * out the summary and finally the smart playlist. Duration, rating and genre changes go through
 * updateSummary, which refreshes the estimate, the warning and the create button; a name change
 * refreshes the button alone. Colours and fonts are applied separately: each label leaves a
 * closure in m_restylers, and restyle runs them at construction and after each theme change. The
 * library's tracks are read afresh for every estimate and again at creation.
 */
#include "views/playlists/DurationPlaylistViewController.h"

#include "library/LibraryManager.h"
#include "platform/NotificationCenter.h"
#include "playlists/NewListLook.h"
#include "settings/Fonts.h"
#include "settings/ThemeManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sondrel {

namespace {

// The dialog width less the two 24 px side margins: 480 - 48 = 432, so a row exactly fills the
// content width.
constexpr int kDurationWidth = 480;
constexpr int kDurationRowWidth = 432;

// Works without a shared ThemeManager too, falling back to a fixed font choice; the colour helpers
// below do the same with fixed light-theme colours.
QFont styledFont(bool bold, double size)
{
    if (ThemeManager* settings = ThemeManager::shared())
        return settings->font(bold, size);
    return themeFont(bold, FontChoice::avenirNext, size);
}

QColor durationTextColor(bool secondary)
{
    if (ThemeManager* settings = ThemeManager::shared()) {
        const AppTheme theme = settings->currentTheme();
        return QColor(secondary ? theme.secondaryTextHex : theme.primaryTextHex);
    }
    return QColor(secondary ? QStringLiteral("#5E6B52") : QStringLiteral("#33402C"));
}

QColor backgroundColor()
{
    if (ThemeManager* settings = ThemeManager::shared())
        return QColor(settings->currentTheme().backgroundHex);
    return QColor(QStringLiteral("#EEF0E5"));
}

// With no ThemeManager the answer is false, which matches the light fallback colours above.
bool isDark()
{
    ThemeManager* settings = ThemeManager::shared();
    return settings && settings->currentTheme().isDark();
}

}  // namespace

// The order matters: buildView creates the labels and the button that updateSummary writes to, and
// fills the m_restylers list that restyle runs.
DurationPlaylistViewController::DurationPlaylistViewController(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Nueva lista por duración"));
    buildView();
    updateSummary();
    restyle();
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) { restyle(); });
}

DurationPlaylistViewController* DurationPlaylistViewController::present(QWidget* presenter)
{
    if (presenter) {
        // Only direct child dialogs that are visible block a new sheet; a hidden one, or one
        // nested deeper, doesn't.
        const QList<QDialog*> dialogs = presenter->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
        if (std::any_of(dialogs.cbegin(), dialogs.cend(), [](QDialog* dialog) { return dialog->isVisible(); }))
            return nullptr;
    }
    // open() returns at once while the sheet stays up, so the sheet lives on the heap and is
    // deleted when it closes. The returned pointer is dangling after that, so a caller that keeps
    // it needs a guarded pointer.
    auto* sheet = new DurationPlaylistViewController(presenter);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    sheet->m_nameField->setFocus();
    return sheet;
}

// The font and colour are not set here but in the closure, which first runs at the next restyle.
// The closure holds a bare pointer to the label, so a label made here must live as long as the
// dialog; deleting one earlier would leave restyle with a dangling pointer.
QLabel* DurationPlaylistViewController::addLabel(const QString& text, double size, bool bold, bool secondary)
{
    auto* label = new QLabel(text, this);
    m_restylers.append([label, size, bold, secondary] {
        label->setFont(styledFont(bold, size));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, durationTextColor(secondary));
        label->setPalette(palette);
    });
    return label;
}

void DurationPlaylistViewController::buildView()
{
    setFixedWidth(kDurationWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 22, 24, 20);
    stack->setSpacing(0);
    // Gives each row the same fixed width, with its own gap below it, since the layout's spacing
    // is 0.
    const auto addRow = [&](QWidget* row, int spaceAfter) {
        row->setFixedWidth(kDurationRowWidth);
        stack->addWidget(row, 0, Qt::AlignHCenter);
        if (spaceAfter > 0)
            stack->addSpacing(spaceAfter);
    };
    const auto sectionLabel = [&](const QString& text) { return addLabel(text, 12, true, true); };

    addRow(addLabel(tr("Nueva lista por duración"), 17, true, false), 14);
    addRow(sectionLabel(tr("Nombre")), 8);

    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setPlaceholderText(tr("Mi lista"));
    // nameChanged uses m_createButton, which is created further down. That works because nothing
    // sets the field's text while the view is being built.
    connect(m_nameField, &QLineEdit::textChanged, this, &DurationPlaylistViewController::nameChanged);
    addRow(m_nameField, 16);

    addRow(sectionLabel(tr("Duración")), 8);
    m_durationPopup = new QComboBox(this);
    m_durationPopup->setObjectName(QStringLiteral("durationPopup"));
    // The minutes travel as item data, so durationChanged never has to parse the title.
    for (const auto& [title, minutes] : DurationPlaylistBuilder::durationOptions())
        m_durationPopup->addItem(title, minutes);
    // The starting choice is set before the signal is connected. The other way round,
    // durationChanged would run updateSummary while the summary labels are still null.
    m_durationPopup->setCurrentIndex(m_durationPopup->findData(m_builder.selectedMinutes));
    connect(m_durationPopup, &QComboBox::currentIndexChanged, this, &DurationPlaylistViewController::durationChanged);
    addRow(m_durationPopup, 16);

    auto* genreHeader = new QWidget(this);
    auto* headerRow = new QHBoxLayout(genreHeader);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(sectionLabel(tr("Géneros")), 0, Qt::AlignVCenter);
    headerRow->addStretch();
    m_allGenresButton = new QPushButton(tr("Todos los géneros"), this);
    m_allGenresButton->setObjectName(QStringLiteral("allGenresButton"));
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
    // Return away from the create button.
    m_allGenresButton->setAutoDefault(false);
    connect(m_allGenresButton, &QPushButton::clicked, this, &DurationPlaylistViewController::clearGenres);
    headerRow->addWidget(m_allGenresButton, 0, Qt::AlignVCenter);
    addRow(genreHeader, 8);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(112);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* document = new QWidget(scroll);
    document->setAutoFillBackground(false);
    auto* genreStack = new QVBoxLayout(document);
    genreStack->setContentsMargins(6, 4, 6, 4);
    genreStack->setSpacing(4);
    // Genres are collected once, at construction. Tracks added while the sheet is open count in
    // the estimate but add no check boxes.
    m_genres = DurationPlaylistBuilder::allGenres(LibraryManager::shared().tracks());
    if (m_genres.isEmpty()) {
        QLabel* none = addLabel(tr("No hay géneros en tu biblioteca"), 13, false, true);
        none->setObjectName(QStringLiteral("noGenresLabel"));
        genreStack->addWidget(none);
    }
    for (const QString& genre : m_genres) {
        // Qt reads a single ampersand in a button text as a shortcut mark, so it is doubled: "R&B"
        // is set as "R&&B" and shows as "R&B". The property keeps the unchanged name for
        // genreToggled.
        auto* check = new QCheckBox(QString(genre).replace(QLatin1Char('&'), QStringLiteral("&&")), document);
        check->setProperty("genre", genre);
        connect(check, &QCheckBox::toggled, this, [this, check] { genreToggled(check); });
        genreStack->addWidget(check, 0, Qt::AlignLeft);
        m_genreChecks.append(check);
    }
    // Takes up the spare height, so a short list stays at the top of the 112 px area.
    genreStack->addStretch();
    scroll->setWidget(document);
    scroll->viewport()->setAutoFillBackground(false);
    addRow(scroll, 16);

    addRow(sectionLabel(tr("Valoración mínima")), 8);
    m_ratingPopup = new QComboBox(this);
    m_ratingPopup->setObjectName(QStringLiteral("ratingPopup"));
    for (const auto& [title, rating] : DurationPlaylistBuilder::ratingOptions())
        m_ratingPopup->addItem(title, rating);
    // Selected before connecting, for the same reason as the duration.
    m_ratingPopup->setCurrentIndex(m_ratingPopup->findData(m_builder.minRating));
    connect(m_ratingPopup, &QComboBox::currentIndexChanged, this, &DurationPlaylistViewController::ratingChanged);
    addRow(m_ratingPopup, 16);

    addRow(sectionLabel(tr("Resumen")), 8);
    // Builds one title and value line and hands the value label back through the reference, so
    // that updateSummary can fill in its text later.
    const auto summaryRow = [&](const QString& title, QLabel*& value, const char* name) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(addLabel(title, 13, false, false), 0, Qt::AlignVCenter);
        line->addStretch();
        value = addLabel(QString(), 13, false, true);
        value->setObjectName(QLatin1String(name));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value, 0, Qt::AlignVCenter);
        addRow(row, 8);
    };
    summaryRow(tr("Duración objetivo"), m_targetValue, "targetValue");
    summaryRow(tr("Canciones estimadas"), m_countValue, "countValue");

    // Made by hand rather than with addLabel, whose closure would replace the orange with a theme
    // colour at every restyle. Only the font follows the theme.
    m_warningLabel = new QLabel(this);
    m_warningLabel->setObjectName(QStringLiteral("warningLabel"));
    m_warningLabel->setWordWrap(true);
    QPalette warning = m_warningLabel->palette();
    warning.setColor(QPalette::WindowText, QColor(0xFF, 0x95, 0x00));  // the system's orange
    m_warningLabel->setPalette(warning);
    m_restylers.append([label = m_warningLabel] { label->setFont(styledFont(false, 11)); });
    addRow(m_warningLabel, 16);

    auto* buttons = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(10);
    buttonRow->addStretch();
    auto* cancel = new QPushButton(tr("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &DurationPlaylistViewController::cancelTapped);
    buttonRow->addWidget(cancel);
    m_createButton = new QPushButton(tr("Crear"), this);
    m_createButton->setObjectName(QStringLiteral("createButton"));
    // Return clicks the default button as long as it is enabled; keyPressEvent covers the disabled
    // case.
    m_createButton->setDefault(true);
    connect(m_createButton, &QPushButton::clicked, this, &DurationPlaylistViewController::createTapped);
    buttonRow->addWidget(m_createButton);
    addRow(buttons, 0);
}

// The dialog's palette reaches the child controls by inheritance. The labels made by addLabel set
// their own text colour, so they need their closures run as well, or they would keep the previous
// theme's colour.
void DurationPlaylistViewController::restyle()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, backgroundColor());
    palette.setColor(QPalette::WindowText, durationTextColor(false));
    palette.setColor(QPalette::Text, isDark() ? Qt::white : Qt::black);
    palette.setColor(QPalette::Base, isDark() ? QColor(0x2B, 0x2B, 0x2B) : Qt::white);
    palette.setColor(QPalette::ButtonText, isDark() ? Qt::white : Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    for (const auto& restyler : m_restylers)
        restyler();
}

// Copies the builder's result into the view. An empty warning hides its label, though the 16 px
// gap that follows it stays in the layout.
void DurationPlaylistViewController::updateSummary()
{
    const DurationPlaylistBuilder::Summary summary = m_builder.summary(LibraryManager::shared().tracks());
    m_targetValue->setText(summary.target);
    m_countValue->setText(summary.count);
    m_warningLabel->setText(summary.warning);
    m_warningLabel->setVisible(!summary.warning.isEmpty());
    m_createButton->setEnabled(summary.canCreate);
}

void DurationPlaylistViewController::durationChanged()
{
    const QVariant minutes = m_durationPopup->currentData();
    // With no current item the data is invalid, and 30 minutes is used.
    m_builder.selectedMinutes = minutes.isValid() ? minutes.toInt() : 30;
    updateSummary();
}

void DurationPlaylistViewController::ratingChanged()
{
    const QVariant rating = m_ratingPopup->currentData();
    // With no current item the minimum rating becomes 0.
    m_builder.minRating = rating.isValid() ? rating.toInt() : 0;
    updateSummary();
}

void DurationPlaylistViewController::genreToggled(QCheckBox* check)
{
    // Read from the property, not from the check box text, where ampersands are doubled.
    const QString genre = check->property("genre").toString();
    if (check->isChecked())
        m_builder.selectedGenres.insert(genre);
    else
        m_builder.selectedGenres.remove(genre);
    updateSummary();
}

// Empties the builder's selection and then unticks the boxes to match it.
void DurationPlaylistViewController::clearGenres()
{
    m_builder.selectedGenres.clear();
    for (QCheckBox* check : std::as_const(m_genreChecks)) {
        // Without the blocker every ticked box would call genreToggled, and with it a full
        // estimate over the library: five ticked genres would cost five extra passes. The single
        // updateSummary below is enough.
        const QSignalBlocker quiet(check);
        check->setChecked(false);
    }
    updateSummary();
}

// Updates the button alone and leaves the summary labels as they are, so typing doesn't rebuild
// the summary.
void DurationPlaylistViewController::nameChanged()
{
    m_builder.name = m_nameField->text();
    m_createButton->setEnabled(m_builder.canCreate(LibraryManager::shared().tracks()));
}

// QDialog ignores Return while the default button is disabled. This override sends that case
// straight to createTapped, whose own check fails and beeps; with the button enabled, the base
// class does the click.
void DurationPlaylistViewController::keyPressEvent(QKeyEvent* event)
{
    const bool confirmKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (confirmKey && event->modifiers() == Qt::NoModifier && !m_createButton->isEnabled()) {
        createTapped();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DurationPlaylistViewController::cancelTapped() { reject(); }

void DurationPlaylistViewController::createTapped()
{
    LibraryManager& library = LibraryManager::shared();
    // Checked again here because a key press can arrive with the button disabled, and because the
    // library may have changed since the button was last updated. On failure the sheet stays open
    // with its input intact.
    if (!m_builder.canCreate(library.tracks())) {
        QApplication::beep();
        return;
    }
    // The sheet has no control for symbol or colour, so both come from this look.
    const NewListLook look = NewListLook::random();
    library.addSmartPlaylist(m_builder.buildSmartPlaylist(library.tracks(), look.symbolName, look.colorHex));
    // Comes after the playlist is added. For a sheet opened by present it also leads to deletion,
    // so the add must not be moved behind a later event.
    accept();
}

}  // namespace sondrel
