#pragma once

// Shared by the parts of CloudSyncManager's implementation.

#include "platform/Json.h"

#include <QString>

namespace sondrel::syncparts {

// A track record's artwork field.
inline const QString kArtworkField = QStringLiteral("artwork");
// A track or list record's date of its last edit.
inline const QString kModifiedField = QStringLiteral("modified");

// Playlist records are named by their playlist's identifier.
inline bool isUuidText(const QString& name) { return !json::parseUuid(name).isNull(); }

}  // namespace sondrel::syncparts
