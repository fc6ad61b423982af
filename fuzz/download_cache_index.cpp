// The download cache's index ("cachefile.txt") as the disk holds it after a
// crash or a hand edit: whatever it says, the cache touches nothing outside
// its folder, and the index it writes back reads again to the same entries
// and the same bytes.
#include "FuzzSupport.h"
#include "download/DownloadManager.h"
#include "time/CXTestClock.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

VFUZZ_QUIET_INITIALIZE()

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    // Fixed time, so entries' ages do not change between the two loads.
    static CXTestClock clock;
    static bool installed = (clock.Install(), clock.SetRealtimeNanos(int64_t(1767225600) * 1000000000), true);
    (void)installed;

    // In memory and without syncs: the index's replacement would otherwise
    // wait for the disk twice an input.
    static const std::filesystem::path root = vfuzz::ProcessFolder("cache");
    vfuzz::NoSyncs scratch;
    const std::filesystem::path folder = root / "cache";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(folder / "sub");
    // Files an index may name, and files it must never reach.
    WriteAll(folder / "a.bin", "abc");
    WriteAll(folder / "b.bin", "");
    WriteAll(folder / "sub" / "inner.bin", "inner");
    WriteAll(root / "outside.bin", "outside");
    WriteAll(folder / DownloadManager::kIndexName, std::string(reinterpret_cast<const char*>(data), size));

    size_t entries = 0;
    {
        DownloadManager manager(folder.string());
        entries = manager.CacheEntryCount();
    }
    VFUZZ_CHECK(ReadAll(root / "outside.bin") == "outside");
    VFUZZ_CHECK(ReadAll(folder / "sub" / "inner.bin") == "inner");
    const std::string first = ReadAll(folder / DownloadManager::kIndexName);
    {
        DownloadManager again(folder.string());
        VFUZZ_CHECK(again.CacheEntryCount() == entries);
    }
    VFUZZ_CHECK(ReadAll(folder / DownloadManager::kIndexName) == first);
    std::filesystem::remove_all(root);
    return 0;
}
