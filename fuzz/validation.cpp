// Validation from outside, the first byte picking what the rest is: an asset's
// configuration checked against the installation's definitions, or a container
// definitions file of an installation checked with a fixed asset. Every finding has
// a known level, and validating the same asset twice gives the same findings.

#include "FuzzSupport.h"
#include "container/NIMContainer.h"
#include "entry/NIMValidateAsset.h"
#include "fileops/KOBResultsSink.h"
#include "manager/NIMDataManager.h"
#include "storage/HolvarAssetAccessorFolder.h"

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

namespace {

const char kAsset[] = "kuid <kuid:523:100001>\r\nkind \"scenery\"\r\nusername \"A box\"\r\ntrainz-build 3.5\r\n"
                      "mesh-table\r\n{\r\n  default\r\n  {\r\n    mesh \"box.im\"\r\n    auto-create 1\r\n  }\r\n}\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    static const std::string folder = [] {
        const std::filesystem::path path = vfuzz::ProcessFolder("nim");
        std::filesystem::create_directories(path / "asset");
        // An installation of its own: the shipped definitions, with container.txt replaced per input.
        std::filesystem::copy(std::filesystem::path(VOSK_RESOURCES_DIR) / "validation", path / "validation",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        return path.string();
    }();
    static const std::string shipped = std::string(VOSK_RESOURCES_DIR) + "/validation/container.txt";
    const bool definitions = data[0] & 1;
    const std::string container = folder + "/validation/container.txt";
    // Whether the shipped definitions are what was last read: then they are
    // neither copied nor read again (reading them is most of an input's cost).
    static bool shippedRead = false;
    if (definitions) {
        shippedRead = false;
        if (!vfuzz::WriteFile(container, data + 1, size - 1) ||
            !vfuzz::WriteFile(folder + "/asset/config.txt", reinterpret_cast<const uint8_t*>(kAsset), sizeof kAsset - 1))
            return 0;
        // The definitions are read again from the next look-up on.
        NIMLib::Initialise(CXString(folder.c_str()));
    } else {
        if (!shippedRead) {
            std::filesystem::copy_file(shipped, container, std::filesystem::copy_options::overwrite_existing);
            NIMLib::Initialise(CXString(folder.c_str()));
            shippedRead = true;
        }
        if (!vfuzz::WriteFile(folder + "/asset/config.txt", data + 1, size - 1))
            return 0;
    }
    const auto accessor = HolvarAssetAccessorFolder::Make(CXString((folder + "/asset").c_str()), CXString("fuzz"));
    const std::vector<std::string> first = Validate(accessor);
    VFUZZ_CHECK(Validate(accessor) == first);
    return 0;
}
