#include "helpers/KOBContainerImage.h"

#include "files/TagDatabaseFile.h"
#include "streams/CXStream.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kBodyLengthOffset = 12;

} // namespace

void KOBWriteContainerImage(CXStream& stream, const TagContainer& container)
{
    std::vector<uint8_t> bytes;
    TagDatabaseFile::WriteBinaryToBuffer(container, bytes);
    stream.Write(bytes.data(), bytes.size());
}

bool KOBReadContainerImage(CXStream& stream, TagContainer& container)
{
    container = TagContainer();
    uint8_t header[kHeaderBytes];
    if (stream.ReadBytes(header, kHeaderBytes) != kHeaderBytes)
        return false;
    uint32_t body;
    std::memcpy(&body, header + kBodyLengthOffset, 4);
    if (std::memcmp(header, "BCS$", 4) != 0)
        return false;
    if (body > stream.GetBytesLeft()) {
        stream.SetError(CXResultBadFormat);
        return false;
    }
    if (body == 0) {
        container = TagContainer::MakeNew();
        return true;
    }
    std::vector<uint8_t> bytes(kHeaderBytes + size_t(body));
    std::memcpy(bytes.data(), header, kHeaderBytes);
    if (stream.ReadBytes(bytes.data() + kHeaderBytes, body) != body)
        return false;
    CXStreamDynamicBuffer memory;
    memory.Write(bytes.data(), bytes.size());
    memory.Seek(0, 0);
    if (!TagDatabaseFile::ReadBinary(container, memory)) {
        stream.SetError(CXResultBadFormat);
        return false;
    }
    return true;
}
