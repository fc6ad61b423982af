/*
 * Maps a named file as shared memory in two steps: open and check the descriptor, then map the
 * view. Map keeps the descriptor when only mmap fails, so a later call goes straight to mapping
 * again. Unmap works in reverse order and clears each member only once its resource is gone, so a
 * repeated call resumes where the last one stopped.
 */
#include "memory/SharedMemoryBlock.h"

#include "system/VoskLog.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void LogFailure(const char* what, const char* name)
{
    char line[512];
    std::snprintf(line, sizeof line, "SharedMemoryBlock::Map> %s '%s' (errno %d)", what, name, errno);
    VoskLog::LogToCurrent(3, line);
}

} // namespace

SharedMemoryBlock::SharedMemoryBlock(const char* name, int32_t size, bool writable)
    : m_name(name), m_size(size), m_writable(writable)
{
}

SharedMemoryBlock::~SharedMemoryBlock()
{
    Unmap();
}

bool SharedMemoryBlock::Map()
{
    if (m_view)
        return true;
    if (m_size <= 0)
        return false;
    if (m_file == -1) {
        const int flags = (m_writable ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW;
        m_file = ::open(m_name.Text(), flags, 0600);
        if (m_file == -1) {
            LogFailure("cannot open", m_name.Text());
            return false;
        }
        struct stat info;
        // The checks run on the open descriptor, so they concern the very file that will be
        // mapped, even if the path is renamed meanwhile.
        if (::fstat(m_file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
            LogFailure("refusing a block that is not this user's plain file", m_name.Text());
            ::close(m_file);
            m_file = -1;
            return false;
        }
        // Growing a file that is already long enough would race a writer for
        // nothing; a short one gets zeros, as a new named mapping would.
        if (info.st_size < m_size && (!m_writable || ::ftruncate(m_file, m_size) != 0)) {
            // A read-only block cannot grow the file, so 4096 bytes asked with 1000 present ends
            // here.
            LogFailure("cannot size", m_name.Text());
            ::close(m_file);
            m_file = -1;
            return false;
        }
    }
    void* view =
        ::mmap(nullptr, size_t(m_size), m_writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, m_file, 0);
    if (view == MAP_FAILED) {
        LogFailure("cannot map", m_name.Text());
        return false;
    }
    m_view = view;
    return true;
}

bool SharedMemoryBlock::Unmap()
{
    if (m_view) {
        if (::munmap(m_view, size_t(m_size)) != 0)
            return false;
        m_view = nullptr;
    }
    if (m_file != -1) {
        // EINTR counts as closed: on Linux the descriptor is already released then, and a second
        // close could hit a number reused by another thread.
        if (::close(m_file) != 0 && errno != EINTR)
            return false;
        m_file = -1;
    }
    return true;
}
