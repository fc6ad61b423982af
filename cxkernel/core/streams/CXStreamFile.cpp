/*
 * Puts a POSIX file descriptor under the stream's window by way of the cache helper. The stream's
 * raw hooks check that a file is open and pass transfers to the helper, which comes back through
 * the device hooks for the actual system calls. Open turns mode bits into open flags and may first
 * claim the path in a process-wide set. Close flushes, closes the descriptor and then gives the
 * claim back, in that order.
 */
#include "streams/CXStreamFile.h"

#include "paths/CXFolderNameCache.h"

#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ClaimSet
{
    std::mutex lock;
    // Byte-wise order: a claim is case-sensitive on the path as given.
    std::set<CXString> paths;
};

ClaimSet& Claims()
{
    static ClaimSet claims;
    return claims;
}

// EEXIST goes through the default branch; OpenFreshBeside needs it to come out as
// CXResultAlreadyExists before it tries another name.
CXResult OpenFailure(int error)
{
    switch (error) {
    case ENOENT:
        return CXResultNotFound;
    case EMFILE:
        return CXResultLimitExceeded;
    case EACCES:
    case EPERM:
    case EISDIR:
        return CXResultFailed;
    default:
        return CXResultFromErrno(error);
    }
}

void LogFailure(const char* method, const CXString& path, CXResult result)
{
    const CXString line = CXString::Format("CXStreamFile::%s> \"%s\" failed (%d)", method, path.Text(), int(result));
    VoskLog::LogToCurrent(3, line.Text());
}

} // namespace

CXStreamFile::CXStreamFile() : CXStream(kInitialFlags), CXStreamCacheHelper(this) {}

// Closing has to happen here: once the base destructors run, virtual calls reach the helper's own
// hooks, which write nothing, and buffered bytes would be lost.
CXStreamFile::~CXStreamFile()
{
    Close();
}

bool CXStreamFile::Open(const CXString& path, uint32_t mode)
{
    if (m_file >= 0) {
        SetError(CXResultWrongState);
        return false;
    }
    if ((mode & kExclusive) && (mode & kWrite) && !ClaimPath(path))
        return false;
    m_flags |= CXStreamBacked;

    int flags;
    // Fresh is tested before truncate because the fresh modes carry both bits: 0x9A holds 0x80,
    // 0x10, 0x08 and 0x02 and must get O_EXCL, while 0x1A lacks 0x80 and gets O_TRUNC.
    const bool fresh = (mode & kFresh) && (mode & kWrite) && (mode & kCreate);
    if (fresh)
        flags = ((mode & kRead) ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW;
    else if ((mode & kWrite) && (mode & kCreate) && (mode & kTruncate))
        flags = ((mode & kRead) ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    else if (mode & kWrite)
        flags = O_RDWR;
    else if (mode & kRead)
        flags = O_RDONLY;
    else {
        ReleaseClaim();
        SetError(CXResultInvalidArgument);
        return false;
    }

    const CXString native = CXPathToNative(path);
    int fd = ::open(native.Text(), flags | O_CLOEXEC, (fresh && (mode & kPrivate)) ? 0600 : 0666);
    if (fd < 0 && errno == ENOENT && !fresh && (mode & kWrite) && (mode & kCreate)) {
        // Update, creating the file when it is missing. Without O_TRUNC, so
        // that a file another writer creates meanwhile is not cut short.
        mode = (mode & kRead) ? 0x0B : 0x0A;
        fd = ::open(native.Text(), ((mode & kRead) ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC, 0666);
    }
    // Saved at once, because fstat and close below may change errno.
    int error = errno;
    if (fd >= 0) {
        struct stat info;
        // A read-only open of a directory succeeds, so directories are turned away here.
        if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            fd = -1;
            error = EISDIR;
        }
    }
    if (fd < 0) {
        // This also drops a claim made earlier through ClaimPath, not only one made by this call.
        ReleaseClaim();
        SetError(OpenFailure(error));
        return false;
    }
    if (mode & kCreate)
        CXFolderNameCache::NoteCreated(native.Text());
    m_file = fd;
    m_path = path;
    m_flags |= CXStreamOpen;
    m_windowOffset = 0;
    ClearError();
    m_openMode = mode;
    return true;
}

bool CXStreamFile::OpenFreshBeside(const CXString& target, const char* infix, const char* suffix, uint32_t mode)
{
    constexpr int kAttempts = 100;
    if (!(mode & kFresh)) {
        SetError(CXResultInvalidArgument);
        return false;
    }
    // Only a name that is already there leads to another attempt. A failed Open has released its
    // claim by then, so an exclusive mode claims each new name afresh.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (Open(CXFileSystem::TemporaryPathFor(target, infix, suffix), mode))
            return true;
        if (GetError() != CXResultAlreadyExists)
            return false;
        ClearError();
    }
    SetError(CXResultAlreadyExists);
    return false;
}

CXResult CXStreamFile::Close()
{
    if (m_file < 0)
        return CXResultOK;
    // The earlier error is set aside so that HasFailed speaks for this flush alone; it is put back
    // when closing succeeds.
    const CXResult before = GetError();
    ClearError();
    const bool flushed = EndAll();
    CXResult result = flushed ? CXResultOK : (HasFailed() ? GetError() : CXResultLimitExceeded);
    // close stands first in the condition so that it runs even after a failed flush. EINTR counts
    // as closed and is not retried: on Linux the descriptor is already released, and its number
    // may belong to another file.
    if (::close(m_file) != 0 && result == CXResultOK)
        result = errno == EINTR ? CXResultOK : CXResultFromErrno(errno);
    m_file = -1;
    m_windowOffset = 0;
    ReleaseClaim();
    if (result != CXResultOK) {
        SetError(result);
        LogFailure("Close", m_path, result);
    } else {
        SetError(before);
    }
    return result;
}

CXResult CXStreamFile::Flush()
{
    if (m_file < 0)
        return CXResultOK;
    if (CXStreamCacheHelper::Flush())
        return CXResultOK;
    const CXResult result = HasFailed() ? GetError() : CXResultLimitExceeded;
    SetError(result);
    LogFailure("Flush", m_path, result);
    return result;
}

uint64_t CXStreamFile::GetSize()
{
    if (m_file < 0) {
        SetError(CXResultNotAvailable);
        return 0;
    }
    struct stat info;
    if (fstat(m_file, &info) != 0) {
        SetError(CXResultOtherFailure);
        return 0;
    }
    // Bytes still in the window may lie past the end of the file on disk: with 1000 bytes on disk,
    // window offset 900 and 200 bytes pending, the size is 1100.
    const uint8_t* end = std::max(m_cursor, m_dataEnd);
    const int64_t buffered = m_windowOffset + (end - m_windowStart);
    return std::max<uint64_t>(uint64_t(info.st_size), buffered > 0 ? uint64_t(buffered) : 0);
}

bool CXStreamFile::SetOption(uint32_t code, int32_t value)
{
    return CXStreamCacheHelper::SetOption(code, value);
}

uint64_t CXStreamFile::ReadRaw(void* buffer, uint64_t n)
{
    if (m_file < 0) {
        SetError(CXResultNotAvailable);
        return 0;
    }
    return CXStreamCacheHelper::Read(buffer, n);
}

uint64_t CXStreamFile::WriteRaw(const void* bytes, uint64_t n)
{
    if (m_file < 0) {
        SetError(CXResultNotAvailable);
        return 0;
    }
    return CXStreamCacheHelper::Write(bytes, n);
}

int64_t CXStreamFile::SeekRaw(int64_t position)
{
    if (m_file < 0) {
        SetError(CXResultNotAvailable);
        return 0;
    }
    // Pending bytes belong at the old position, so they go out before the descriptor moves.
    EndWrite();
    EndRead();
    if (position < 0 || lseek(m_file, position, SEEK_SET) < 0) {
        SetError(CXResultInvalidArgument);
        return m_windowOffset;
    }
    m_windowOffset = position;
    return position;
}

bool CXStreamFile::ClaimPath(const CXString& path)
{
    if (path.IsEmpty())
        return false;
    // Has to come before the lock below, as it takes the same non-recursive mutex. A refused claim
    // therefore also costs the stream the one it held.
    ReleaseClaim();
    ClaimSet& claims = Claims();
    std::lock_guard<std::mutex> guard(claims.lock);
    if (claims.paths.insert(path).second) {
        m_claimedPath = path;
        return true;
    }
    SetError(CXResultBusy);
    return false;
}

void CXStreamFile::ReleaseClaim()
{
    ClaimSet& claims = Claims();
    std::lock_guard<std::mutex> guard(claims.lock);
    if (m_claimedPath.IsEmpty())
        return;
    claims.paths.erase(m_claimedPath);
    // An empty path means no claim, so a second release cannot erase a claim that another stream
    // has since taken on the same path.
    m_claimedPath.Clear();
}

int64_t CXStreamFile::RawTell()
{
    return m_file < 0 ? 0 : int64_t(lseek(m_file, 0, SEEK_CUR));
}

uint64_t CXStreamFile::RawWrite(const void* bytes, uint64_t n, bool reportErrors)
{
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint64_t total = 0;
    while (total < n) {
        const ssize_t put = ::write(m_file, in + total, size_t(n - total));
        if (put < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as a full disk, so the loop cannot spin. Partial
        // writes go on from total: 10 bytes may go out as 6 and then 4.
        if (put <= 0) {
            const int error = put < 0 ? errno : ENOSPC;
            SetError(reportErrors ? CXResultFromErrno(error) : CXResultLimitExceeded);
            break;
        }
        total += uint64_t(put);
    }
    return total;
}

uint64_t CXStreamFile::RawRead(void* buffer, uint64_t n, bool reportErrors)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    errno = 0;
    int error = 0;
    while (total < n) {
        const ssize_t got = ::read(m_file, out + total, size_t(n - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0)
            break;
        total += uint64_t(got);
    }
    // The bytes that did arrive are returned in either case. With reportErrors, a failed read
    // records its errno result and a read of 0 bytes records the end of data; without it, nothing
    // is recorded.
    if (total < n && reportErrors) {
        if (error != 0) {
            SetError(CXResultFromErrno(error));
        } else {
            SetError(CXResultEndOfData);
            m_flags |= CXStreamEndReached;
        }
    }
    return total;
}

void CXStreamFile::RawSeek(int64_t position)
{
    if (m_file >= 0)
        lseek(m_file, position, SEEK_SET);
}
