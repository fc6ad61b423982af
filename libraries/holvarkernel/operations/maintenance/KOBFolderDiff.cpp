/*
 * Compares two asset folders and reports, as warnings, what was added, removed or altered between
 * the old side and the new. KOBDiffFolders walks the new side's entries first, recursing into
 * folders and comparing files by their bytes, then walks the old side for entries that have gone.
 * A differing config.chump is also loaded from both sides and compared tag by tag. The log is
 * optional; the answer reaches the caller through the changed flag, which the walk sets but never
 * clears.
 */
#include "maintenance/KOBFolderDiff.h"

#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "lists/HolvarAssetFileList.h"
#include "results/ResultsLog.h"
#include "streams/CXStream.h"
#include "text/CXTextBuilder.h"

#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr uint64_t kPiece = 4096;

void Report(ResultsLog* log, const char* key, std::initializer_list<std::pair<const char*, CXString>> fields)
{
    if (!log)
        return;
    CXTextBuilder text = CXTextBuilder::InitFromTextTag(key);
    for (const auto& [field, value] : fields)
        ResultsLog::ReplaceAll(text, field, value.Text());
    log->AddEntry(2, nullptr, text, nullptr);
}

CXString Join(const CXString& folder, const CXString& name)
{
    if (folder.IsEmpty())
        return name;
    CXString joined = folder;
    joined.AppendPathComponent(name.Text());
    return joined;
}

bool NameIs(const CXString& name, const char* wanted)
{
    return ::strcasecmp(name.Text(), wanted) == 0;
}

bool IsConfigName(const CXString& name)
{
    return NameIs(name, "config.txt") || NameIs(name, "config.chump");
}

// The names (last components) of a folder's entries, in listing order.
bool ListNames(HolvarAssetAccessor* side, const CXString& folder, std::vector<CXString>& names)
{
    // Cleared first, so a failed listing leaves no names from an earlier call.
    names.clear();
    CXAutoReference<HolvarAssetFileList> list;
    if (!side || !side->GetFileList(list, folder) || !list)
        return false;
    for (; list->HasCurrent(); list->Next()) {
        CXString path;
        list->GetCurrentPath(path);
        names.push_back(path.LastPathComponent());
    }
    return true;
}

bool HasEntry(HolvarAssetAccessor* side, const CXString& path)
{
    return side && (side->FileExists(path) || side->IsFolder(path));
}

TagContainer LoadConfig(HolvarAssetAccessor* side, const CXString& path)
{
    TagContainer config = TagContainer::MakeNew();
    // A new container is returned rather than the one the load failed on, so nothing half read is
    // compared; the other side's top tags then show as added or removed.
    if (!side || !config.LoadFromFile(side, path))
        return TagContainer::MakeNew();
    return config;
}

} // namespace

bool KOBFilesEqual(HolvarAssetAccessor* a, const CXString& pathA, HolvarAssetAccessor* b, const CXString& pathB)
{
    if (!a || !b)
        return false;
    std::unique_ptr<CXStream> first = a->OpenForReading(pathA, 0);
    std::unique_ptr<CXStream> second = b->OpenForReading(pathB, 0);
    if (!first || !second)
        return false;
    const uint64_t size = first->GetSize();
    if (uint32_t(size) != uint32_t(second->GetSize()))
        return false;
    std::vector<char> one(kPiece);
    std::vector<char> two(kPiece);
    // Reads both files in step: 10000 bytes take pieces of 4096, 4096 and 1808. Two empty files
    // skip the loop and are equal, and a short read on either side counts as a difference.
    for (uint64_t done = 0; done < uint32_t(size);) {
        const uint64_t want = std::min<uint64_t>(kPiece, uint32_t(size) - done);
        if (first->ReadBytes(one.data(), want) != want || second->ReadBytes(two.data(), want) != want)
            return false;
        if (std::memcmp(one.data(), two.data(), size_t(want)) != 0)
            return false;
        done += want;
    }
    return true;
}

void KOBDiffConfigs(const TagContainer& newConfig, const TagContainer& oldConfig, const CXString& prefix,
                    ResultsLog* log)
{
    // Tags are matched by name, so a change of order alone is not reported. This loop finds
    // removed and altered tags; the one after it finds added ones.
    for (uint64_t i = 0; i < oldConfig.GetTagCount(); ++i) {
        const Zel::PString name = oldConfig.GetTagName(i);
        const CXString path = CXString::Format("%s%s", prefix.Text(), name.TextOrEmpty());
        if (!newConfig.HasTag(name)) {
            Report(log, "$folderdiff_tag_removed", {{"$(TAG)", path}});
            continue;
        }
        const TagContainer oldSoup = oldConfig.GetSoup(name);
        const TagContainer newSoup = newConfig.GetSoup(name);
        const bool oldIsSoup = oldConfig.GetTagKind(name) == BCSKindSoup;
        const bool newIsSoup = newConfig.GetTagKind(name) == BCSKindSoup;
        if (oldIsSoup != newIsSoup) {
            Report(log, "$folderdiff_tag_format_differs", {{"$(TAG)", path}});
        } else if (oldIsSoup) {
            // The path grows with the depth: under the tag "a", with an empty prefix, the inner
            // tag "b" is reported as "a/b".
            KOBDiffConfigs(newSoup, oldSoup, CXString::Format("%s/", path.Text()), log);
        } else {
            const Zel::PString was = oldConfig.GetString(name);
            const Zel::PString now = newConfig.GetString(name);
            // Texts are compared before kinds, so a tag gets one report at most: a changed value
            // hides a change of kind, which is looked at only for equal texts.
            if (std::strcmp(was.TextOrEmpty(), now.TextOrEmpty()) != 0)
                Report(log, "$folderdiff_tag_value_differs",
                       {{"$(TAG)", path},
                        {"$(WAS)", CXString(was.TextOrEmpty())},
                        {"$(NOW)", CXString(now.TextOrEmpty())}});
            else if (oldConfig.GetTagKind(name) != newConfig.GetTagKind(name))
                Report(log, "$folderdiff_tag_format_differs2", {{"$(TAG)", path}});
        }
    }
    // A container found on one side only is reported once by its own name; the tags inside it are
    // not listed.
    for (uint64_t i = 0; i < newConfig.GetTagCount(); ++i) {
        const Zel::PString name = newConfig.GetTagName(i);
        if (!oldConfig.HasTag(name))
            Report(log, "$folderdiff_tag_added",
                   {{"$(TAG)", CXString::Format("%s%s", prefix.Text(), name.TextOrEmpty())}});
    }
}

void KOBDiffConfigFiles(HolvarAssetAccessor* newSide, const CXString& newPath, HolvarAssetAccessor* oldSide,
                        const CXString& oldPath, ResultsLog* log)
{
    KOBDiffConfigs(LoadConfig(newSide, newPath), LoadConfig(oldSide, oldPath), CXString(), log);
}

bool KOBDiffFolders(HolvarAssetAccessor* newSide, const CXString& newPath, HolvarAssetAccessor* oldSide,
                    const CXString& oldPath, ResultsLog* log, bool& changed)
{
    std::vector<CXString> names;
    // A folder that is not there lists as empty; it cannot be listed all the same.
    const bool present = newSide && (newPath.IsEmpty() ? newSide->Exists() : newSide->IsFolder(newPath));
    if (!present || !ListNames(newSide, newPath, names)) {
        Report(log, "$folderdiff_invalid_path", {{"$(PATH)", newPath}});
        // Set along with the false answer, so a caller that looks only at the flag does not take
        // an unlistable folder for an unchanged one.
        changed = true;
        return false;
    }
    bool newHasConfig = false;
    for (const CXString& name : names) {
        if (name.Text()[0] == '.')
            continue;
        // Noted before the checks below can skip the entry: a config.txt that the old side lacks
        // must still count when the old side's config.chump is looked at later.
        newHasConfig = newHasConfig || IsConfigName(name);
        const CXString newEntry = Join(newPath, name);
        const CXString oldEntry = Join(oldPath, name);
        if (!oldSide || !HasEntry(oldSide, oldEntry)) {
            if (name.HasPathExtension("texture") || NameIs(name, "config.txt"))
                continue;
            Report(log, "$folderdiff_file_added", {{"$(PATH)", name}});
            changed = true;
            continue;
        }
        if (newSide->IsFolder(newEntry)) {
            bool inner = false;
            // The inner flag keeps the subfolder's outcome apart; the walk goes on to the next
            // entry even when the subfolder could not be listed.
            if (!KOBDiffFolders(newSide, newEntry, oldSide, oldEntry, log, inner) || inner)
                changed = true;
            continue;
        }
        if (KOBFilesEqual(newSide, newEntry, oldSide, oldEntry))
            continue;
        if (name.HasPathExtension("texture")) {
            CXString source = newEntry;
            source.SetPathExtension("texture.txt");
            if (oldSide->FileExists(source))
                continue;
        }
        Report(log, "$folderdiff_file_differs", {{"$(PATH)", name}});
        changed = true;
        // Adds the tags behind the difference just reported; changed is already set, so a
        // config.chump whose bytes differ counts as changed even when no tag does.
        if (NameIs(name, "config.chump"))
            KOBDiffConfigFiles(newSide, newEntry, oldSide, oldEntry, log);
    }
    // The old side's entries the new side lacks: deleting files is an edit.
    std::vector<CXString> oldNames;
    // An old side that is null or cannot be listed yields no removals and does not make the
    // comparison fail.
    if (oldSide && ListNames(oldSide, oldPath, oldNames)) {
        for (const CXString& name : oldNames) {
            if (name.Text()[0] == '.' || name.HasPathExtension("texture"))
                continue;
            // The configuration is compared whatever form each side keeps it in.
            if (IsConfigName(name) && newHasConfig)
                continue;
            if (HasEntry(newSide, Join(newPath, name)))
                continue;
            Report(log, "$folderdiff_file_removed", {{"$(PATH)", name}});
            changed = true;
        }
    }
    return true;
}

bool KOBIsFolderUnchanged(HolvarAssetAccessor* newSide, const CXString& newPath, HolvarAssetAccessor* oldSide,
                          const CXString& oldPath, ResultsLog* log)
{
    // Must start as false, because KOBDiffFolders only ever sets it to true.
    bool changed = false;
    return KOBDiffFolders(newSide, newPath, oldSide, oldPath, log, changed) && !changed;
}
