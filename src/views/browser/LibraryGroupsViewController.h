#pragma once

// The grouped views' logic: the groups of the library for a kind and a search text, the summary and
// the empty text, opening a group, and playing or queueing a group's available tracks (the files are
// checked off the main thread). No widgets: LibraryGroupsView shows it as rows or as a cover grid.

#include "platform/MenuSpec.h"
#include "shell/StaleWhileHiddenController.h"
#include "views/browser/CoverMetrics.h"
#include "views/browser/LibraryGroup.h"

#include <functional>

namespace sondrel {

class Debouncer;

class LibraryGroupsViewController : public StaleWhileHiddenController {
    Q_OBJECT
public:
    static constexpr int kRowThumbnailPixels = 120;

    // What the view asks of the player and of the file system. Defaults reach the real services.
    struct Services {
        std::function<void(const Track&, const QList<Track>&, qint64, const QString&)> playFromList;
        std::function<void(const QList<Track>&)> addToQueue;
        // The tracks whose files can be found, in their order; runs on a worker thread.
        std::function<QList<Track>(const QList<Track>&)> availableTracks;
    };

    explicit LibraryGroupsViewController(QObject* parent = nullptr);
    ~LibraryGroupsViewController() override;

    Services& services() { return m_services; }

    GroupKind kind() const { return m_kind; }
    // A different kind rebuilds at once; the same kind does nothing.
    void setKind(GroupKind kind);
    QString filterText() const { return m_filterText; }
    // A different text (compared exactly) rebuilds at once.
    void setFilterText(const QString& text);

    std::function<void(const LibrarySource&, const QString&)> onOpen;
    std::function<void(const QString&)> onSummaryChange;
    QString summary() const { return m_summary; }
    // "Tu biblioteca está vacía." / "Sin resultados." while there are no groups, else "".
    QString emptyText() const { return m_emptyText; }
    bool showsGrid() const { return m_kind == GroupKind::covers; }
    const QList<LibraryGroup>& groups() const { return m_groups; }
    // The placeholder symbol of the rows of the current kind.
    QString placeholderSymbol() const;

    // While hidden, library changes only mark the groups out of date; showing rebuilds them.
    void reload() override;

    // A click on a row or a cover; nothing outside the groups.
    void open(int index);
    // The row menu ("Reproducir", "Agregar a la cola"); empty outside the groups.
    QList<MenuSpec> rowMenu(int row) const;
    void runCommand(const MenuSpec& item);
    // The group's available tracks go to the player once they are known; nothing when none is found.
    void playGroup(int index);
    void queueGroup(int index);

    // The grid's item size for a visible width, with the settings' cover size.
    static CoverMetrics coverMetrics(double visibleWidth);

Q_SIGNALS:
    void rebuilt();
    // Fonts and colours changed: cells repaint and the grid takes the current cover size.
    void restyled();
    // A play or queue request finished its file checks (for tests).
    void groupTracksResolved();

private:
    void installObservers() override;
    void withAvailableTracks(int index, std::function<void(const LibraryGroup&, const QList<Track>&)> then);

    Services m_services;
    GroupKind m_kind = GroupKind::albums;
    QString m_filterText;
    QString m_summary;
    QString m_emptyText;
    QList<LibraryGroup> m_groups;
    Debouncer* m_libraryDebounce = nullptr;
};

}  // namespace sondrel
