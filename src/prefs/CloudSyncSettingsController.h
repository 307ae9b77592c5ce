#pragma once

// The cloud settings form ("Nube" tab): which sections show for the sync client's state, what the
// switch, the buttons and the confirmations start, and the texts of the rows and the status column.
// It has no sync logic of its own: it starts the client's operations and follows its published state.

#include "library/Track.h"
#include "sync/CloudSyncManager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sondrel {



class CloudSyncSettingsController : public QObject {
    Q_OBJECT
public:
    enum class Section { toggle, diagnostics, republish, counters, reset, status, reason };
    enum class RepublishState { idle, working, done };

    struct CountRow {
        QString label;
        QString number;
    };

    struct StatusDetail {
        enum class Kind { syncing, error, synced, never };
        Kind kind = Kind::never;
        QString title;   // "Sincronizando…", "Error", "Sincronizado", "Todavía no sincronizó"
        QString symbol;  // the title's symbol, empty for none
        QStringList lines;  // the reason, or "Última vez: …"
        std::optional<QString> progressText;
        std::optional<double> progressFraction;
    };

    // Follows `cloud` (the shared client when none is given).
    explicit CloudSyncSettingsController(CloudSyncManager* cloud = nullptr, QObject* parent = nullptr);

    CloudSyncManager& cloud() const { return *m_cloud; }

    // The sections shown now, top to bottom.
    QList<Section> sections() const;
    static QString header(Section section);
    static QString footer(Section section);

    // ---- switch ----
    static QString switchTitle();
    bool isEnabled() const;
    // Whether a track of the library has plays (the scan stops at the first).
    bool hasExistingPlays() const;
    // The library's tracks the question about existing plays looks at (the library store's by default).
    std::function<QList<Track>()> libraryTracks;
    // While sync is on and the last switch-on or pass failed: why, shown beside the switch.
    std::optional<QString> switchProblem() const;
    // Off: switches sync off at once. On: asks how to treat existing plays when there are any, else
    // switches on adding them.
    void setSyncEnabled(bool on);

    // ---- diagnostics ----
    QList<CountRow> countRows() const;
    QStringList playlistDiffs() const;
    QStringList samples() const;
    // Names of cloud records that could not be read and were passed over.
    QStringList unreadableRecords() const;

    // ---- republish ----
    RepublishState republishState() const { return m_republish; }
    QString republishTitle() const;
    void republish();
    double republishDoneSeconds = 3.0;

    // ---- counters and reset (each behind its confirmation) ----
    void askDiscard();
    void askRepair();
    void askReset();
    bool canReset() const;

    // ---- status ----
    bool canSyncNow() const;
    void syncNow();
    StatusDetail statusDetail() const;
    // Off and unavailable or failed: the reason alone.
    QString reasonText() const;

    // Each time the form is shown: the diagnostics and devices are computed again.
    void formShown();

Q_SIGNALS:
    // Anything the form shows changed.
    void changed();
    // Only the progress of the running pass changed (its text or fraction in the status column).
    void progressChanged();

private:
    bool confirm(const QString& title, const QString& message, const QString& action);
    // Runs one of the client's operations in a main-thread task, without waiting for it.
    void start(QCoro::Task<> (CloudSyncManager::*operation)());
    void setRepublishState(RepublishState state);

    QPointer<CloudSyncManager> m_cloud;
    RepublishState m_republish = RepublishState::idle;
};

}  // namespace sondrel
