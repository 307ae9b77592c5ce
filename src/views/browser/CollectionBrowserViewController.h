#pragma once

// The playlist browser's logic: one row per playlist or smart playlist with its song count and total
// duration (computed once per rebuild, smart playlists evaluated once), opening a list, the row
// menu and its commands, and the drag that reorders plain playlists. No widgets:
// CollectionBrowserView shows it.

#include "library/SmartPlaylist.h"
#include "library/Track.h"
#include "platform/MenuSpec.h"
#include "shell/ContentPages.h"
#include "shell/LibrarySource.h"
#include "shell/StaleWhileHiddenController.h"

#include <QHash>

#include <functional>
#include <optional>

class QMimeData;

namespace sondrel {

class Debouncer;

class CollectionBrowserViewController : public StaleWhileHiddenController {
    Q_OBJECT
public:
    static inline const QString orderMimeType = QStringLiteral("com.quorvane.sondrel.playlist-order");

    struct Item {
        QUuid id;
        LibrarySource source;
        QString name;
        QString symbol;
        QString colorHex;
    };

    // What the menu asks of the player and of other windows. Defaults reach the real services.
    struct Services {
        std::function<void(const QList<Track>&)> addToQueue;
        std::function<void(const QUuid&)> editPlaylist;
        std::function<void(const QUuid&)> editSmartPlaylist;
        std::function<void(const QUuid&)> exportPlaylist;
        std::function<void(const SmartPlaylist&)> exportSmartPlaylist;
    };

    explicit CollectionBrowserViewController(QObject* parent = nullptr);
    ~CollectionBrowserViewController() override;

    Services& services() { return m_services; }

    CollectionMode mode() const { return m_mode; }
    // The owner reloads after changing it.
    void setMode(CollectionMode mode) { m_mode = mode; }
    std::function<void(const LibrarySource&, const QString&)> onOpen;

    const QList<Item>& items() const { return m_items; }
    qint64 count(const LibrarySource& source) const { return m_counts.value(source, 0); }
    std::optional<double> duration(const LibrarySource& source) const;
    // The row's second line: "1 canción · 3 min", "0 canciones", …
    QString countText(int row) const;
    // The text shown while there are no rows ("" when there are).
    QString emptyText() const;

    // While hidden, library and theme changes only mark the rows out of date; showing rebuilds them.
    void reload() override;

    void rowClicked(int row);
    // The row menu; empty for a click beside the rows.
    QList<MenuSpec> contextMenu(int row) const;
    void runCommand(const MenuSpec& item);

    // ---- drag and drop ----
    // The drag of a plain playlist's row; nothing otherwise.
    QMimeData* mimeDataForRow(int row) const;
    bool canDrag(int row) const;
    // `fromThisList`: the drag started in this browser's own table. `row` becomes the row the drop
    // lands above.
    bool validateDrop(const QMimeData* data, bool fromThisList, int& row) const;
    bool acceptDrop(const QMimeData* data, bool fromThisList, int row);

    // "< 1 min", "<m> min", "<h> h <m> min".
    static QString playlistDurationText(double seconds);
    // "1 canción" / "%1 canciones", with " · " and the duration text when the count is above 0.
    static QString countLine(qint64 count, const std::optional<QString>& durationText);

Q_SIGNALS:
    void rebuilt();

private:
    void installObservers() override;
    const Playlist* playlist(const QUuid& id) const;
    const SmartPlaylist* smartPlaylist(const QUuid& id) const;
    void queue(const LibrarySource& source);
    void rename(const QUuid& id);
    void confirmDelete(const LibrarySource& source);

    Services m_services;
    CollectionMode m_mode = CollectionMode::playlists;
    QList<Item> m_items;
    QHash<LibrarySource, qint64> m_counts;
    QHash<LibrarySource, double> m_durations;
    Debouncer* m_debounce = nullptr;
};

}  // namespace sondrel
