/*
 * Reads a disk folder once, in the constructor, and keeps the finished paths in a vector that the
 * cursor methods step through, so a list already made does not follow later changes on disk.
 */
#include "lists/HolvarAssetFileListFolder.h"

#include "io/ZelDirIterator.h"

#include <algorithm>

HolvarAssetFileListFolder::HolvarAssetFileListFolder(const CXString& rootPath, const CXString& nativeFolder)
{
    std::vector<CXString> names;
    Zel::DirIterator it;
    if (it.Open(nativeFolder) == CXResultOK) {
        for (; it.IsValid(); it.Next())
            names.push_back(it.GetName());
    }
    std::sort(names.begin(), names.end(), [](const CXString& a, const CXString& b) { return a.Less(b); });
    const bool root = rootPath.EqualsText("/");
    CXString prefix = rootPath;
    prefix.EnsureTrailingSlash();
    for (const CXString& name : names) {
        CXString path = nativeFolder;
        path.AppendPathComponent(name.Text());
        if (root) {
            m_paths.push_back(path);
        } else if (path.StartsWith(prefix)) {
            // With the root "/data" the prefix is "/data/", so "/data/a/x.txt" is kept as
            // "a/x.txt".
            m_paths.push_back(path.Substring(prefix.Length(), path.Length()));
        } else {
            // A child outside the root still takes a place, as an empty path.
            m_paths.push_back(CXString());
        }
    }
}

void HolvarAssetFileListFolder::GetCurrentPath(CXString& out)
{
    out = HasCurrent() ? m_paths[m_index] : CXString();
}

bool HolvarAssetFileListFolder::Next()
{
    if (m_index < m_paths.size())
        ++m_index;
    return HasCurrent();
}
