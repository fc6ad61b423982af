/*
 * Opens files by relative path beneath one folder. Both open calls pass their path through
 * ResolvePath, which settles it as text before making it native, so a refused path never reaches
 * the calls that open files. Reads get a plain file stream, and writes get a
 * HolvarFolderWriteStream made for the resolved target. A refusal or a failed open comes back as a
 * null stream, and only the write side logs it.
 */
#include "files/TagFolderAccessor.h"

#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "streams/CXStreamFile.h"
#include "system/VoskLog.h"
#include "files/HolvarFolderWriteStream.h"

#include <string>
#include <vector>

// OpenForWriting tests its mode against the first name only, so the two must stay equal for
// callers that pass the second.
static_assert(HolvarStreamModeCreateWrite == CXStreamFile::kModeWriteNew);

namespace {

void LogRefusal(const char* method, const char* what, const CXString& path, uint32_t mode)
{
    const CXString line =
        CXString::Format("TagFolderAccessor::%s> %s '%s' (mode %u)", method, what, path.Text(), mode);
    VoskLog::LogToCurrent(3, line.Text());
}

} // namespace

TagFolderAccessor::TagFolderAccessor(const CXString& folder, const CXString& tag)
    : m_folder(folder), m_tag(tag)
{
}

bool TagFolderAccessor::ResolvePath(const CXString& path, CXString& native) const
{
    const std::string_view text = path.View();
    if (text.empty() || text.front() == '/' || text.front() == '\\' || m_folder.IsEmpty())
        return false;
    // "." and ".." are settled on the text, before any name is looked up, so
    // that no stored path reaches outside the folder.
    std::vector<std::string_view> parts;
    size_t i = 0;
    // Empty parts, from a doubled or trailing separator, are dropped like ".". For "a//b/../c" the
    // list grows to a, b, loses b at "..", and ends as a, c.
    while (i <= text.size()) {
        size_t end = text.find_first_of("/\\", i);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view part = text.substr(i, end - i);
        if (part == "..") {
            // With nothing left to remove, the path would climb above the folder: "a/../../b"
            // fails at its second "..".
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    // "." and "a/.." name the folder itself, not a file in it.
    if (parts.empty())
        return false;
    std::string joined(m_folder.View());
    for (const std::string_view part : parts)
        CXPath::AppendPathComponent(joined, part);
    const std::string resolved = CXPath::ToNative(joined);
    native = CXString(resolved.data(), resolved.size());
    return true;
}

std::unique_ptr<CXStream> TagFolderAccessor::OpenForReading(const CXString& path, uint32_t)
{
    CXString native;
    if (!ResolvePath(path, native))
        return nullptr;
    // A file lost in a replacement cut short comes back from its backup.
    CXFileSystem::RecoverBackup(native);
    auto stream = std::make_unique<CXStreamFile>();
    if (!stream->Open(native, CXStreamFile::kModeRead))
        return nullptr;
    return stream;
}

std::unique_ptr<CXStream> TagFolderAccessor::OpenForWriting(const CXString& path, uint32_t mode)
{
    CXString native;
    if (mode != HolvarStreamModeCreateWrite || !ResolvePath(path, native)) {
        LogRefusal("OpenForWriting", "refused", path, mode);
        return nullptr;
    }
    std::unique_ptr<HolvarFolderWriteStream> stream = HolvarFolderWriteStream::Create(native);
    if (!stream) {
        LogRefusal("OpenForWriting", "cannot create a file beside", path, mode);
        return nullptr;
    }
    return stream;
}
