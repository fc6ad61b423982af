/*
 * Holds a session's data blocks in memory and moves them to and from a stream. The constructor
 * makes the buffers; the other methods dereference them unchecked and clear them in place. Read
 * and Write deal with the blocks alone, so name, description and map KUID are for the caller to
 * fill. Blocks follow one another without ids, which makes their index order part of the format.
 */
#include "persistence/SessionData.h"

#include "items/WorldLogScope.h"
#include "streams/CXStream.h"

#include <cstring>

namespace SessionDataFile {

uint64_t BlockSize(CXStreamDynamicBuffer& block)
{
    return block.GetSize();
}

} // namespace SessionDataFile

SessionData::SessionData()
{
    for (auto& block : blocks)
        block = std::make_unique<CXStreamDynamicBuffer>();
}

void SessionData::Reset()
{
    name = CXString();
    description = CXString();
    mapKUID = KUID::Null();
    ClearBlocks();
}

void SessionData::ClearBlocks()
{
    for (auto& block : blocks)
        block->Reset();
}

bool SessionData::HasData() const
{
    for (const auto& block : blocks)
        if (block->GetSize() != 0)
            return true;
    return false;
}

bool SessionData::Equals(const SessionData& other) const
{
    // A null text counts as equal to an empty one.
    auto text = [](const CXString& s) { return s.Text() ? s.Text() : ""; };
    if (std::strcmp(text(name), text(other.name)) != 0 || std::strcmp(text(description), text(other.description)) != 0)
        return false;
    if (!(mapKUID == other.mapKUID))
        return false;
    for (int i = 0; i < kBlockCount; ++i) {
        CXStreamDynamicBuffer& a = *blocks[size_t(i)];
        CXStreamDynamicBuffer& b = *other.blocks[size_t(i)];
        const uint64_t size = a.GetSize();
        if (size != b.GetSize())
            return false;
        if (size && std::memcmp(a.GetData(), b.GetData(), size) != 0)
            return false;
    }
    return true;
}

// Version 0 holds blocks 0, 2 and 3; version 1 adds 4, version 2 adds 1, version 3 adds 5 and
// version 4 adds 6. Read consumes no bytes for an absent block, so a wrong answer here would shift
// the blocks after it.
bool SessionData::BlockPresent(uint32_t version, int block)
{
    switch (block) {
    case kJunctions:
        return version > 1;
    case kScripts:
        return version >= 1;
    case kEnvironment:
        return version > 2;
    case kLayerBindings:
        return version >= 4;
    default:
        return true;
    }
}

bool SessionData::Read(CXStream& stream)
{
    ClearBlocks();
    uint32_t version = 0;
    // A stream too short for the version counts as version 0, and a length cut short counts as 0,
    // so an empty stream succeeds with empty blocks.
    if (stream.ReadBytes(&version, 4) != 4)
        version = 0;
    if (version > kVersion) {
        WorldLogScope::Log(kWorldLogError, "SessionData::Read> profile.dat version %u is not supported", version);
        return false;
    }
    for (int i = 0; i < kBlockCount; ++i) {
        if (!BlockPresent(version, i))
            continue;
        uint32_t length = 0;
        if (stream.ReadBytes(&length, 4) != 4)
            length = 0;
        const uint64_t left = stream.GetBytesLeft();
        // Checked before the block's bytes are copied, so a false length cannot grow the buffer
        // beyond what the stream holds.
        if (length > left) {
            WorldLogScope::Log(kWorldLogError,
                               "SessionData::Read> block %d needs %u bytes, %llu left: the file is damaged", i, length,
                               static_cast<unsigned long long>(left));
            ClearBlocks();
            return false;
        }
        CXStreamDynamicBuffer& block = BlockAt(i);
        uint8_t chunk[4096];
        uint64_t remaining = length;
        while (remaining) {
            const uint64_t want = remaining < sizeof chunk ? remaining : sizeof chunk;
            const uint64_t got = stream.ReadBytes(chunk, want);
            block.Write(chunk, got);
            if (got != want) {
                WorldLogScope::Log(kWorldLogError, "SessionData::Read> block %d ends early: the file is damaged", i);
                ClearBlocks();
                return false;
            }
            remaining -= got;
        }
        // Rewinds the block after the writes, so its next user reads from the start.
        block.Seek(0, 0);
    }
    return true;
}

void SessionData::Write(CXStream& stream) const
{
    const uint32_t version = kVersion;
    stream.Write(&version, 4);
    // No BlockPresent test is needed, because version 4 holds all seven. An empty block still
    // writes its length of 0, which Read expects.
    for (const auto& block : blocks) {
        const uint32_t size = uint32_t(SessionDataFile::BlockSize(*block));
        stream.Write(&size, 4);
        if (size)
            stream.Write(block->GetData(), size);
    }
}
