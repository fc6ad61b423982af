// "config.txt": whatever the reader makes of a text, the writer's form of it reads
// back to an equal container and writes again to the same bytes.

#include "FuzzSupport.h"
#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"

#include <string>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // The first byte's low bit: whether repeated blocks are kept, in both reads.
    const bool keep = size > 0 && (data[0] & 1);
    TagContainer first;
    TagDatabaseFile::ReadTextFromMemory(first, reinterpret_cast<const char*>(data), size, nullptr, keep);
    std::string written;
    TagDatabaseFile::WriteTextToString(first, written);

    TagContainer second;
    TagDatabaseFile::ReadTextFromMemory(second, written.data(), written.size(), nullptr, keep);
    std::string again;
    TagDatabaseFile::WriteTextToString(second, again);
    VFUZZ_CHECK(again == written);
    return 0;
}
