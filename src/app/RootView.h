#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

namespace sondrel {

class MainSplitter;
class RailViewController;

// The main window's content: the rail at the left, the split of content column and now-playing pane,
// and, while the pane is collapsed, a 22-px strip at the right edge with a button that expands it.
class RootView : public QWidget {
    Q_OBJECT
public:
    RootView(RailViewController* rail, MainSplitter* split, QWidget* parent = nullptr);

    bool edgeVisible() const { return m_edgeVisible; }
    void setEdgeVisible(bool visible);
    QWidget* edge() const { return m_edge; }
    QToolButton* edgeButton() const { return m_edgeButton; }
    // Recolours the strip's button.
    void applyTheme();

    std::function<void()> onExpandNowPlaying;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutChildren();

    RailViewController* m_rail;
    MainSplitter* m_split;
    QWidget* m_edge;
    QWidget* m_edgeLine;
    QToolButton* m_edgeButton;
    bool m_edgeVisible = false;
};

}  // namespace sondrel
