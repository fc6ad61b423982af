// ".hvarc" archives: whatever the header says, the entries listed are served as
// windows of exactly their stated size that lie inside the file.

#include "FuzzSupport.h"
#include "lists/HolvarAssetFileList.h"
#include "memory/CXAutoReference.h"
#include "storage/HolvarAssetAccessorArchived.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamHolvarAsset.h"

#include <cstdio>
#include <string>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // Made once per process; later inputs reuse the same folder and differ only in file name.
    static const std::string folder = vfuzz::ProcessFolder("hvarc");
    // A new name each time: an archive's accessor is shared while it lives.
    static uint64_t serial = 0;
    const std::string name = "a" + std::to_string(serial++) + ".hvarc";
    const std::string path = folder + "/" + name;
    if (!vfuzz::WriteFile(path, data, size))
        return 0;
    {
        // These references end with the block, before the file beneath them is removed.
        auto parent = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(folder.c_str()), CXString()));
        CXAutoReference<HolvarAssetAccessor> archive = GetArchivedAccessor(parent.Get(), CXString(name.c_str()), CXString());
        VFUZZ_CHECK(archive.Get() != nullptr);
        std::vector<std::string> paths;
        CXAutoReference<HolvarAssetFileList> list;
        if (archive->GetFileList(list, CXString())) {
            // The size bound stops a list that never ends: for 100 input bytes at most 101 paths
            // are gathered, and a list with more still to give fails the check after the loop.
            for (; list->HasCurrent() && paths.size() <= size; list->Next()) {
                CXString entry;
                list->GetCurrentPath(entry);
                // A std::string cannot be built from a null pointer, so a null text is kept as an
                // empty path.
                paths.emplace_back(entry.Text() ? entry.Text() : "");
            }
            VFUZZ_CHECK(!list->HasCurrent());
        }
        uint64_t total = 0;
        for (const std::string& entry : paths) {
            CXAutoReference<CXStreamHolvarAsset> stream;
            // An entry may be listed yet refuse to open; it then adds nothing to the total.
            if (!archive->OpenAssetFileForReading(stream, CXString(entry.c_str()), 0))
                continue;
            const uint64_t stated = stream->GetSize();
            VFUZZ_CHECK(stated <= size);
            // One byte more than stated is asked for, so a window that runs on past its size shows
            // up as a longer read.
            std::vector<uint8_t> bytes(size_t(stated) + 1);
            VFUZZ_CHECK(stream->ReadBytes(bytes.data(), bytes.size()) == stated);
            total += stated;
        }
        // Overlapping windows count twice: two of 60 bytes in a 100-byte file total 120 and fail.
        VFUZZ_CHECK(total <= size);
    }
    std::remove(path.c_str());
    return 0;
}
