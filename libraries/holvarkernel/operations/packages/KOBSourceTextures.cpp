/*
 * Finds texture descriptions and the images they name, and removes them either from a files
 * container in memory or from an accessor's storage. Both routes parse descriptions with
 * KOBCollectTextureSourceFiles and gather paths in a sorted set before removing what that set
 * holds, so an image shared by two descriptions is handled once and no description vanishes before
 * it is read. The container route works folder by folder, while the storage route builds one set
 * for the whole tree. Problems go to the log as errors and the work carries on with the next item.
 */
#include "packages/KOBSourceTextures.h"

#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "helpers/KOBTextHelpers.h"
#include "lists/HolvarAssetFileList.h"
#include "memory/CXAutoReference.h"
#include "results/ResultsLog.h"
#include "streams/CXStream.h"
#include "textures/NIMTextureDescription.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The suffix must be given in lower case, since only the text's letters are folded, and only A to
// Z. For "A.TEXTURE" and ".texture" the lengths are 9 and 8, so the comparison starts at index 1.
bool EndsWithNoCase(const char* text, uint64_t length, const char* suffix)
{
    const uint64_t n = std::strlen(suffix);
    if (length < n)
        return false;
    for (uint64_t i = 0; i < n; ++i) {
        char c = text[length - n + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

void Report(ResultsLog* log, const char* text, const char* name1, const char* value1, const char* name2,
            const char* value2)
{
    if (!log)
        return;
    // The parameter names are given in lower case; the log turns them into upper-case
    // placeholders, so "file_path" fills $(FILE_PATH).
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(TagContainer::MakeTagName(name1), Zel::PString(value1 ? value1 : ""));
    parameters.SetString(TagContainer::MakeTagName(name2), Zel::PString(value2 ? value2 : ""));
    log->AddMessage(ResultsLevelError, text, &parameters);
}

CXString LocationOf(HolvarAssetAccessor* accessor)
{
    CXString location;
    accessor->GetLocationString(location);
    return location;
}

// The names of a container's entries, last first, with whether each is a
// container (the walk then changes the container without a view open).
struct EntryName
{
    std::string name;
    bool soup;
};

std::vector<EntryName> NamesLastFirst(const TagContainer& files)
{
    std::vector<EntryName> names;
    // Tags that are neither containers nor raw data, such as text or integers, are left out, so
    // the walks below never touch them.
    files.ForEachTag([&](const TagView& tag) {
        if (tag.IsSoup() || tag.GetKind() == BCSKindRaw)
            names.push_back({std::string(tag.NameText(), tag.NameLength()), tag.IsSoup()});
    });
    return std::vector<EntryName>(names.rbegin(), names.rend());
}

} // namespace

void KOBRemoveConfigFileEntries(TagContainer& files)
{
    files.RemoveTag(TagContainer::MakeTagName("config.txt"));
    files.RemoveTag(TagContainer::MakeTagName("config.chump"));
}

void KOBDropCompiledTextures(TagContainer& files)
{
    for (const EntryName& entry : NamesLastFirst(files)) {
        const Zel::PString name(entry.name.c_str(), uint32_t(entry.name.size()));
        // The child must share its contents with the parent for the removals made in the recursion
        // to count; nothing is written back afterwards.
        if (entry.soup) {
            TagContainer child = files.GetSoup(name);
            KOBDropCompiledTextures(child);
            continue;
        }
        if (!EndsWithNoCase(entry.name.c_str(), entry.name.size(), ".texture"))
            continue;
        // "body.texture" goes when "body.texture.txt" is in the same container. Without that
        // description the compiled texture stays, as nothing here could stand in for it.
        const std::string source = entry.name + ".txt";
        if (files.HasTag(Zel::PString(source.c_str(), uint32_t(source.size()))))
            files.RemoveTag(name);
    }
}

bool KOBRemoveFileTableEntry(TagContainer& files, const CXString& sub)
{
    const std::string_view path = sub.View();
    if (path.empty())
        return false;
    std::vector<std::string> components;
    size_t start = 0;
    // The loop runs one step past the end so that the last component is stored too: "a/b\c.tga"
    // gives "a", "b" and "c.tga".
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            components.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    TagContainer current = files;
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        const Zel::PString name(components[i].c_str(), uint32_t(components[i].size()));
        // A missing folder, or a file where a folder is expected, ends the walk before anything
        // has been changed.
        if (current.GetTagKind(name) != BCSKindSoup)
            return false;
        current = current.GetSoup(name);
    }
    const std::string& last = components.back();
    const Zel::PString name(last.c_str(), uint32_t(last.size()));
    // A path ending in a separator has an empty last component and so removes nothing.
    if (last.empty() || !current.HasTag(name))
        return false;
    current.RemoveTag(name);
    return true;
}

void KOBCollectTextureSourceFiles(const char* text, uint64_t length, const CXString& folder, SourceTextureSet& out)
{
    NIMLib::TextureDescription description;
    description.Parse(text, size_t(length));
    const std::pair<bool, const CXString*> keys[] = {{description.hasPrimary, &description.primary},
                                                    {description.hasAlpha, &description.alpha}};
    // A description may name both images, one or neither; each is judged separately, so an
    // unusable primary path does not stop the alpha image from being collected.
    for (const auto& [has, found] : keys) {
        if (!has)
            continue;
        CXString value(*found);
        value.ToLowerAscii();
        // An empty canonical path means there is no usable name. It is skipped, because appending
        // it would put the folder itself into the set.
        const CXString canonical = KOBCanonicalPath(value.Text(), false);
        if (canonical.IsEmpty())
            continue;
        // The image path is relative to the folder of the description: "Skin.TGA" named in folder
        // "body" becomes "body/skin.tga".
        CXString path(folder);
        path.AppendPathComponent(canonical.Text());
        path.NormalizePath();
        if (!path.IsEmpty())
            out.insert(std::string(path.View()));
    }
}

void KOBFindSourceTextures(HolvarAssetAccessor* accessor, const CXString& folder, ResultsLog* log,
                           SourceTextureSet& out)
{
    if (!accessor)
        return;
    CXAutoReference<HolvarAssetFileList> list;
    if (!accessor->GetFileList(list, folder) || !list) {
        Report(log, "Unable to search folder '$(FILE_PATH)' in '$(ACCESSOR)' for source textures.", "file_path",
               folder.Text(), "accessor", LocationOf(accessor).Text());
        return;
    }
    for (; list->HasCurrent(); list->Next()) {
        CXString path;
        list->GetCurrentPath(path);
        // Tested before the folder check, so an archive is not walked as an ordinary folder. Its
        // contents are searched with no log into a separate set, which is used just to decide
        // whether to report the archive; none of its paths reach the caller's set, where they
        // would be taken as paths of this accessor.
        if (path.HasPathExtension("hvarc")) {
            CXAutoReference<HolvarAssetAccessor> archive;
            SourceTextureSet inside;
            if (accessor->GetSubAccessor(archive, path) && archive)
                KOBFindSourceTextures(archive.Get(), CXString(), nullptr, inside);
            if (!inside.empty())
                Report(log, "Unable to modify source textures at '$(FILE_PATH)' in '$(ACCESSOR)'.", "file_path",
                       path.Text(), "accessor", LocationOf(accessor).Text());
            continue;
        }
        if (accessor->IsFolder(path)) {
            KOBFindSourceTextures(accessor, path, log, out);
            continue;
        }
        if (!EndsWithNoCase(path.Text(), path.Length(), ".texture.txt"))
            continue;
        // A description that cannot be opened is not added to the set, so a later deletion leaves
        // it and its images in place.
        std::unique_ptr<CXStream> stream = accessor->OpenForReading(path, 0);
        if (!stream) {
            Report(log, "Failed to open texture file for reading: $(ARCHIVE)/$(PATH)", "archive",
                   LocationOf(accessor).Text(), "path", path.Text());
            continue;
        }
        std::string text(kKOBTextureDescriptionReadLimit, '\0');
        // Shrinks the buffer to the bytes really read, so the parser does not see the zero
        // padding. An image named beyond the read limit is not found.
        text.resize(size_t(stream->ReadBytes(text.data(), text.size())));
        KOBCollectTextureSourceFiles(text.data(), text.size(), folder, out);
        out.insert(std::string(path.View()));
    }
}

void KOBStripSourceTexturesFromFileTable(TagContainer& files, ResultsLog* log)
{
    SourceTextureSet found;
    for (const EntryName& entry : NamesLastFirst(files)) {
        const Zel::PString name(entry.name.c_str(), uint32_t(entry.name.size()));
        if (entry.soup) {
            TagContainer child = files.GetSoup(name);
            KOBStripSourceTexturesFromFileTable(child, log);
            continue;
        }
        if (!EndsWithNoCase(entry.name.c_str(), entry.name.size(), ".texture.txt"))
            continue;
        // A description without a data block names no images but is still removed itself.
        const BCSRawDataPtr data = files.GetDataBlock(name);
        // The empty folder makes image paths relative to this container, which is also where the
        // removal below starts. A name such as "sub/a.tga" therefore reaches down into the child
        // "sub".
        if (data)
            KOBCollectTextureSourceFiles(reinterpret_cast<const char*>(data->GetBytes()), data->GetLength(),
                                         CXString(), found);
        found.insert(entry.name);
    }
    // Runs after the walk, once all descriptions of this container are read. An image that is
    // named but absent makes the call return false, which is ignored here.
    for (const std::string& path : found)
        KOBRemoveFileTableEntry(files, CXString(path.c_str()));
}

void KOBDeleteSourceTextures(HolvarAssetAccessor* accessor, const CXString& folder, ResultsLog* log)
{
    SourceTextureSet found;
    KOBFindSourceTextures(accessor, folder, log, found);
    for (const std::string& path : found) {
        // A failed deletion is reported, if there is a log, and the remaining paths are still
        // tried.
        if (!accessor->DeleteFile(CXString(path.c_str()), false) && log) {
            TagContainer parameters = TagContainer::MakeNew();
            parameters.SetString(TagContainer::MakeTagName("file_path"), Zel::PString(path.c_str()));
            log->AddMessage(ResultsLevelError,
                            "Unable to delete source texture file '$(FILE_PATH)' while removing source textures.",
                            &parameters);
        }
    }
}
