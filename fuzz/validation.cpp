// Validation of an asset's configuration from outside against the installation's
// definitions: every finding has a known level, and validating the same asset
// twice gives the same findings.

#include "FuzzSupport.h"
#include "container/NIMContainer.h"
#include "entry/NIMValidateAsset.h"
#include "fileops/KOBResultsSink.h"
#include "manager/NIMDataManager.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

namespace {

class Findings : public KOBResultsSink
{
public:
    void AddEntry(int32_t severity, const CXString& text, const TagContainer&, const KUID&) override
    {
        VFUZZ_CHECK(severity >= 0 && severity <= 4);
        lines.push_back(std::to_string(severity) + " " + std::string(text.View()));
    }
    std::vector<std::string> lines;
};

std::vector<std::string> Validate(const CXAutoReference<HolvarAssetAccessor>& accessor)
{
    Findings findings;
    NIMLib::DataManager manager;
    NIMLib::Container root(&manager);
    if (NIMLib::ValidateAssetConfigFile(accessor, CXString("config.txt"), findings, root))
        root.ValidateSecondPass(findings);
    return findings.lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    static const std::string folder = [] {
        NIMLib::Initialise(CXString(VOSK_RESOURCES_DIR));
        const auto path = std::filesystem::temp_directory_path() / ("vosk-fuzz-nim-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    const std::string config = folder + "/config.txt";
    if (FILE* f = std::fopen(config.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    const auto accessor = HolvarAssetAccessorFolder::Make(CXString(folder.c_str()), CXString("fuzz"));
    const std::vector<std::string> first = Validate(accessor);
    VFUZZ_CHECK(Validate(accessor) == first);
    return 0;
}
