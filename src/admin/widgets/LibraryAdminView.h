#pragma once

// The content of the "Biblioteca" window: the library's figures and its maintenance actions in seven
// cards, with a status bar at the bottom. The logic is LibraryAdminController's; this view builds the
// widgets, renders the controller's state and forwards clicks.

#include "admin/widgets/LibraryAdminStyler.h"
#include "shell/widgets/ThemedView.h"

#include <QPointer>

class QProgressBar;
class QPushButton;

namespace sondrel {

class BackupImportSheet;
class DuplicatesReviewSheet;
class LibraryAdminController;
class LibraryAdminLabel;
class LibraryAdminProgress;
struct LibraryBackup;

class LibraryAdminView : public ThemedView {
    Q_OBJECT
public:
    // Starts `controller` (a new one when none is given, owned by the view).
    explicit LibraryAdminView(LibraryAdminController* controller = nullptr, QWidget* parent = nullptr);

    LibraryAdminController& controller() const { return *m_controller; }
    const LibraryAdminStyler& styler() const { return m_styler; }

    // The sheets while they are open.
    BackupImportSheet* importSheet() const;
    DuplicatesReviewSheet* duplicatesSheet() const;
    void reviewDuplicates();  // what "Revisar duplicados" does

    struct Parts {
        LibraryAdminLabel *songsValue, *listsValue, *smartValue, *spaceValue;
        LibraryAdminLabel *volumeValue, *metaValue, *artworkValue, *duplicatesValue;
        LibraryAdminLabel *metaStatus, *artworkStatus, *statusLabel;
        LibraryAdminProgress *volumeProgress, *metaProgress, *artworkProgress;
        QWidget *volumeButtons, *metaButtons, *artworkButtons, *cleanUnknownRow, *statusBar;
        QPushButton *analyzeButton, *recalcAllButton, *cleanUnknownButton, *completeMetaButton, *refreshMetaButton;
        QPushButton *fetchArtworkButton, *refreshArtworkButton, *reviewDuplicatesButton, *exportButton, *importButton;
        QPushButton *deleteMusicButton, *deleteAllButton;
        QProgressBar* workingSpinner;
    };
    const Parts& parts() const { return m_parts; }

private:
    QWidget* makeSection(const QString& title, const QList<QWidget*>& rows, const QString& footer = QString());
    QWidget* makeStatRow(const QString& title, LibraryAdminLabel*& value);
    QPushButton* makeButton(const QString& title, void (LibraryAdminView::*action)(), bool destructive = false);
    static void applyDestructiveColor(QPushButton* button);
    void build();
    void render();
    void renderStatus();
    void presentImportSheet(const LibraryBackup& backup);

    // Button actions.
    void analyzeGainsClicked();
    void recalculateAllGainsClicked();
    void cleanUnknownAlbumClicked();
    void completeMetadataClicked();
    void refreshMetadataClicked();
    void fetchMissingArtworkClicked();
    void refreshAllArtworkClicked();
    void exportBackupClicked();
    void importBackupClicked();
    void deleteMusicClicked();
    void deleteAllClicked();

    LibraryAdminController* m_controller;
    LibraryAdminStyler m_styler;
    Parts m_parts{};
    QPointer<BackupImportSheet> m_importSheet;
    QPointer<DuplicatesReviewSheet> m_duplicatesSheet;
};

}  // namespace sondrel
