#pragma once

#include <QMetaType>
#include <QString>

namespace sondrel {

// A failed cloud database operation: a numeric code that callers tell apart and a user-readable
// Spanish description.
struct CloudError {
    enum Code : int {
        internalError = 1,
        networkUnavailable = 3,
        networkFailure = 4,
        notAuthenticated = 9,
        unknownItem = 11,          // the record does not exist
        invalidArguments = 12,     // a record that cannot be stored as sent (type clash, bad field)
        serverRejectedRequest = 15,  // the server refuses the request (schema, configuration)
        changeTokenExpired = 21,
        quotaExceeded = 25,
        zoneNotFound = 26,
        limitExceeded = 27,        // an asset over the size cap
    };

    int code = internalError;
    QString description;

    static CloudError make(int code, QString description) { return CloudError{code, std::move(description)}; }
    static CloudError zoneMissing(const QString& zone)
    {
        return make(zoneNotFound, QStringLiteral("No existe la zona «%1».").arg(zone));
    }
    bool operator==(const CloudError&) const = default;
};

}  // namespace sondrel

Q_DECLARE_METATYPE(sondrel::CloudError)
