#pragma once

// The "Nube" tab: the cloud settings form in grouped sections, redrawn whenever the sync client
// publishes a change. What each control does lives in CloudSyncSettingsController.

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
    QWidget* content() const { return m_content; }
    QCheckBox* syncSwitch() const { return m_switch; }
    // A button of the form by its text; null when it is not shown.
    QAbstractButton* button(const QString& text) const;
    // Every text the form shows now, in order (labels, buttons, headers and footers).
    QStringList texts() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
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
    bool m_diffsOpen = false;
    bool m_samplesOpen = false;
    bool m_unreadableOpen = false;
};

}  // namespace sondrel
