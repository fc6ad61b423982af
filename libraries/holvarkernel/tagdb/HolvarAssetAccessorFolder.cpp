/*
 * Opens files below one folder by relative path. Both open methods first pass the path through
 * ResolvePath, which normalises it and joins it to the folder; reading then yields a stream over
 * the loaded file, and writing one that collects bytes until it is closed.
 */
#include "libraries/holvarkernel/tagdb/HolvarAssetAccessorFolder.h"

#include "cxkernel/CXPath.h"
#include "cxkernel/VoskLog.h"
#include "libraries/holvarkernel/tagdb/HolvarFolderReadStream.h"
#include "libraries/holvarkernel/tagdb/HolvarFolderWriteStream.h"

#include <cstdio>
#include <string>
#include <vector>

HolvarAssetAccessorFolder::HolvarAssetAccessorFolder(const CXString& folder, const CXString& tag)
    : m_folder(folder), m_tag(tag)
{
}

// Works on the text alone, without asking the file system: "a/./b//../c" keeps the parts "a" and
// "c". On false, native is left unchanged.
bool HolvarAssetAccessorFolder::ResolvePath(const CXString& path, CXString& native) const
{
    const std::string_view text = path.View();
    if (text.empty() || text.front() == '/' || text.front() == '\\' || m_folder.IsEmpty())
        return false;
    std::vector<std::string_view> parts;
    size_t i = 0;
    // Runs up to and including the end position, so "a/" ends with one empty part, which is
    // skipped.
    while (i <= text.size()) {
        size_t end = text.find_first_of("/\\", i);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view part = text.substr(i, end - i);
        if (part == "..") {
            // A ".." with nothing left to drop would climb above the folder, so "a/../../b" is
            // refused.
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    // A path like "a/.." names the folder itself, not a file in it.
    if (parts.empty())
        return false;
    std::string joined(m_folder.View());
    for (const std::string_view part : parts)
        CXPath::AppendPathComponent(joined, part);
    native = CXString(CXPath::ToNative(joined).c_str());
    return true;
}

std::unique_ptr<CXStream> HolvarAssetAccessorFolder::OpenForReading(const CXString& path, uint32_t)
{
    CXString native;
    if (!ResolvePath(path, native))
        return nullptr;
    return HolvarFolderReadStream::Open(native);
}

std::unique_ptr<CXStream> HolvarAssetAccessorFolder::OpenForWriting(const CXString& path, uint32_t mode)
{
    CXString native;
    if (mode != HolvarStreamModeCreateWrite || !ResolvePath(path, native)) {
        char line[512];
        std::snprintf(line, sizeof line, "HolvarAssetAccessorFolder::OpenForWriting> refused '%s' (mode %u)",
                      path.Text(), mode);
        VoskLog::LogToCurrent(3, line);
        return nullptr;
    }
    return std::make_unique<HolvarFolderWriteStream>(native);
}
