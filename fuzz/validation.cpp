// Validation from outside, the first byte picking what the rest is: an asset's
// configuration checked against the installation's definitions, or a container
// definitions file of an installation checked with a fixed asset. Every finding has
// a known level, and validating the same asset twice gives the same findings
// (checked for a fixed share of the inputs).

#include "FuzzSupport.h"
#include "container/NIMContainer.h"
#include "definitions/ValidationDefinitions.h"
#include "entry/NIMValidateAsset.h"
#include "fileops/KOBResultsSink.h"
#include "manager/NIMDataManager.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "text/ZelPStringPool.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

VFUZZ_QUIET_INITIALIZE()
VFUZZ_SHORT_ALLOCATION_TRACES()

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
    // Two installations of the process's own, in memory: one with the shipped
    // definitions, never written, and one whose container.txt each definitions
    // input replaces.
    static const std::string folder = [] {
        const std::filesystem::path path = vfuzz::ProcessFolder("nim");
        std::filesystem::create_directories(path / "asset");
        for (const char* installation : {"shipped", "fuzzed"}) {
            std::filesystem::create_directories(path / installation);
            std::filesystem::copy(
                std::filesystem::path(VOSK_RESOURCES_DIR) / "validation", path / installation / "validation",
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        }
        return path.string();
    }();
    const bool definitions = data[0] & 1;
    // The shipped definitions are read once: an input that replaces them sets
    // their store aside, and the next input of an asset takes it back
    // (reading them was most of an input's cost, and each read by an asset's
    // input made libFuzzer run it again for a leak check). The replaced
    // store is set aside in turn and freed by the next input that replaces
    // it, so that neither switch leaves more heap blocks than it found.
    static bool shippedInPlace = false;
    static ValidationDefinitions::KeptStore shipped, fuzzed;
    if (definitions) {
        if (shippedInPlace) {
            shipped = ValidationDefinitions::Keep();
            shippedInPlace = false;
        }
        fuzzed.reset();
        if (!vfuzz::WriteFile(folder + "/fuzzed/validation/container.txt", data + 1, size - 1) ||
            !vfuzz::WriteFile(folder + "/asset/config.txt", reinterpret_cast<const uint8_t*>(kAsset),
                              sizeof kAsset - 1))
            return 0;
        // The definitions are read again from the next look-up on.
        NIMLib::Initialise(CXString((folder + "/fuzzed").c_str()));
    } else {
        if (!shippedInPlace) {
            if (shipped) {
                fuzzed = ValidationDefinitions::Keep();
                ValidationDefinitions::Restore(std::move(shipped));
            } else {
                NIMLib::Initialise(CXString((folder + "/shipped").c_str()));
            }
            shipped.reset();
            shippedInPlace = true;
        }
        if (!vfuzz::WriteFile(folder + "/asset/config.txt", data + 1, size - 1))
            return 0;
    }
    {
        const auto accessor =
            HolvarAssetAccessorFolder::Make(CXString((folder + "/asset").c_str()), CXString("fuzz"));
        const std::vector<std::string> first = Validate(accessor);
        // The second validation was half of every input's cost. It runs for
        // one input in four, chosen by the input's bytes so that a finding
        // reproduces: a mutation keeps most of its parent's paths, so each
        // path is still validated twice hundreds of times a second.
        if (std::_Hash_bytes(data, size, 0x5bd1e995u) % 4 == 0)
            VFUZZ_CHECK(Validate(accessor) == first);
    }
    // The input's own names stay interned, held by nobody, until a sweep: an
    // input that ends with more heap blocks than it began with is run again
    // by libFuzzer for a leak check (two in five were, for those names).
    if (Zel::PStringPool* pool = Zel::PStringPool::Global())
        pool->SweepRecent();
    return 0;
}
