#pragma once

#include <QString>

namespace sondrel {

// Whether an import copies the file into the storage folder ("copy") or only bookmarks it ("reference").
enum class ImportStorageMode { copy, reference };

namespace ImportStorage {
inline const QString kDefaultsKey = QStringLiteral("importStorageMode");

QString name(ImportStorageMode mode);
// The mode stored under "importStorageMode": exactly "copy" copies; anything else, absence included, references.
ImportStorageMode current();
// The explanation shown under the mode's choice (localised).
QString helpText(ImportStorageMode mode);
}  // namespace ImportStorage

}  // namespace sondrel
