/*
 * Builds the administration page once and from then on only updates it from the controller's
 * state. Clicks go to the controller, whose signals come back and make the view read figures, job
 * states and button flags afresh; the widgets hold no state of their own that matters. The
 * pointers to the widgets that change are gathered in one struct, which has to be filled before
 * the first rendering. Labels are registered with the styler as they are made, so a theme change
 * recolours them without a rebuild. The two sheets are opened from here and report back to the
 * controller through callbacks.
 */
#include "admin/widgets/LibraryAdminView.h"

#include "admin/LibraryAdminController.h"
#include "admin/widgets/BackupImportSheet.h"
#include "admin/widgets/DuplicatesReviewSheet.h"
#include "admin/widgets/LibraryAdminCard.h"
#include "admin/widgets/LibraryAdminLabel.h"
#include "admin/widgets/LibraryAdminLayout.h"
#include "admin/widgets/LibraryAdminProgress.h"
#include "library/LibraryManager.h"
#include "platform/NotificationCenter.h"
#include "settings/ThemeColors.h"
#include "shell/ShellStyle.h"
#include "shell/widgets/PaintedFace.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace sondrel {

using Style = LibraryAdminLabelStyle;

// The order matters: build() fills m_parts, which both render methods dereference unchecked, so it
// comes before any signal can arrive. A controller made here has the view as its parent and goes
// with it; one passed in keeps the parent it had.
LibraryAdminView::LibraryAdminView(LibraryAdminController* controller, QWidget* parent)
    : ThemedView(Role::background, parent), m_controller(controller ? controller : new LibraryAdminController(this))
{
    setWindowTitle(tr("Biblioteca"));
    build();
    connect(m_controller, &LibraryAdminController::changed, this, &LibraryAdminView::render);
    connect(m_controller, &LibraryAdminController::spaceChanged, this, &LibraryAdminView::render);
    connect(m_controller, &LibraryAdminController::statusChanged, this, &LibraryAdminView::renderStatus);
    m_controller->presentImportSheet = [this](const LibraryBackup& backup) { presentImportSheet(backup); };
    // Destructive buttons carry a colour worked out for the old theme, so they are found by their
    // property and recoloured. Labels are covered by the styler.
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) {
        m_styler.restyle();
        for (QPushButton* button : findChildren<QPushButton*>())
            if (button->property("destructive").toBool())
                applyDestructiveColor(button);
    });
    // Started only after the connections and the import hook are in place, so nothing it emits is
    // lost. The two calls after it draw the current state even if no signal came.
    m_controller->start();
    render();
    renderStatus();
}


// Hands the value label back through the reference, normally a field of m_parts, so that render()
// can set its text later. The label stays blank until then.
QWidget* LibraryAdminView::makeStatRow(const QString& title, LibraryAdminLabel*& value)
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The stretch of 1 gives the title all the spare width, which pushes the value to the right
    // edge.
    layout->addWidget(m_styler.makeLabel(title, Style::title, false), 1, Qt::AlignVCenter);
    value = new LibraryAdminLabel();
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_styler.add(value, Style::value);
    layout->addWidget(value, 0, Qt::AlignVCenter);
    return row;
}

// The action is a member without arguments, so the clicked signal's checked flag is dropped. The
// "destructive" property is what the theme handler in the constructor looks for; a red button made
// without it would keep its old colours after a theme change.
QPushButton* LibraryAdminView::makeButton(const QString& title, void (LibraryAdminView::*action)(), bool destructive)
{
    auto* button = new QPushButton(title);
    // In a dialog, an auto-default button can be triggered by Enter; these start long or
    // destructive work and should need a deliberate click.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, action);
    if (destructive) {
        button->setProperty("destructive", true);
        applyDestructiveColor(button);
    }
    return button;
}

void LibraryAdminView::applyDestructiveColor(QPushButton* button)
{
    // Red that reads on the face the style paints for it; a disabled one keeps the palette's disabled text. The style
    // paints a dark appearance's faces lighter than their colour, too light for a red that stays red to read on:
    // these faces are taken darker, and the red lighter.
    const bool dark = ShellStyle::isDark();
    // The palette comes from the shell and not from the button, so repeated calls do not darken an
    // already darkened face.
    QPalette face = ShellStyle::windowPalette(dark, ShellStyle::background());
    if (dark)
        face.setColor(QPalette::Button, face.color(QPalette::Button).darker(140));
    // Has to follow the darkening, since the contrast is measured against the face as it will be
    // painted. darker(140) divides the brightness by 1.4, so a value of 140 becomes 100.
    const QColor red =
        readableOnButton(dark ? QColor(0xFF, 0x9C, 0x9C) : QColor(0xC6, 0x28, 0x28), face, kTextContrast);
    QPalette palette = button->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Button, face.color(QPalette::Button));
    // Disabled is left out here although its face was set above: that group keeps its own text
    // colour, so a disabled button does not look like an active red one.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, red);
    button->setPalette(palette);
}

// Stacks a header, a card with the rows and, unless the text is empty, a wrapping footer. Header
// and footer are registered with the styler here, so callers need not do it.
QWidget* LibraryAdminView::makeSection(const QString& title, const QList<QWidget*>& rows, const QString& footer)
{
    auto* section = new QWidget();
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(m_styler.makeLabel(title, Style::header, false));
    stack->addWidget(makeCard(rows, 10));
    if (!footer.isEmpty())
        stack->addWidget(m_styler.makeLabel(footer, Style::footer, true));
    return section;
}

// Runs once, from the constructor. Progress widgets, buttons and button rows are made first
// because the section lists further down take their pointers; the value labels are made inside
// those lists by makeStatRow.
void LibraryAdminView::build()
{
    Parts& p = m_parts;
    // Filled in by makeScrollPage; the sections are added to this layout, while the scroll area it
    // returns is placed at the end.
    QVBoxLayout* page = nullptr;
    QScrollArea* scroll = makeScrollPage(page);

    p.volumeProgress = new LibraryAdminProgress();
    p.metaProgress = new LibraryAdminProgress();
    p.artworkProgress = new LibraryAdminProgress();
    // These labels belong to the progress widgets, but they are registered here so that a theme
    // change reaches them as well.
    for (LibraryAdminProgress* progress : {p.volumeProgress, p.metaProgress, p.artworkProgress}) {
        m_styler.add(progress->count(), Style::mono);
        m_styler.add(progress->status(), Style::status);
    }
    p.metaStatus = new LibraryAdminLabel();
    p.artworkStatus = new LibraryAdminLabel();
    for (LibraryAdminLabel* status : {p.metaStatus, p.artworkStatus}) {
        // Cutting in the middle keeps both the start and the end of a long message readable.
        status->setElideMode(Qt::ElideMiddle);
        m_styler.add(status, Style::status);
    }

    p.analyzeButton = makeButton(tr("Analizar canciones sin normalizar"), &LibraryAdminView::analyzeGainsClicked);
    p.recalcAllButton = makeButton(tr("Recalcular todas"), &LibraryAdminView::recalculateAllGainsClicked);
    // Has no title yet: the text comes from the controller and is set on each render().
    p.cleanUnknownButton = makeButton(QString(), &LibraryAdminView::cleanUnknownAlbumClicked);
    p.completeMetaButton =
        makeButton(tr("Completar álbumes, géneros y años"), &LibraryAdminView::completeMetadataClicked);
    p.refreshMetaButton =
        makeButton(tr("Refrescar todos los metadatos"), &LibraryAdminView::refreshMetadataClicked);
    p.fetchArtworkButton =
        makeButton(tr("Buscar portadas faltantes"), &LibraryAdminView::fetchMissingArtworkClicked);
    p.refreshArtworkButton =
        makeButton(tr("Refrescar todas las portadas"), &LibraryAdminView::refreshAllArtworkClicked);
    p.reviewDuplicatesButton = makeButton(tr("Revisar duplicados"), &LibraryAdminView::reviewDuplicates);
    p.exportButton = makeButton(tr("Exportar backup"), &LibraryAdminView::exportBackupClicked);
    p.importButton = makeButton(tr("Importar backup"), &LibraryAdminView::importBackupClicked);
    p.deleteMusicButton =
        makeButton(tr("Eliminar archivos de música"), &LibraryAdminView::deleteMusicClicked, true);
    p.deleteAllButton =
        makeButton(tr("Eliminar toda la biblioteca"), &LibraryAdminView::deleteAllClicked, true);
    p.workingSpinner = new QProgressBar();
    // Equal minimum and maximum put a QProgressBar in its busy state, moving without a percentage.
    p.workingSpinner->setRange(0, 0);
    p.workingSpinner->setTextVisible(false);
    p.workingSpinner->setFixedSize(48, 8);
    p.workingSpinner->hide();

    // Rows are kept as parts because render() hides them whole: three of them while their job
    // runs, the unknown-album row when there is nothing to clean.
    p.volumeButtons = makeButtonRow({p.analyzeButton, p.recalcAllButton}, false);
    p.cleanUnknownRow = makeButtonRow({p.cleanUnknownButton}, false);
    p.metaButtons = makeButtonRow({p.completeMetaButton, p.refreshMetaButton}, false);
    p.artworkButtons = makeButtonRow({p.fetchArtworkButton, p.refreshArtworkButton}, false);

    page->addWidget(makeSection(tr("Biblioteca"),
                                {makeStatRow(tr("Canciones"), p.songsValue),
                                 makeStatRow(tr("Listas"), p.listsValue),
                                 makeStatRow(tr("Listas inteligentes"), p.smartValue),
                                 makeStatRow(tr("Espacio usado"), p.spaceValue)}));
    page->addWidget(makeSection(tr("Volumen"), {makeStatRow(tr("Sin analizar"), p.volumeValue),
                                                            p.volumeProgress, p.volumeButtons}));
    page->addWidget(makeSection(tr("Metadatos"),
                                {makeStatRow(tr("Sin álbum, género o año"), p.metaValue), p.cleanUnknownRow,
                                 p.metaProgress, p.metaButtons, p.metaStatus}));
    page->addWidget(makeSection(
        tr("Portadas"),
        {makeStatRow(tr("Sin portada"), p.artworkValue), p.artworkProgress, p.artworkButtons, p.artworkStatus},
        tr("Se recomienda completar la metadata antes de buscar las portadas, para mejorar la coincidencia "
           "de resultados.")));
    page->addWidget(makeSection(
        tr("Duplicados"),
        {makeStatRow(tr("Canciones duplicadas"), p.duplicatesValue),
         makeButtonRow({p.reviewDuplicatesButton}, false)},
        tr("Se consideran duplicadas las canciones con el mismo título y artista. Al combinarlas se suman las "
           "reproducciones, se conserva la mejor calificación y portada, y las listas que tenían alguna copia "
           "quedan con la que elijas conservar.")));
    page->addWidget(makeSection(
        tr("Backup"), {makeButtonRow({p.exportButton, p.importButton, p.workingSpinner}, false)},
        tr("El backup incluye listas, listas inteligentes, metadatos editados (título, artista, álbum, género, "
           "año, valoraciones), apariencia y preferencias de reproducción. No incluye los archivos de música, "
           "deben ser reimportados manualmente.")
            + QLatin1Char(' ') + tr("El mismo backup se puede usar en tus otros dispositivos.")));
    page->addWidget(makeSection(
        tr("Zona de peligro"), {makeButtonRow({p.deleteMusicButton, p.deleteAllButton}, false)},
        tr("Eliminar archivos borra las copias guardadas en la app. Eliminar la biblioteca borra también todas "
           "las listas y datos.")));

    // The bar is a sibling of the scroll area and not part of the page, so a message stays in view
    // wherever the page is scrolled.
    p.statusBar = new ThemedView(Role::surface);
    auto* barLayout = new QVBoxLayout(p.statusBar);
    barLayout->setContentsMargins(20, 8, 20, 8);
    p.statusLabel = m_styler.makeLabel(QString(), Style::status, true);
    barLayout->addWidget(p.statusLabel);
    // Hidden explicitly, because renderStatus() uses isHidden() to tell whether the bar is just
    // appearing.
    p.statusBar->hide();
    stackAboveBar(this, scroll, p.statusBar);
}

// Writes every changing widget except the status bar from the controller's current state. It keeps
// nothing between calls, so it can run after any signal, any number of times.
void LibraryAdminView::render()
{
    const LibraryAdminController& c = *m_controller;
    const LibraryAdminStats& s = c.stats();
    Parts& p = m_parts;
    p.songsValue->setText(QString::number(s.count));
    p.listsValue->setText(QString::number(c.playlistCount()));
    p.smartValue->setText(QString::number(c.smartCount()));
    p.spaceValue->setText(c.spaceText());
    p.volumeValue->setText(songCountText(s.withoutGain));
    p.metaValue->setText(songCountText(s.missingMeta));
    p.artworkValue->setText(songCountText(s.withoutArtwork));
    p.duplicatesValue->setText(songCountText(s.duplicateTracks));
    p.cleanUnknownButton->setText(c.cleanUnknownTitle());
    p.cleanUnknownRow->setVisible(s.unknownAlbum > 0);

    // Progress and buttons take each other's place, so a running job cannot be started again from
    // its own row. The status line is for the time after the job: with status "x" it is hidden
    // while active, shown once inactive, and hidden again if the text is empty.
    const auto renderJob = [](const LibraryAdminFetchState& job, LibraryAdminProgress* progress, QWidget* buttons,
                              LibraryAdminLabel* status) {
        progress->setVisible(job.active);
        buttons->setVisible(!job.active);
        if (job.active)
            progress->render(job);
        if (status) {
            status->setText(job.status);
            status->setVisible(!job.active && !job.status.isEmpty());
        }
    };
    // The volume section has no status label, hence the null, which renderJob checks for.
    renderJob(c.volume(), p.volumeProgress, p.volumeButtons, nullptr);
    renderJob(c.metadata(), p.metaProgress, p.metaButtons, p.metaStatus);
    renderJob(c.artwork(), p.artworkProgress, p.artworkButtons, p.artworkStatus);

    // The recalculate and refresh buttons have no flag here; they are out of reach only while
    // their job runs, because their row is hidden.
    const LibraryAdminButtons b = c.buttons();
    p.analyzeButton->setEnabled(b.analyze);
    p.completeMetaButton->setEnabled(b.completeMetadata);
    p.fetchArtworkButton->setEnabled(b.fetchArtwork);
    p.reviewDuplicatesButton->setEnabled(b.reviewDuplicates);
    p.exportButton->setEnabled(b.exportBackup);
    p.importButton->setEnabled(b.importBackup);
    p.deleteMusicButton->setEnabled(b.deleteMusic);
    p.deleteAllButton->setEnabled(b.deleteAll);
    p.workingSpinner->setVisible(b.spinning);
}

// Kept apart from render() so that a new message does not redraw all the figures. An empty text
// hides the bar.
void LibraryAdminView::renderStatus()
{
    const QString& text = m_controller->statusText();
    m_parts.statusLabel->setText(text);
    // Has to be read before setVisible changes it. isHidden() reports the explicit hide, so it is
    // also right while the window itself is not on screen yet, when isVisible() would be false in
    // any case.
    const bool appears = m_parts.statusBar->isHidden() && !text.isEmpty();
    m_parts.statusBar->setVisible(!text.isEmpty());
    // The line takes its room from the page's bottom: the page moves up by as much, so that nothing that was
    // showing there goes under it.
    if (auto* scroll = appears ? findChild<QScrollArea*>() : nullptr) {
        QScrollBar* bar = scroll->verticalScrollBar();
        // Read before the layout runs, since a changed scroll range could move it. Activating the
        // layout then gives the bar its real height and shrinks the scroll area, so the range has
        // grown before setValue clamps to it. With a value of 300 and a bar 34 high, the page ends
        // at 334.
        const int value = bar->value();
        layout()->activate();
        bar->setValue(value + m_parts.statusBar->height());
    }
}

BackupImportSheet* LibraryAdminView::importSheet() const { return m_importSheet; }
DuplicatesReviewSheet* LibraryAdminView::duplicatesSheet() const { return m_duplicatesSheet; }

// Called by the controller through its presentImportSheet hook. While an earlier sheet object
// still exists the request is dropped; the QPointer turns null when that sheet is destroyed, which
// lets the next one open.
void LibraryAdminView::presentImportSheet(const LibraryBackup& backup)
{
    if (m_importSheet)
        return;
    QPointer<LibraryAdminController> controller(m_controller);
    auto* sheet = new BackupImportSheet(backup, this);
    // The backup is captured by value because the reference may be gone by the time the user
    // confirms. The guarded pointer makes a late confirmation do nothing if the controller no
    // longer exists.
    sheet->onConfirm = [controller, backup](const BackupSelection& selection) {
        if (controller)
            controller->applyBackupSelection(backup, selection);
    };
    m_importSheet = sheet;
    sheet->open();
}

// Allows one sheet at a time, like the import sheet. The sheet gets the tracks as they are at this
// moment; the number it removed goes to the controller, which is left to update the figures.
void LibraryAdminView::reviewDuplicates()
{
    if (m_duplicatesSheet)
        return;
    QPointer<LibraryAdminController> controller(m_controller);
    auto* sheet = new DuplicatesReviewSheet(LibraryManager::shared().tracks(), this);
    sheet->onMerged = [controller](qint64 removed) {
        if (controller)
            controller->duplicatesMerged(removed);
    };
    m_duplicatesSheet = sheet;
    sheet->open();
}

// Adapters that give makeButton the argument-free members of this class it needs. Those that pass
// window() hand the controller the top-level window this view sits in, which is looked up at the
// click because the view may have been placed in another window since it was built.
void LibraryAdminView::analyzeGainsClicked() { m_controller->analyzeGains(); }
void LibraryAdminView::recalculateAllGainsClicked() { m_controller->recalculateAllGains(); }
void LibraryAdminView::cleanUnknownAlbumClicked() { m_controller->cleanUnknownAlbum(); }
void LibraryAdminView::completeMetadataClicked() { m_controller->completeMetadata(); }
void LibraryAdminView::refreshMetadataClicked() { m_controller->refreshMetadata(window()); }
void LibraryAdminView::fetchMissingArtworkClicked() { m_controller->fetchMissingArtwork(); }
void LibraryAdminView::refreshAllArtworkClicked() { m_controller->refreshAllArtwork(); }
void LibraryAdminView::exportBackupClicked() { m_controller->exportBackup(window()); }
void LibraryAdminView::importBackupClicked() { m_controller->importBackup(window()); }
void LibraryAdminView::deleteMusicClicked() { m_controller->deleteMusic(window()); }
void LibraryAdminView::deleteAllClicked() { m_controller->deleteAll(window()); }

}  // namespace sondrel
