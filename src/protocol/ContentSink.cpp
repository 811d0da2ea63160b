#include "protocol/ContentSink.h"

#include <QFileDevice>

#include <cerrno>
#include <cstring>

bool ByteArraySink::append(QByteArrayView bytes)
{
    m_bytes.append(bytes);
    return true;
}

bool ByteArraySink::truncate(qint64 size)
{
    m_bytes.truncate(qsizetype(size));
    return true;
}

bool FileSink::append(QByteArrayView bytes)
{
    errno = 0;
    if (m_file.write(bytes.data(), bytes.size()) == bytes.size())
        return true;
    m_failed = true;
    // The system's own words ("No space left on device", "File too large"); Qt's text for a write
    // that fell short tells nothing.
    const int error = errno;
    m_error = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : m_file.errorString();
    return false;
}

QString ContentSink::errorString() const
{
    return {};
}

qint64 FileSink::size() const
{
    return m_file.pos();
}

bool FileSink::truncate(qint64 size)
{
    return m_file.seek(size) && m_file.resize(size);
}
