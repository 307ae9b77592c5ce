#pragma once

// Turns bursts of settings changes into one pair of notifications: 30 ms after the store's last
// change signal, "themeDidChange" then "titleCaseStyleChanged". Lives as long as the object does.

#include <QObject>
#include <QPointer>

namespace sondrel {

class Debouncer;
class ThemeManager;

class ThemeNotificationBridge : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 30;

    explicit ThemeNotificationBridge(ThemeManager& store, QObject* parent = nullptr);

private:
    Debouncer* m_debouncer;
};

}  // namespace sondrel
