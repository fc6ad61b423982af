// Validating 1,000 small asset folders, both passes each, as jobs of the
// worker pool on 1, 4 and 8 workers. Each asset is its own run; the
// definitions store is the only thing the jobs share.

#include "TestSupport.h"
#include "definitions/ValidationDefinitions.h"
#include "entry/NIMValidateAssets.h"
#include "fileops/KOBResultsSink.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "workers/CXWorkerHost.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kAssets = 1000;

class CountingLog : public KOBResultsSink
{
public:
    void AddEntry(int32_t, const CXString&, const TagContainer&, const KUID&) override { ++entries; }
    uint64_t entries = 0;
};

// Creates missing parent folders, so callers can name a nested file directly. Binary mode keeps
// line ends and image bytes as given, and the temporary stream closes the file before the function
// returns.
void Write(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Width and height each get only their low byte, so a side may be at most 255. A side of 32 gives
// 18 + 32 * 32 * 3 = 3090 bytes.
std::string Tga(int side)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(side);
    bytes[14] = char(side);
    bytes[16] = 24;
    bytes[17] = 0x20;
    for (int i = 0; i < side * side; ++i) {
        bytes.push_back(char(i));
        bytes.push_back(char(i / side));
        bytes.push_back(char(7));
    }
    return bytes;
}

// Four kinds of asset in turn: a scenery, a scenery with a texture, a
// traincar and a traincar of an old build that the upgrade rewrites.
void WriteAsset(const std::filesystem::path& folder, int i)
{
    // The last number is the index itself, so no two assets share a kuid: index 207 gives
    // <kuid:107:207>.
    const std::string kuid = "kuid <kuid:" + std::to_string(100 + i % 50) + ":" + std::to_string(i) + ">\n";
    const std::string common =
        kuid + "username \"Asset " + std::to_string(i) + "\"\ncategory-class \"BR\"\ncategory-era \"1950s\"\n";
    const std::string meshTable = "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n    auto-create 1\n  }\n"
                                  "  shadow\n  {\n    mesh \"shadow.im\"\n  }\n}\n";
    Write(folder / "body.im", "mesh");
    Write(folder / "shadow.im", "mesh");
    // With 1,000 assets each kind occurs 250 times.
    switch (i % 4) {
    case 0:
        Write(folder / "config.txt", common + "kind \"scenery\"\nholvar-build 3.5\nlight 1\n" + meshTable);
        break;
    case 1:
        Write(folder / "config.txt", common + "kind \"scenery\"\nholvar-build 4.2\n" + meshTable);
        Write(folder / "wall.texture.txt", "Primary=wall.tga\r\n");
        Write(folder / "wall.tga", Tga(32));
        break;
    case 2:
        Write(folder / "config.txt", common +
                                         "kind \"traincar\"\nholvar-build 3.8\nmass 12000\nrunning-numbers "
                                         "\"100-150,160\"\n" +
                                         meshTable);
        break;
    default:
        // Uses the kuid line without the common block and has no mesh table; its meshes lie in
        // subfolders whose names start with the asset-filename.
        Write(folder / "config.txt", kuid + "kind \"traincar\"\nholvar-build 2.4\nname \"Old " + std::to_string(i) +
                                         "\"\nasset-filename \"old\"\nbogey <kuid:1:2>\nbogey-r <kuid:1:3>\n");
        Write(folder / "old_body/old_body.pm", "mesh");
        Write(folder / "old_shadow/old_shadow.pm", "mesh");
        break;
    }
}

const std::vector<NIMLib::AssetToValidate>& Assets()
{
    // Removed when the program ends.
    static vosktest::TempFolder folder("vosk-nim-bench");
    // Runs on the first call only, so the folders are written once and shared by the runs for all
    // worker counts. The list is never deleted, so the reference handed out stays good until the
    // program ends.
    static const std::vector<NIMLib::AssetToValidate>* assets = [] {
        ValidationDefinitions::SetBasePath(CXString(VOSK_RESOURCES_DIR));
        auto* list = new std::vector<NIMLib::AssetToValidate>();
        for (int i = 0; i < kAssets; ++i) {
            const std::filesystem::path path = std::filesystem::path(folder.Path()) / std::to_string(i);
            WriteAsset(path, i);
            list->push_back(
                {HolvarAssetAccessorFolder::Make(CXString(path.c_str()), CXString("bench")), CXString("config.txt")});
        }
        return list;
    }();
    return *assets;
}

void BM_ValidateAssetsOnWorkers(benchmark::State& state)
{
    // Fetched before the timed loop, as is the pool resize below, so neither writing the folders
    // nor starting workers counts towards the result.
    const std::vector<NIMLib::AssetToValidate>& assets = Assets();
    const uint64_t workers = uint64_t(state.range(0));
    CXWorkerHost::Get().SetPoolSize(workers, workers);
    uint64_t valid = 0;
    for (auto _ : state) {
        CountingLog log;
        // Reset in each iteration, so the counter reports the valid assets of one pass and not a
        // sum that grows with the number of iterations.
        valid = 0;
        for (bool v : NIMLib::ValidateAssetsOnWorkers(assets, log))
            valid += v ? 1 : 0;
        benchmark::DoNotOptimize(log.entries);
    }
    // Counts assets, not iterations, so the reported rate is assets per second and can be compared
    // between worker counts.
    state.SetItemsProcessed(int64_t(state.iterations()) * kAssets);
    state.counters["valid"] = double(valid);
}
// Real time is needed because the work is done on the pool's threads, and the CPU time of the
// calling thread would leave it out.
BENCHMARK(BM_ValidateAssetsOnWorkers)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
