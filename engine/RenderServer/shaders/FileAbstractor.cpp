/*
 * Wraps a single file stream so that size, position, read and write calls answer 0, and a seek
 * does nothing, while no file is open. The caller opens, transfers and closes; the destructor
 * closes whatever is still open. The static path helpers are separate from the stream and work on
 * text paths with forward slashes.
 */
#include "shaders/FileAbstractor.h"

#include "paths/CXFileSystem.h"

#include <cctype>
#include <limits>

namespace E2 {

FileAbstractor::~FileAbstractor()
{
    if (m_stream.IsOpen())
        m_stream.Close();
}

bool FileAbstractor::Open(const std::string& path, int32_t mode)
{
    uint32_t streamMode;
    switch (mode) {
    case 0:
        streamMode = CXStreamFile::kRead;
        break;
    case 1:
    case 3:
        streamMode = CXStreamFile::kRead | CXStreamFile::kWrite;
        break;
    case 2:
    case 4:
        // Never truncating: a file another writer made meanwhile is kept.
        streamMode = CXStreamFile::kRead | CXStreamFile::kWrite | CXStreamFile::kCreate;
        break;
    default:
        return false;
    }
    // An open stream is refused, not replaced, so the caller has to close it before using this
    // object for another path.
    if (m_stream.IsOpen())
        return false;
    return m_stream.Open(CXString(path.c_str()), streamMode);
}

bool FileAbstractor::Close()
{
    if (m_stream.IsOpen())
        m_stream.Close();
    return true;
}

uint64_t FileAbstractor::GetSize()
{
    return m_stream.IsOpen() ? m_stream.GetSize() : 0;
}

void FileAbstractor::Seek(uint64_t offset)
{
    // The offset is clamped before the cast, since a value above the signed 64-bit maximum would
    // otherwise turn negative.
    if (m_stream.IsOpen())
        m_stream.Seek(int64_t(std::min<uint64_t>(offset, uint64_t(std::numeric_limits<int64_t>::max()))), 0);
}

uint64_t FileAbstractor::Tell() const
{
    return m_stream.IsOpen() ? uint64_t(m_stream.GetPosition()) : 0;
}

uint64_t FileAbstractor::Read(void* destination, uint64_t itemSize, uint64_t itemCount)
{
    // Dividing tests for overflow before the product is formed: with itemSize 16, an itemCount of
    // 2^60 is refused because the largest accepted count is 2^60 - 1. The zero test has to come
    // first to keep the division defined.
    if (!m_stream.IsOpen() || !destination || itemSize == 0 ||
        itemCount > std::numeric_limits<uint64_t>::max() / itemSize)
        return 0;
    return m_stream.ReadBytes(destination, itemSize * itemCount);
}

uint64_t FileAbstractor::Write(const void* source, uint64_t itemSize, uint64_t itemCount)
{
    if (!m_stream.IsOpen() || !source || itemSize == 0 || itemCount > std::numeric_limits<uint64_t>::max() / itemSize)
        return 0;
    return m_stream.Write(source, itemSize * itemCount);
}

bool FileAbstractor::DeleteFile(const std::string& path)
{
    return !path.empty() && CXFileSystem::Delete(CXString(path.c_str())) == CXResultOK;
}

bool FileAbstractor::IsRootPath(const std::string& path)
{
    if (path.size() == 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '/')
        return true;
    if (path.size() < 5 || path[0] != '/' || path[1] != '/')
        return false;
    // For "//server/share" serverEnd is 8 and no later slash exists, so any text after it makes a
    // root. "//server/share/" has its last slash at 14, the final character, and passes;
    // "//server/share/x" does not.
    const size_t serverEnd = path.find('/', 2);
    if (serverEnd == std::string::npos || serverEnd == 2)
        return false;
    const size_t shareEnd = path.find('/', serverEnd + 1);
    if (shareEnd == serverEnd + 1)
        return false;
    if (shareEnd == std::string::npos)
        return serverEnd + 1 < path.size();
    return shareEnd + 1 == path.size();
}

bool FileAbstractor::CreateDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        const std::string parent = path.substr(0, slash);
        // The recursion stops at a root. For "C:/a/b" the parents are "C:/a" and then "C:", which
        // only counts as a root once "/" is added. The parent's result is ignored because false
        // may just mean that the folder already exists.
        if (!parent.empty() && !IsRootPath(parent) && !IsRootPath(parent + "/"))
            CreateDirectories(parent);
    }
    return CXFileSystem::CreateDirectory(CXString(path.c_str())) == CXResultOK;
}

} // namespace E2
