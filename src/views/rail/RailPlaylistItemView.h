#pragma once

// One list in the playlist rail: its badge (side 48) and, when names are shown, its name under it.
// A press calls onClick; the context menu comes from menuProvider (a right-click does not select).

#include "shell/LibrarySource.h"

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;

namespace sondrel {

class PlaylistBadgeView;

class RailPlaylistItemView : public QWidget {
    Q_OBJECT
public:
    explicit RailPlaylistItemView(const LibrarySource& source, QWidget* parent = nullptr);

    const LibrarySource& source() const { return m_source; }
    std::function<void()> onClick;
    std::function<QMenu*()> menuProvider;

    void configure(const QUuid& id, const QString& name, const QString& symbol, const QString& colorHex,
                   bool selected);

    PlaylistBadgeView* badge() const { return m_badge; }
    QLabel* nameLabel() const { return m_nameLabel; }
    bool isSelected() const { return m_selected; }

    // The item and rail width: 104 with names shown (also without a settings store), else 76.
    static int itemWidth();
    static bool namesShown();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();

    LibrarySource m_source;
    PlaylistBadgeView* m_badge;
    QLabel* m_nameLabel;
    QString m_name;
    bool m_selected = false;
    bool m_twoLineName = false;  // a name too long for one line, wrapped at a space onto a second
};

}  // namespace sondrel
