// Binary "BCS$" containers: a file that loads writes back to bytes that load to
// an equal container, which writes the same bytes again.

#include "FuzzSupport.h"
#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"

#include <vector>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    TagContainer first;
    auto stream = vfuzz::StreamOver(data, size);
    if (!TagDatabaseFile::ReadBinary(first, *stream))
        return 0;
    // Every tag read from the file by the ordinary walk.
    std::string text;
    TagDatabaseFile::WriteTextToString(first, text);

    std::vector<uint8_t> written;
    TagDatabaseFile::WriteBinaryToBuffer(first, written);
    TagContainer second;
    auto back = vfuzz::StreamOver(written.data(), written.size());
    VFUZZ_CHECK(TagDatabaseFile::ReadBinary(second, *back));
    std::vector<uint8_t> again;
    TagDatabaseFile::WriteBinaryToBuffer(second, again);
    VFUZZ_CHECK(again == written);
    return 0;
}
