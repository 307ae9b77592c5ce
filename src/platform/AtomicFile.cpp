#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace sondrel {

namespace {
QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
}  // namespace

AtomicFile::AtomicFile(const QString& path, FileAccess access)
    : m_file(path)
    , m_access(access)
{
}

AtomicFile::~AtomicFile() { cancel(); }

bool AtomicFile::fail(const QString& reason)
{
    m_failed = true;
    setErrorString(reason.isEmpty() ? m_file.errorString() : reason);
    m_file.cancelWriting();
    return false;
}

bool AtomicFile::open()
{
    m_failed = false;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_failed = true;
        setErrorString(m_file.errorString());
        return false;
    }
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // The temporary file took the old file's mode; private data never keeps a wider one.
    if (m_access == FileAccess::ownerOnly && ::fchmod(m_file.handle(), S_IRUSR | S_IWUSR) != 0)
        return fail(systemError(errno));
    return true;
}

qint64 AtomicFile::writeData(const char* data, qint64 length)
{
    if (m_failed)
        return -1;
    // The system may take part of a write (the last bytes that fit): the rest is written again, and a write that
    // takes nothing tells why.
    for (qint64 done = 0; done < length;) {
        const qint64 written = m_file.write(data + done, length - done);
        if (written <= 0) {
            fail({});
            return -1;
        }
        done += written;
    }
    return length;
}

bool AtomicFile::commit()
{
    if (m_failed || !m_file.isOpen()) {
        cancel();
        return false;
    }
    // QSaveFile::commit() does not check its own flush: a failed flush would still rename a short file over the
    // target. Nothing is buffered here, but the flush is checked all the same, then the data synced, before the
    // rename.
    if (m_file.error() != QFileDevice::NoError || !m_file.flush())
        return fail({});
    if (::fsync(m_file.handle()) != 0)
        return fail(systemError(errno));
    QIODevice::close();
    if (!m_file.commit()) {
        m_failed = true;
        setErrorString(m_file.errorString());
        return false;
    }
    return true;
}

void AtomicFile::cancel()
{
    const QString reason = errorString();
    if (m_file.isOpen()) {
        m_file.cancelWriting();
        m_file.commit();  // refused after cancelWriting(): removes the temporary file
    }
    if (isOpen())
        QIODevice::close();
    setErrorString(reason);
}

}  // namespace sondrel
