#pragma once

// The questions around an import the user starts outside a song list: a star rating for every imported
// song first, then an offer to complete album, genre, year and artwork of the new songs from the web,
// whose progress and outcome go out as status lines (the main window's subtitle). Main thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace sondrel {

class ImportFollowUp : public QObject {
    Q_OBJECT
public:
    // The answer to the rating question.
    struct RatingChoice {
        bool cancelled = false;
        std::optional<qint64> rating;  // absent: import without rating
    };
    // What the follow-up needs of the windows; the application installs the real ones.
    struct Hooks {
        // The star picker shown in the rating question; it keeps the chosen rating in `rating`.
        std::function<QWidget*(std::shared_ptr<int> rating)> ratingAccessory;
        std::function<void()> bringToFront;                          // default: nothing
        std::function<QWidget*()> window;                            // the questions' window; default: none
        std::function<void(const std::optional<QString>&)> status;   // where status lines go; default: nowhere
    };

    static ImportFollowUp& shared();
    static void resetForTesting();
    void setHooks(Hooks hooks);

    // Asks for the rating, then imports in a main-thread task and offers the follow-up for the new tracks.
    // Nothing without URLs or when the question is cancelled.
    void importWithFollowUp(const QList<QUrl>& urls, std::optional<QUuid> playlistID = std::nullopt);
    // "¿Qué calificación asignar?" with a star picker at three stars: "Importar" gives the picker's rating,
    // "Importar sin calificar" none, anything else cancels.
    RatingChoice askImportRating();
    // Offers to complete 1 to 99 newly imported tracks when one of them lacks album, genre, year or artwork
    // and no batch runs.
    void offerFollowUp(const QList<QUuid>& ids);
    // Runs the metadata batch, then the artwork batch, for these tracks; nothing while a run is going.
    void runFollowUp(const QSet<QUuid>& ids);

    bool isRunning() const { return m_running; }
    const std::optional<QString>& statusText() const { return m_statusText; }
    // How long the closing line stays (seconds).
    static inline double closingLineSeconds = 6;
    static constexpr qsizetype kMaxOfferedTracks = 99;

Q_SIGNALS:
    // A run ended (its closing line, if any, has gone out).
    void finished();

private:
    ImportFollowUp() = default;
    QWidget* questionWindow() const;
    void sendStatus(std::optional<QString> text);
    void refreshStatus();
    void finishFollowUp();

    Hooks m_hooks;
    std::optional<QString> m_statusText;
    bool m_running = false;
    qint64 m_generation = 0;
    QPointer<QObject> m_subscription;
};

}  // namespace sondrel
