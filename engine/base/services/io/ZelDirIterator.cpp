#include "io/ZelDirIterator.h"

#include "paths/CXPath.h"

#include <cerrno>
#include <dirent.h>

namespace Zel {

DirIterator::~DirIterator()
{
    Close();
}

CXResult DirIterator::Open(const CXString& folder)
{
    Close();
    // The folder's native form: stored paths may differ from the disk in
    // separators and letter case.
    m_native = CXPath::ToNative(folder.View());
    DIR* dir = opendir(m_native.empty() ? "." : m_native.c_str());
    if (!dir) {
        m_native.clear();
        return CXResultNotFound;
    }
    m_dir = dir;
    m_folder = folder;
    Advance();
    return CXResultOK;
}

bool DirIterator::Advance()
{
    if (!m_dir)
        return false;
    errno = 0;
    dirent* entry = readdir(static_cast<DIR*>(m_dir));
    if (!entry) {
        // The end, or a failure of the system: either ends the listing.
        Close();
        return false;
    }
    m_name = entry->d_name;
    // Windows lists "." and ".." first, where the skip at the start removes
    // them; here they may come anywhere, so they are skipped wherever they are.
    if (m_name == "." || m_name == "..")
        return Advance();
    return true;
}

void DirIterator::Next()
{
    Advance();
}

CXString DirIterator::GetPath() const
{
    if (!m_dir)
        return CXString();
    std::string path = m_native;
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path += m_name;
    const std::string kernel = CXPath::FromNative(path);
    return CXString(kernel.data(), kernel.size());
}

CXString DirIterator::GetName() const
{
    if (!m_dir)
        return CXString();
    return CXString(m_name.data(), m_name.size());
}

void DirIterator::Close()
{
    if (m_dir)
        closedir(static_cast<DIR*>(m_dir));
    m_dir = nullptr;
    m_folder.Clear();
    m_native.clear();
    m_name.clear();
}

} // namespace Zel
