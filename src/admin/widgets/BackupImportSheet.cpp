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
    , m_metaCheck(new QCheckBox(QStringLiteral("Calificaciones, reproducciones e historial")))
    , m_artworkCheck(new QCheckBox(QStringLiteral("Portadas")))
    , m_confirm(new QPushButton(QStringLiteral("Importar")))
    , m_cancel(new QPushButton(QStringLiteral("Cancelar")))
{
    setWindowTitle(QStringLiteral("Importar backup"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 560);

    QVBoxLayout* page = nullptr;
    QScrollArea* scroll = makeScrollPage(page);
    page->setSpacing(16);
    page->addWidget(m_styler.makeLabel(QStringLiteral("Importar backup"), Style::sheetTitle, false));

    m_metaCheck->setChecked(true);
    m_artworkCheck->setChecked(true);
    connect(m_metaCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_choices.includeTrackMeta = on;
        m_artworkCheck->setEnabled(on);
    });
    connect(m_artworkCheck, &QCheckBox::toggled, this, [this](bool on) { m_choices.includeArtwork = on; });
    addSection(page, QStringLiteral("Datos de canciones"), {m_metaCheck, m_artworkCheck}, nullptr);

    if (backup.userSettings) {
        m_settingsCheck = new QCheckBox(QStringLiteral("Nombre, escudo y fecha de membresía"));
        m_settingsCheck->setChecked(true);
        connect(m_settingsCheck, &QCheckBox::toggled, this, [this](bool on) { m_choices.includeUserSettings = on; });
        addSection(page, QStringLiteral("Perfil de usuario"), {m_settingsCheck}, nullptr);
    }

    if (!backup.playlists.isEmpty()) {
        QList<QWidget*> rows;
        for (qsizetype i = 0; i < backup.playlists.size(); ++i) {
            auto* check = new QCheckBox(backup.playlists[i].name);
            check->setChecked(true);
            connect(check, &QCheckBox::toggled, this, [this, i](bool on) {
                m_choices.setPlaylistSelected(i, on);
                updateToggleTitles();
            });
            m_playlistChecks.append(check);
            rows.append(checkRow(check, QString::number(backup.playlists[i].trackIDs.size()) + QStringLiteral(" canciones")));
        }
        m_playlistsToggle = new QPushButton();
        connect(m_playlistsToggle, &QPushButton::clicked, this, [this] {
            m_choices.toggleAllPlaylists();
            for (qsizetype i = 0; i < m_playlistChecks.size(); ++i) {
                const QSignalBlocker block(m_playlistChecks[i]);
                m_playlistChecks[i]->setChecked(m_choices.selectedPlaylistIDs().contains(m_choices.backup().playlists[i].id));
            }
            updateToggleTitles();
        });
        addSection(page, QStringLiteral("Listas (%1)").arg(backup.playlists.size()), rows, m_playlistsToggle);
    }

    if (!backup.smartPlaylists.isEmpty()) {
        QList<QWidget*> rows;
        for (qsizetype i = 0; i < backup.smartPlaylists.size(); ++i) {
            auto* check = new QCheckBox(backup.smartPlaylists[i].name);
            check->setChecked(true);
            connect(check, &QCheckBox::toggled, this, [this, i](bool on) {
                m_choices.setSmartSelected(i, on);
                updateToggleTitles();
            });
            m_smartChecks.append(check);
            rows.append(checkRow(check, QStringLiteral("%1 criterios").arg(backup.smartPlaylists[i].rules.size())));
        }
        m_smartToggle = new QPushButton();
        connect(m_smartToggle, &QPushButton::clicked, this, [this] {
            m_choices.toggleAllSmart();
            for (qsizetype i = 0; i < m_smartChecks.size(); ++i) {
                const QSignalBlocker block(m_smartChecks[i]);
                m_smartChecks[i]->setChecked(m_choices.selectedSmartIDs().contains(m_choices.backup().smartPlaylists[i].id));
            }
            updateToggleTitles();
        });
        addSection(page, QStringLiteral("Listas inteligentes (%1)").arg(backup.smartPlaylists.size()), rows,
                   m_smartToggle);
    }
    updateToggleTitles();

    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    m_confirm->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &BackupImportSheet::cancelClicked);
    connect(m_confirm, &QPushButton::clicked, this, &BackupImportSheet::confirmClicked);
    QWidget* buttons = makeButtonRow({m_cancel, m_confirm}, true);
    buttons->layout()->setContentsMargins(20, 10, 20, 14);

    auto* root = new ThemedView(ThemedView::Role::background);
    stackAboveBar(root, scroll, buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root);

    applySheetTheme(this);
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) {
        m_styler.restyle();
        applySheetTheme(this);
    });
}

QWidget* BackupImportSheet::checkRow(QCheckBox* check, const QString& subtitle)
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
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
        toggle->setAutoDefault(false);
        toggle->setFlat(true);
        header->addWidget(toggle, 0, Qt::AlignVCenter);
    }
    stack->addLayout(header);
    auto* card = new LibraryAdminCard();
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(14, 12, 14, 12);
    inner->setSpacing(8);
    for (QWidget* row : rows)
        inner->addWidget(row);
    stack->addWidget(card);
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
    const BackupSelection selection = m_choices.selection();
    const auto confirm = onConfirm;
    close();
    if (confirm)
        confirm(selection);
}

void BackupImportSheet::cancelClicked() { close(); }

}  // namespace sondrel
