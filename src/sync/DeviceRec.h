#pragma once

#include "platform/Date.h"

#include <QString>

namespace sondrel {

// A device known from the cloud, as its Device record was last fetched.
struct DeviceRec {
    QString name;
    qint64 total = 0;  // the device's published play total
    Date updated;

    bool operator==(const DeviceRec&) const = default;
};

}  // namespace sondrel
