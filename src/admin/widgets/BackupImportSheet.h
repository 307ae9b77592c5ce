#pragma once

// The sheet of a backup import: which song data, profile, playlists and smart playlists to restore.
// "Importar" closes it and then hands the choice to onConfirm; "Cancelar" closes it with nothing restored.

#include "admin/BackupImportChoices.h"
#include "admin/widgets/LibraryAdminStyler.h"

#include <QDialog>
#include <QHash>
#include <QUuid>

#include <functional>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace sondrel {

class BackupImportSheet : public QDialog {
    Q_OBJECT
public:
    explicit BackupImportSheet(const LibraryBackup& backup, QWidget* parent = nullptr);

    std::function<void(const BackupSelection&)> onConfirm;

    BackupImportChoices& choices() { return m_choices; }
    QCheckBox* metaCheck() const { return m_metaCheck; }
    QCheckBox* artworkCheck() const { return m_artworkCheck; }
    QCheckBox* settingsCheck() const { return m_settingsCheck; }  // null without user settings in the backup
    QPushButton* playlistsToggle() const { return m_playlistsToggle; }
    QPushButton* smartToggle() const { return m_smartToggle; }
    const QList<QCheckBox*>& playlistChecks() const { return m_playlistChecks; }
    const QList<QCheckBox*>& smartChecks() const { return m_smartChecks; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

    void confirmClicked();
    void cancelClicked();

private:
    QWidget* addSection(QVBoxLayout* page, const QString& title, const QList<QWidget*>& rows, QPushButton* toggle);
    QWidget* checkRow(QCheckBox* check, const QString& subtitle);
    // A section of lists with a checkbox each and the "Todas"/"Ninguna" button; nothing without lists.
    QPushButton* addListSection(QVBoxLayout* page, const QString& title, const QStringList& names,
                                const QStringList& subtitles, QList<QCheckBox*>& checks,
                                const std::function<void(qsizetype, bool)>& select,
                                const std::function<void()>& toggleAll,
                                const std::function<bool(qsizetype)>& isSelected);
    void updateToggleTitles();

    BackupImportChoices m_choices;
    LibraryAdminStyler m_styler;
    QCheckBox* m_metaCheck;
    QCheckBox* m_artworkCheck;
    QCheckBox* m_settingsCheck = nullptr;
    QPushButton* m_playlistsToggle = nullptr;
    QPushButton* m_smartToggle = nullptr;
    QList<QCheckBox*> m_playlistChecks;
    QList<QCheckBox*> m_smartChecks;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

}  // namespace sondrel
