// Content packages (".cdp") as users download and share them: a package is
// refused with a reason or opens with entries whose files, configuration
// and digest can all be read; what opens saves to a package that opens with
// the same assets. The first byte says whether the rest is the file as it
// came or a package in the text form this program writes in the binary form
// first, so that the package checks are reached as often as the file reader.

#include "FuzzSupport.h"
#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"
#include "memory/CXAutoReference.h"
#include "packages/KOBPackageFormat.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <string>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 18))
        return 0;
    static const std::string folder = vfuzz::ProcessFolder("cdp");
    static const CXAutoReference<HolvarAssetAccessor> accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.c_str()), CXString()));
    // The files written are scratch: they owe no sync to the disk, which
    // would otherwise be most of an input's time.
    vfuzz::NoSyncs noSyncs;
    if (data[0] & 1) {
        TagContainer text = TagContainer::MakeNew();
        TagDatabaseFile::ReadTextFromMemory(text, reinterpret_cast<const char*>(data + 1), size - 1, nullptr, false);
        if (text.IsNull() || !text.SaveToFile(accessor.Get(), CXString("in.cdp"), "cdp"))
            return 0;
    } else if (!vfuzz::WriteFile(folder + "/in.cdp", data + 1, size - 1)) {
        return 0;
    }
    TagContainer package;
    const Zel::PString error = KOBPackageOpen(package, accessor.Get(), CXString("in.cdp"));
    if (!error.IsNull()) {
        VFUZZ_CHECK(!package.IsAssigned() || package.IsNull());
        return 0;
    }
    VFUZZ_CHECK(package.IsAssigned() && !package.IsNull());
    const uint32_t count = KOBPackageGetAssetCount(package);
    for (uint32_t i = 0; i < count; ++i) {
        KOBPackageEntry entry = KOBPackageGetAsset(package, i);
        (void)entry.GetFiles();
        (void)entry.IsDigestValid();
        (void)entry.MakeConfig();
    }
    if (!KOBPackageSave(package, accessor.Get(), CXString("out.cdp")).IsNull())
        return 0;
    TagContainer again;
    VFUZZ_CHECK(KOBPackageOpen(again, accessor.Get(), CXString("out.cdp")).IsNull());
    VFUZZ_CHECK(KOBPackageGetAssetCount(again) == count);
    return 0;
}
