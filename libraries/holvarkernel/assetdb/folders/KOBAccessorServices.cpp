/*
 * Answers questions about asset accessors that are backed by a folder: where they are stored, what
 * they contain and which entries are folders. Each query first casts the accessor to
 * TagFolderAccessor and gives an empty or false result for any other kind. Callers reach the
 * service object through Get, which returns the one set by Install or else a built-in default.
 */
#include "folders/KOBAccessorServices.h"

#include "files/TagFolderAccessor.h"
#include "folders/KOBLocation.h"
#include "io/ZelDirIterator.h"
#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "system/VoskLog.h"

#include <atomic>

namespace {

// Built on first use, so Get also works during the start-up of other static objects.
KOBAccessorServices& Defaults()
{
    static KOBAccessorServices services;
    return services;
}

// Not owned: Install deletes nothing, so an installed object must outlive every use made of it
// through Get.
std::atomic<KOBAccessorServices*> g_installed{nullptr};

TagFolderAccessor* AsFolder(HolvarAssetAccessor* accessor)
{
    // A dynamic_cast of null gives null, so a null accessor is treated like one of another kind.
    return dynamic_cast<TagFolderAccessor*>(accessor);
}

// The native path of an entry of a folder accessor ("" is the folder).
bool FolderEntryPath(TagFolderAccessor* folder, const CXString& name, CXString& native)
{
    if (name.IsEmpty()) {
        native = CXPathToNative(folder->GetFolder());
        return !native.IsEmpty();
    }
    return folder->ResolvePath(name, native);
}

} // namespace

CXAutoReference<HolvarAssetAccessor> KOBAccessorServices::MakeFolderAccessor(const CXString& folder,
                                                                             const CXString& tag)
{
    return CXAutoReference<HolvarAssetAccessor>::Adopt(new TagFolderAccessor(folder, tag));
}

CXAutoReference<HolvarAssetAccessor> KOBAccessorServices::GetArchivedAccessor(HolvarAssetAccessor*, const CXString&,
                                                                              const CXString&)
{
    VoskLog::LogToCurrent(3, "KOBAccessorServices::GetArchivedAccessor> archived assets are not available");
    return {};
}

CXString KOBAccessorServices::StoragePath(HolvarAssetAccessor* accessor)
{
    TagFolderAccessor* folder = AsFolder(accessor);
    return folder ? folder->GetFolder() : CXString();
}

CXString KOBAccessorServices::LocationString(HolvarAssetAccessor* accessor)
{
    TagFolderAccessor* folder = AsFolder(accessor);
    return folder ? KOBFolderLocationString(folder->GetFolder(), folder->GetTag()) : CXString();
}

bool KOBAccessorServices::ListFolder(HolvarAssetAccessor* accessor, const CXString& name,
                                     std::vector<CXString>& entries)
{
    // Cleared before any test, so a failed call leaves no old entries behind.
    entries.clear();
    TagFolderAccessor* folder = AsFolder(accessor);
    CXString native;
    if (!folder || !FolderEntryPath(folder, name, native))
        return false;
    Zel::DirIterator iterator;
    if (iterator.Open(native) != CXResultOK)
        return false;
    for (; iterator.IsValid(); iterator.Next()) {
        // The folder's name is put in front, so an entry can be passed straight back to IsFolder
        // or ListFolder.
        CXString entry = name;
        entry.AppendPathComponent(iterator.GetName().Text());
        entries.push_back(entry);
    }
    return true;
}

bool KOBAccessorServices::IsFolder(HolvarAssetAccessor* accessor, const CXString& name)
{
    TagFolderAccessor* folder = AsFolder(accessor);
    CXString native;
    return folder && FolderEntryPath(folder, name, native) && CXFileSystem::IsDirectory(native);
}

void KOBAccessorServices::CollectDependencies(const KUID&, const TagContainer&, KUIDSet&) {}

KOBAccessorServices& KOBAccessorServices::Get()
{
    KOBAccessorServices* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : Defaults();
}

// Returns the previously installed object, or null if there was none; passing null brings the
// default back. The release half of the exchange pairs with the acquire in Get, so a thread that
// sees the pointer also sees the object fully built.
KOBAccessorServices* KOBAccessorServices::Install(KOBAccessorServices* services)
{
    return g_installed.exchange(services, std::memory_order_acq_rel);
}
