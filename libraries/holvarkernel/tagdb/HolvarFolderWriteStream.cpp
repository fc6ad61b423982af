/*
 * Commits collected bytes to disk in one step. Writing only fills the inherited memory buffer;
 * Close does the file work, once, and keeps its result for later calls. The destructor relies on
 * that to close again without a second write.
 */
#include "libraries/holvarkernel/tagdb/HolvarFolderWriteStream.h"

#include "cxkernel/VoskLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Together with the process id this keeps temporary names of concurrent streams apart; only
// uniqueness matters, so relaxed order is enough.
std::atomic<uint32_t> g_temporaryCounter{0};

void LogFailure(const char* what, const CXString& path, int error)
{
    char line[1024];
    std::snprintf(line, sizeof line, "HolvarFolderWriteStream::Close> %s '%s': %s", what, path.Text(),
                  std::strerror(error));
    VoskLog::LogToCurrent(3, line);
}

} // namespace

HolvarFolderWriteStream::HolvarFolderWriteStream(const CXString& nativePath) : m_path(nativePath) {}

HolvarFolderWriteStream::~HolvarFolderWriteStream()
{
    // The result is lost here; a caller who needs it must call Close first.
    Close();
}

CXResult HolvarFolderWriteStream::Close()
{
    if (m_closed)
        return m_closeResult;
    m_closed = true;
    m_flags &= ~CXStreamOpen;
    if (HasFailed()) {
        m_closeResult = GetError();
        return m_closeResult;
    }

    const std::string target(m_path.Text());
    const std::string temporary = target + ".tmp" + std::to_string(getpid()) + "-" +
                                  std::to_string(g_temporaryCounter.fetch_add(1, std::memory_order_relaxed));
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        const int error = errno;
        LogFailure("cannot create", m_path, error);
        m_closeResult = CXResultFromErrno(error);
        if (m_closeResult >= 0)
            m_closeResult = CXResultFailed;
        SetError(m_closeResult);
        return m_closeResult;
    }
    const uint64_t size = GetSize();
    int error = 0;
    // The EIO fallback keeps a short write from passing as success when errno is 0.
    if (size > 0 && std::fwrite(GetData(), 1, size, file) != size)
        error = errno != 0 ? errno : EIO;
    if (std::fflush(file) != 0 && error == 0)
        error = errno;
    // Data is flushed to disk before the rename makes it visible under the target name. The first
    // error is kept, and the file is still closed after it.
    if (fsync(fileno(file)) != 0 && error == 0)
        error = errno;
    if (std::fclose(file) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error == 0) {
        m_closeResult = CXResultOK;
        return m_closeResult;
    }
    std::remove(temporary.c_str());
    LogFailure("cannot write", m_path, error);
    m_closeResult = CXResultFromErrno(error);
    // Negative results mean failure, so an error code that maps to anything else is forced to one.
    if (m_closeResult >= 0)
        m_closeResult = CXResultFailed;
    SetError(m_closeResult);
    return m_closeResult;
}
