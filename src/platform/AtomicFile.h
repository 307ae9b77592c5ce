#pragma once

#include <QIODevice>
#include <QSaveFile>
#include <QString>

namespace sondrel {

// Who may read a file that is written.
enum class FileAccess {
    ownerOnly,  // 0600 whatever the old file's mode: the person's own data (library, settings, backups, sync state)
    usual,      // the old file's mode, or the umask's for a new file: files made to be shared (exports)
};

// A file written under a temporary name beside its target that replaces the target only once every byte is on
// disk. Every write goes to the system at once and is checked whole (a short write is retried, so that a full
// disk or a file-size limit is seen with its reason); at commit the data is flushed and checked, synced, and only
// then renamed over the target. After any failure the old file stays as it was and commit() says so.
// Used by every writer that replaces a file whole.
class AtomicFile : public QIODevice {
public:
    explicit AtomicFile(const QString& path, FileAccess access = FileAccess::ownerOnly);
    ~AtomicFile() override;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Opens for writing; false (with errorString()) when the temporary file could not be made.
    bool open();
    // Puts the written content in place. False when anything failed, then or before; the target is unchanged.
    bool commit();
    // Drops what was written; the target is unchanged.
    void cancel();
    // Whether a write has failed since open().
    bool failed() const { return m_failed; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    // Opening with a mode of one's own would skip the temporary file.
    using QIODevice::open;
    bool fail(const QString& reason);

    QSaveFile m_file;
    FileAccess m_access;
    bool m_failed = false;
};

}  // namespace sondrel
