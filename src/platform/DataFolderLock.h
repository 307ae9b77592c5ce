#pragma once

#include <QString>

namespace sondrel {

// An exclusive lock on a folder for as long as the object lives: an flock on a file in it, which the
// kernel lets go of when the process ends, however it ends. One process at a time may work on the data
// kept in the folder.
class DataFolderLock {
public:
    static inline const QString fileName = QStringLiteral(".lock");

    enum class Result { acquired, heldElsewhere, failed };

    explicit DataFolderLock(QString folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the lock without waiting. The holder's process id is written into the lock file.
    Result tryLock();
    bool isLocked() const { return m_fd >= 0; }
    // After heldElsewhere: the process id the holder wrote (0 when unknown). After failed: the system's reason.
    qint64 holderProcessId() const { return m_holder; }
    QString errorString() const { return m_error; }
    QString path() const;

private:
    QString m_folder;
    int m_fd = -1;
    qint64 m_holder = 0;
    QString m_error;
};

}  // namespace sondrel
