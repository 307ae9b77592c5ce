#include "platform/DataFolderLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sondrel {

namespace {
QString lockSystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
}  // namespace

DataFolderLock::DataFolderLock(QString folder) : m_folder(std::move(folder)) {}

DataFolderLock::~DataFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // lets go of the lock
}

QString DataFolderLock::path() const { return QDir(m_folder).filePath(fileName); }

DataFolderLock::Result DataFolderLock::tryLock()
{
    if (m_fd >= 0)
        return Result::acquired;
    m_holder = 0;
    m_error.clear();
    const QByteArray name = QFile::encodeName(path());
    // Not handed to child processes: a program the application starts must not keep the lock.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = lockSystemError(errno);
        return Result::failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            char text[32] = {};
            const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
            if (length > 0)
                m_holder = QByteArray(text, int(length)).trimmed().toLongLong();
        } else {
            m_error = lockSystemError(error);
        }
        ::close(fd);
        return error == EWOULDBLOCK ? Result::heldElsewhere : Result::failed;
    }
    // Who holds it, for the message of a later process; the lock holds without it too.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    const bool written = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size();
    Q_UNUSED(written);
    m_fd = fd;
    return Result::acquired;
}

}  // namespace sondrel
