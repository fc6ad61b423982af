/*
 * Writes a file through a temporary beside it and puts the temporary in place at close. Create
 * opens the temporary and keeps both paths, the inherited stream calls fill it, and Close takes
 * effect once: the recorded error decides whether the target is replaced or the temporary deleted.
 */
#include "files/HolvarFolderWriteStream.h"

#include "paths/CXFileSystem.h"
#include "system/VoskLog.h"

#include <atomic>
#include <string>
#include <unistd.h>

namespace {

void LogFailure(const char* what, const CXString& path, CXResult result)
{
    const CXString line =
        CXString::Format("HolvarFolderWriteStream::Close> %s '%s' (%d)", what, path.Text(), int(result));
    VoskLog::LogToCurrent(3, line.Text());
}

} // namespace

std::unique_ptr<HolvarFolderWriteStream> HolvarFolderWriteStream::Create(const CXString& target)
{
    std::unique_ptr<HolvarFolderWriteStream> stream(new HolvarFolderWriteStream());
    stream->m_target = target;
    // Beside the target, so that the replace is a rename within one file
    // system; a fresh file, never one reached through a planted link.
    CXFileSystem::RemoveStaleTemporaries(target, ".tmp", "");
    if (!stream->OpenFreshBeside(target, ".tmp", "", kModeWriteFreshExclusive)) {
        // Marked finished so that the destructor's Close returns at once for a stream that never
        // opened.
        stream->m_finished = true;
        return nullptr;
    }
    stream->m_temporary = stream->Path();
    return stream;
}

HolvarFolderWriteStream::~HolvarFolderWriteStream()
{
    Close();
}

CXResult HolvarFolderWriteStream::Close()
{
    if (m_finished)
        return m_result;
    m_finished = true;
    const CXResult before = GetError();
    const CXResult closed = CXStreamFile::Close();
    // The earlier error wins, so a failed write is reported even when the close itself succeeds,
    // and it keeps the target from being replaced.
    m_result = before != CXResultOK ? before : closed;
    if (m_result == CXResultOK && CXFileSystem::IsDirectory(m_target))
        m_result = CXResultWrongKind;
    if (m_result == CXResultOK)
        m_result = CXFileSystem::ReplaceWithBackup(m_target, m_temporary);
    if (m_result == CXResultOK)
        return m_result;
    CXFileSystem::Delete(m_temporary);
    SetError(m_result);
    LogFailure("cannot write", m_target, m_result);
    return m_result;
}
