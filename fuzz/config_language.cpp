// The configuration data language: a parse answers 0 or 3; a failed one leaves a
// root without children and a message; parsing the same text again answers the same.

#include "FuzzSupport.h"
#include "config/ConfigNode.h"
#include "config/ConfigParser.h"

#include <string>

VFUZZ_QUIET_INITIALIZE()

namespace {

// Node count of a tree, bounded so a cycle would show as a broken invariant.
uint32_t Count(const ConfigNode* node, uint32_t depth)
{
    VFUZZ_CHECK(depth < 100000);
    uint32_t n = 1;
    for (uint32_t i = 0; i < node->GetChildCount(); ++i)
        n += Count(node->GetChild(i), depth + 1);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    ConfigParser parser;
    const int32_t first = parser.ParseText("fuzz.cfg", text, uint32_t(size));
    VFUZZ_CHECK(first == ConfigParser::ResultOK || first == ConfigParser::ResultFailed);
    VFUZZ_CHECK(parser.GetRoot() != nullptr);
    const uint32_t nodes = Count(parser.GetRoot(), 0);
    const std::string error = parser.GetError();
    if (first == ConfigParser::ResultFailed) {
        VFUZZ_CHECK(parser.GetRoot()->GetChildCount() == 0);
        VFUZZ_CHECK(!error.empty());
    }
    const int32_t second = parser.ParseText("fuzz.cfg", text, uint32_t(size));
    VFUZZ_CHECK(second == first);
    VFUZZ_CHECK(parser.GetError() == error);
    VFUZZ_CHECK(Count(parser.GetRoot(), 0) == nodes);
    return 0;
}
