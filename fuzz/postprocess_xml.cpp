// The post-processing definition reader: whatever it is given, every
// definition it registers reads at least one input and writes at least one
// output, names stay unique, and a failure is a false result, never a crash.

#include "FuzzSupport.h"
#include "postprocess/PostProcDefn.h"
#include "postprocess/PostProcessManager.h"
#include "postprocess/RenderPostProcessXMLParser.h"

#include <set>
#include <string>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    E2::PostProcessManager manager(nullptr);
    E2::RenderPostProcessXMLParser parser(&manager);
    (void)parser.ParseText("fuzz.xml", std::string(reinterpret_cast<const char*>(data), size));
    VFUZZ_CHECK(manager.GetDefinitions().size() == manager.GetNames().size());
    std::set<std::string> names;
    for (const E2::PostProcDefn* d : manager.GetDefinitions()) {
        VFUZZ_CHECK(!d->GetInputs().empty());
        VFUZZ_CHECK(!d->GetOutputs().empty());
        VFUZZ_CHECK(names.insert(d->GetName().TextOrEmpty()).second);
        for (const auto& u : d->GetUniforms())
            VFUZZ_CHECK(u.kind == 0 ? u.standardIndex >= 0 && u.standardIndex <= 2
                                    : u.block.binding >= 21 && u.block.binding <= 28);
    }
    return 0;
}
