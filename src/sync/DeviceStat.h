#pragma once

#include "platform/Date.h"

#include <QString>

namespace sondrel {

// One row of the device list: a device's identity, name and play total.
struct DeviceStat {
    QString id;
    QString name;
    qint64 totalPlays = 0;
    Date updated;  // this device: when the list was computed; another: the date its Device record carried
    bool isThisDevice = false;

    bool operator==(const DeviceStat&) const = default;
};

}  // namespace sondrel
