#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace sondrel {

// Local files of fetched assets, one per content hash, in a private folder (0700) that lives as long as
// the cache. A hash already present is not written (nor downloaded) again.
class CloudAssetCache {
public:
    CloudAssetCache();

    bool isValid() const { return m_folder.isValid(); }
    bool contains(const QByteArray& sha256) const;
    QString path(const QByteArray& sha256) const;
    // Writes the bytes under their hash; the file's path, or nothing when it cannot be written.
    std::optional<QString> store(const QByteArray& sha256, const QByteArray& bytes);
    // The same at the path `path(sha256)` gave, from any thread: whether the file is there.
    static bool write(const QString& target, const QByteArray& bytes);

    static QByteArray hashOf(const QByteArray& bytes);

private:
    QTemporaryDir m_folder;
};

}  // namespace sondrel
