#pragma once

// Shows a preference pane's rows in a scrolling column laid out from the top and forwards every
// change of a control to its row. The rows are shown again whenever the pane rebuilds; the first
// rebuild runs when the view is first shown (or ensureLoaded is called).

#include "prefs/PrefPaneViewController.h"

#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace sondrel {

class PrefPaneView : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the pane.
    explicit PrefPaneView(PrefPaneViewController* pane, QWidget* parent = nullptr);

    PrefPaneViewController* pane() const { return m_pane; }
    void ensureLoaded();
    bool isLoaded() const { return m_loaded; }

    // The row widgets in display order (a labelled row is the widget holding label and control).
    QList<QWidget*> rowWidgets() const { return m_rowWidgets; }
    QWidget* content() const { return m_content; }

    // Builds the widget of one row; `rows` keeps the row alive as long as its control.
    static QWidget* makeRow(const std::shared_ptr<const PrefForm>& rows, qsizetype index, QWidget* parent);
    // A row of a label ("text:", right-aligned, `labelWidth` wide) and a control.
    static QWidget* labeledRow(const QString& label, QWidget* control, QWidget* parent, int labelWidth = 210);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showRows();

    PrefPaneViewController* m_pane;
    QScrollArea* m_scroll;
    QWidget* m_content = nullptr;
    QList<QWidget*> m_rowWidgets;
    std::shared_ptr<const PrefForm> m_shown;
    bool m_loaded = false;
};

}  // namespace sondrel
