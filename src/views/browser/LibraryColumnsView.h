#pragma once

// The library's "Columnas" mode: the artists column (210 pixels), the albums column (230 pixels),
// hairline dividers between them, and the song list of the chosen artist and album filling the rest.
// Logic lives in LibraryColumnsViewController.

#include "shell/ContentPages.h"
#include "shell/widgets/StaleWhileHiddenView.h"

#include <memory>
#include <utility>

class QListView;

namespace sondrel {

class LibraryColumnsViewController;
class RowListModel;
class TrackListPage;

class LibraryColumnsView : public StaleWhileHiddenView, public ColumnsPage {
    Q_OBJECT
public:
    explicit LibraryColumnsView(QWidget* parent = nullptr);
    ~LibraryColumnsView() override;

    // ---- ColumnsPage ----
    QWidget* widget() override { return this; }
    QString filterText() const override;
    void setFilterText(const QString& text) override;
    SongListPage* songList() override;

    LibraryColumnsViewController* controller() const { return m_controller; }
    TrackListPage* trackList() const { return m_songList.get(); }
    QListView* artistTable() const { return m_artistTable; }
    QListView* albumTable() const { return m_albumTable; }

    // Widths of the artist and album lists in a view `width` wide: 210 and 230, narrowed together (down
    // to 140 and 150) while the song list would be left less than 360.
    static std::pair<int, int> listWidths(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QListView* makeTable(const QString& name, RowListModel* model, bool artists);
    void columnsReloaded();
    void syncTableSelection();
    void restyleDividers();

    std::unique_ptr<TrackListPage> m_songList;
    LibraryColumnsViewController* m_controller;
    RowListModel* m_artistModel;
    RowListModel* m_albumModel;
    QListView* m_artistTable;
    QListView* m_albumTable;
    QList<QWidget*> m_dividers;
};

}  // namespace sondrel
