/*
 * Keeps asset bytes in a temporary folder, one file per content, named by the hex of its hash. A
 * lookup and a write derive the same path from the hash, so the file's existence is the whole
 * index. When the folder could not be created, lookups find nothing and storing gives nothing.
 */
#include "sync/CloudAssetCache.h"

#include "platform/AppPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace sondrel {

CloudAssetCache::CloudAssetCache()
    : m_folder(QDir::tempPath() + QStringLiteral("/sondrel-assets-XXXXXX"))
{
    if (m_folder.isValid())
        QFile::setPermissions(m_folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QByteArray CloudAssetCache::hashOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString CloudAssetCache::path(const QByteArray& sha256) const
{
    return m_folder.filePath(QString::fromLatin1(sha256.toHex()));
}

bool CloudAssetCache::contains(const QByteArray& sha256) const
{
    return m_folder.isValid() && QFile::exists(path(sha256));
}

std::optional<QString> CloudAssetCache::store(const QByteArray& sha256, const QByteArray& bytes)
{
    if (!m_folder.isValid())
        return std::nullopt;
    const QString target = path(sha256);
    if (!write(target, bytes))
        return std::nullopt;
    return target;
}

bool CloudAssetCache::write(const QString& target, const QByteArray& bytes)
{
    // A file already there counts as the same content and is kept, so the bytes must match the
    // hash in the name.
    return QFile::exists(target) || writeFileAtomically(target, bytes);
}

}  // namespace sondrel
