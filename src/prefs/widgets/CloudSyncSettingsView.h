#pragma once

// The "Nube" tab: the cloud settings form in grouped sections, redrawn on the event loop's next turn after the
// sync client publishes changes (once for all those of one turn). What each control does lives in
// CloudSyncSettingsController.

#include "prefs/CloudSyncSettingsController.h"

#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace sondrel {

class CloudSyncSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit CloudSyncSettingsView(CloudSyncSettingsController* controller = nullptr, QWidget* parent = nullptr);

    CloudSyncSettingsController& controller() const { return *m_controller; }
    // The form's pieces as the client's state is now (a redraw still due is made first).
    QWidget* content();
    QCheckBox* syncSwitch();
    // A button of the form by its text; null when it is not shown.
    QAbstractButton* button(const QString& text);
    // Every text the form shows now, in order (labels, buttons, headers and footers).
    QStringList texts();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    // Asks for a redraw on the event loop's next turn: a pass's end publishes several changes at once.
    void redrawSoon();
    // Makes the redraw asked for, if it is still due.
    void settle();
    // Shows the running pass's progress in the status column as it is, redrawing only when its rows change.
    void showProgress();
    QWidget* group(const QString& header, const QString& footer, const QList<QWidget*>& rows);
    QWidget* statusColumn(QWidget* parent);
    // Why switching on or the last pass failed, under the switch.
    QWidget* problemRow(const QString& reason, QWidget* parent);

    CloudSyncSettingsController* m_controller;
    QScrollArea* m_scroll;
    QWidget* m_content = nullptr;
    QCheckBox* m_switch = nullptr;
    QLabel* m_progressText = nullptr;
    QProgressBar* m_progressBar = nullptr;
    bool m_redrawDue = false;
    bool m_diffsOpen = false;
    bool m_samplesOpen = false;
    bool m_unreadableOpen = false;
};

}  // namespace sondrel
