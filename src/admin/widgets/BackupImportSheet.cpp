/*
 * Lets the user pick parts of a backup through checkboxes that write into m_choices, the state
 * behind the whole sheet. The constructor builds the sections from top to bottom, and
 * addListSection wires each row so that a tick reaches m_choices and the toggle titles are read
 * back from it. A toggle button works the other way round: it changes m_choices first, then the
 * boxes copy the result. Confirming takes the selection from m_choices, closes the sheet and runs
 * onConfirm, which must be set by then or the choice goes nowhere.
 */
#include "admin/widgets/BackupImportSheet.h"

#include "admin/widgets/LibraryAdminCard.h"
#include "admin/widgets/LibraryAdminLabel.h"
#include "admin/widgets/LibraryAdminLayout.h"
#include "platform/NotificationCenter.h"
#include "shell/widgets/ThemedView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sondrel {

using Style = LibraryAdminLabelStyle;

BackupImportSheet::BackupImportSheet(const LibraryBackup& backup, QWidget* parent)
    : QDialog(parent)
    , m_choices(backup)
    , m_metaCheck(new QCheckBox(tr("Calificaciones, reproducciones e historial")))
    , m_artworkCheck(new QCheckBox(tr("Portadas")))
    , m_confirm(new QPushButton(tr("Importar")))
    , m_cancel(new QPushButton(tr("Cancelar")))
{
    setWindowTitle(tr("Importar backup"));
    setWindowModality(Qt::WindowModal);
    // Closing also destroys the sheet, so it has to be created with new, and pointers to it must
    // not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 560);

    QVBoxLayout* page = nullptr;
    QScrollArea* scroll = makeScrollPage(page);
    page->setSpacing(16);
    page->addWidget(m_styler.makeLabel(tr("Importar backup"), Style::sheetTitle, false));

    // Both boxes are ticked before their signals are connected, so these calls do not reach
    // m_choices; its starting values have to agree with the ticks.
    m_metaCheck->setChecked(true);
    m_artworkCheck->setChecked(true);
    connect(m_metaCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_choices.includeTrackMeta = on;
        // Only the box is disabled: its tick and includeArtwork keep their values and reappear
        // when song data is switched on again.
        m_artworkCheck->setEnabled(on);
    });
    connect(m_artworkCheck, &QCheckBox::toggled, this, [this](bool on) { m_choices.includeArtwork = on; });
    addSection(page, tr("Datos de canciones"), {m_metaCheck, m_artworkCheck}, nullptr);

    if (backup.userSettings) {
        m_settingsCheck = new QCheckBox(tr("Nombre, escudo y fecha de membresía"));
        m_settingsCheck->setChecked(true);
        connect(m_settingsCheck, &QCheckBox::toggled, this, [this](bool on) { m_choices.includeUserSettings = on; });
        addSection(page, tr("Perfil de usuario"), {m_settingsCheck}, nullptr);
    }

    QStringList names, subtitles;
    // Rows follow the backup's order, so row i stands for playlists[i] in the callbacks below.
    for (const Playlist& playlist : backup.playlists) {
        names << playlist.name;
        subtitles << QString::number(playlist.trackIDs.size()) + QLatin1Char(' ') + tr("canciones");
    }
    m_playlistsToggle = addListSection(
        page, tr("Listas (%1)").arg(backup.playlists.size()), names, subtitles, m_playlistChecks,
        [this](qsizetype i, bool on) { m_choices.setPlaylistSelected(i, on); },
        [this] { m_choices.toggleAllPlaylists(); },
        [this](qsizetype i) { return m_choices.selectedPlaylistIDs().contains(m_choices.backup().playlists[i].id); });
    names.clear();
    subtitles.clear();
    for (const SmartPlaylist& smart : backup.smartPlaylists) {
        names << smart.name;
        subtitles << (smart.rules.size() == 1 ? tr("1 criterio") : tr("%1 criterios").arg(smart.rules.size()));
    }
    m_smartToggle = addListSection(
        page, tr("Listas inteligentes (%1)").arg(backup.smartPlaylists.size()), names, subtitles,
        m_smartChecks, [this](qsizetype i, bool on) { m_choices.setSmartSelected(i, on); },
        [this] { m_choices.toggleAllSmart(); },
        [this](qsizetype i) { return m_choices.selectedSmartIDs().contains(m_choices.backup().smartPlaylists[i].id); });
    // The toggles are created without text and get their first titles here, once both pointers are
    // set.
    updateToggleTitles();

    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    m_confirm->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &BackupImportSheet::cancelClicked);
    connect(m_confirm, &QPushButton::clicked, this, &BackupImportSheet::confirmClicked);
    finishSheet(this, scroll, {m_cancel, m_confirm}, m_styler);
}

QPushButton* BackupImportSheet::addListSection(QVBoxLayout* page, const QString& title, const QStringList& names,
                                               const QStringList& subtitles, QList<QCheckBox*>& checks,
                                               const std::function<void(qsizetype, bool)>& select,
                                               const std::function<void()>& toggleAll,
                                               const std::function<bool(qsizetype)>& isSelected)
{
    // An empty list adds no section, and the null result is why updateToggleTitles tests each
    // pointer.
    if (names.isEmpty())
        return nullptr;
    QList<QWidget*> rows;
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto* check = new QCheckBox(names[i]);
        check->setChecked(true);
        // select and i are captured by value, because the parameter refers to a caller's temporary
        // that is gone by the time a box is toggled.
        connect(check, &QCheckBox::toggled, this, [this, select, i](bool on) {
            select(i, on);
            updateToggleTitles();
        });
        checks.append(check);
        rows.append(checkRow(check, subtitles[i]));
    }
    auto* toggle = new QPushButton();
    // checks is captured by reference, which works because callers pass a member list that lives
    // as long as the sheet; a local list would dangle.
    connect(toggle, &QPushButton::clicked, this, [this, &checks, toggleAll, isSelected] {
        toggleAll();
        for (qsizetype i = 0; i < checks.size(); ++i) {
            // Without the blocker, each setChecked that changes a box would emit toggled, calling
            // select again and refreshing the titles once per row.
            const QSignalBlocker block(checks[i]);
            checks[i]->setChecked(isSelected(i));
        }
        updateToggleTitles();
    });
    addSection(page, title, rows, toggle);
    return toggle;
}

QWidget* BackupImportSheet::checkRow(QCheckBox* check, const QString& subtitle)
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Ignoring the box's width hint keeps a long name from widening the row, so the subtitle
    // beside it keeps its space.
    check->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(check, 1, Qt::AlignVCenter);
    layout->addWidget(m_styler.makeLabel(subtitle, Style::status, false), 0, Qt::AlignVCenter);
    return row;
}

QWidget* BackupImportSheet::addSection(QVBoxLayout* page, const QString& title, const QList<QWidget*>& rows,
                                       QPushButton* toggle)
{
    auto* section = new QWidget();
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(m_styler.makeLabel(title, Style::header, false), 0, Qt::AlignVCenter);
    header->addStretch(1);
    if (toggle) {
        // With autoDefault on, focusing the toggle would make it the dialog's default button, and
        // Enter would no longer go to the confirm button.
        toggle->setAutoDefault(false);
        toggle->setFlat(true);
        header->addWidget(toggle, 0, Qt::AlignVCenter);
    }
    stack->addLayout(header);
    stack->addWidget(makeCard(rows, 8));
    page->addWidget(section);
    return section;
}

void BackupImportSheet::updateToggleTitles()
{
    if (m_playlistsToggle)
        m_playlistsToggle->setText(m_choices.playlistsToggleTitle());
    if (m_smartToggle)
        m_smartToggle->setText(m_choices.smartToggleTitle());
}

void BackupImportSheet::confirmClicked()
{
    // Selection and callback are copied to locals before close(), which sets off the sheet's
    // deletion, so the call below depends on no member.
    const BackupSelection selection = m_choices.selection();
    const auto confirm = onConfirm;
    close();
    if (confirm)
        confirm(selection);
}

void BackupImportSheet::cancelClicked() { close(); }

}  // namespace sondrel
