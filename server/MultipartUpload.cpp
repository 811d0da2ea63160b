/*
 * Drives one multipart body through the reader's callbacks as a small state machine. beginPart
 * stores the finished field and picks the new part's state, receive routes bytes by that state,
 * and finish stores the last field and commits a stored file. Fields must come before the file,
 * since login, STOR and the target are checked at the file's header. Later failures move to
 * Dropped, so the body is still read and the client still gets a reply.
 */
#include "MultipartUpload.h"

#include "CommandHandler.h"
#include "Credentials.h"
#include "UploadFile.h"

#include <cerrno>

MultipartUpload::MultipartUpload(const Credentials& credentials, const CommandHandler& commands,
                                 std::size_t maxFieldBytes)
    : m_credentials(credentials)
    , m_commands(commands)
    , m_maxFieldBytes(maxFieldBytes)
{ }

MultipartUpload::~MultipartUpload() = default;

bool MultipartUpload::beginPart(const std::string& name, const std::string& fileName)
{
    // A field's value is complete only when the next part begins, so it is stored here.
    if (m_part == Part::Field)
        m_request.setField(m_fieldName, std::move(m_fieldValue));
    m_fieldValue.clear();

    if (name != "file") {
        m_part = Part::Field;
        m_fieldName = name;
        return true;
    }
    // One file, after the fields that say where it goes and who sends it.
    if (m_sawFile)
        return false;
    m_sawFile = true;
    if (!m_request.hasRequiredFields() || *m_request.cmd != "STOR")
        return false;
    // Dropped unless beginUpload succeeds: the file is then read and thrown away.
    m_part = Part::Dropped;
    if (!m_credentials.matches(*m_request.user, *m_request.password)) {
        m_result = Result::LoginFailed;
        return true;
    }
    m_upload = m_commands.beginUpload(m_request, fileName, m_currentDir, m_failure);
    if (!m_upload) {
        m_result = Result::CommandFailed;
        return true;
    }
    m_part = Part::File;
    m_result = Result::Stored;
    return true;
}

bool MultipartUpload::receive(const char* data, std::size_t length)
{
    switch (m_part) {
    case Part::None:
        return true;
    case Part::Field:
        // m_fieldBytes is never reset, so the limit covers all fields together, not each one.
        m_fieldBytes += length;
        if (m_fieldBytes > m_maxFieldBytes)
            return false;
        m_fieldValue.append(data, length);
        return true;
    case Part::File: {
        const std::uint64_t limit = m_commands.maxUploadBytes();
        // The check comes before writing: with a limit of 1000, 900 written and a chunk of 200,
        // 1100 > 1000 drops the upload without writing that chunk, while exactly 1000 is allowed.
        if (limit > 0 && m_upload->bytesWritten() + length > limit)
            drop(m_commands.uploadTooLarge());
        else if (!m_upload->write(data, length))
            drop(Failure::fromErrno(errno));
        return true;
    }
    case Part::Dropped:
        return true;
    }
    return true;
}

MultipartUpload::Result MultipartUpload::finish()
{
    if (m_part == Part::Field)
        m_request.setField(m_fieldName, std::move(m_fieldValue));
    m_part = Part::None;
    if (m_result == Result::Stored) {
        // The count is taken before commit, because a successful commit is followed by releasing
        // m_upload.
        m_fileBytes = m_upload->bytesWritten();
        if (m_upload->commit())
            m_upload.reset();
        else
            drop(Failure::fromErrno(errno));
    }
    return m_result;
}

void MultipartUpload::drop(Failure failure)
{
    m_failure = std::move(failure);
    // Removes the temporary file.
    m_upload.reset();
    m_part = Part::Dropped;
    m_result = Result::CommandFailed;
}
