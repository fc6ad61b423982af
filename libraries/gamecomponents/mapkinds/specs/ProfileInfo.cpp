/*
 * Holds a session's name, description, route and data blocks, and moves them between the session's
 * asset, a stream and memory. LoadFromSpec sets the text fields and the route, then passes the
 * asset's data file to ReadData. ReadData and WriteData walk the blocks in the same index order
 * with nothing in the file naming them, so a change to either, or to VersionHasBlock, must be
 * matched in the others.
 */
#include "specs/ProfileInfo.h"
#include "specs/ProfileAssetSpec.h"

#include "assetapi/KOBAssetData.h"
#include "files/HolvarAssetAccessor.h"
#include "manager/KOBSpecLookup.h"
#include "results/VoskLogContext.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace ProfileInfoLocal {

// ReadData grows a block by at most this much per read, so a huge length on a stream of unknown
// size takes memory only as bytes really arrive.
constexpr uint64_t kPiece = 16 * 1024;

uint64_t BytesLeft(CXStream& stream)
{
    // A stream without a known size passes every length check; a wrong length then shows up as a
    // short read.
    if ((stream.GetFlags() & CXStreamHasSize) == 0)
        return std::numeric_limits<uint64_t>::max();
    return stream.GetBytesLeft();
}

} // namespace ProfileInfoLocal

ProfileInfo::ProfileInfo()
{
    // Must precede Reset, which calls through every one of these pointers.
    for (auto& block : m_blocks)
        block = std::make_unique<CXStreamDynamicBuffer>();
    Reset();
}

void ProfileInfo::Reset()
{
    m_name = Zel::PString();
    m_description = Zel::PString();
    m_route = KUID::Null();
    ClearBlocks();
}

void ProfileInfo::ClearBlocks()
{
    for (auto& block : m_blocks)
        block->Reset();
}

bool ProfileInfo::VersionHasBlock(uint32_t version, uint32_t block)
{
    // Version 1 holds blocks 0, 2, 3 and 4; version 3 holds all but block 6. An index of 7 or more
    // is in no version.
    switch (block) {
    case 1:
        return version > 1;
    case 4:
        return version >= 1;
    case 5:
        return version > 2;
    case 6:
        return version >= 4;
    default:
        return block < kBlockCount;
    }
}

void ProfileInfo::LoadFromSpec(const SpecReference& session)
{
    const ProfileAssetSpec* spec = session.As<ProfileAssetSpec>();
    if (!spec) {
        Reset();
        return;
    }
    m_name = Zel::PString(KOBGetAssetName(spec->GetKUID()).Text());
    m_description = spec->GetConfig().GetString(TagContainer::MakeTagName("description"));
    m_route = spec->GetRouteKUID();
    // The fields above stay set when the file is absent or refused.
    if (HolvarAssetAccessor* accessor = spec->GetAccessor())
        if (std::unique_ptr<CXStream> file = accessor->OpenForReading(CXString("profile.dat"), 0))
            ReadData(*file);
}

bool ProfileInfo::ReadData(CXStream& stream)
{
    uint32_t version = 0;
    if (stream.ReadBytes(&version, 4) != 4 || version > kWriteVersion) {
        char text[96];
        std::snprintf(text, sizeof text, "ProfileInfo::ReadData> unreadable session data (version %u)", version);
        VoskLogContext::LogToCurrent(2, text, KUID::Null());
        return false;
    }
    // Every block is read before any buffer changes.
    std::array<std::vector<uint8_t>, kBlockCount> read;
    for (uint32_t b = 0; b < kBlockCount; ++b) {
        if (!VersionHasBlock(version, b))
            continue;
        uint32_t length = 0;
        const bool header = stream.ReadBytes(&length, 4) == 4;
        if (!header || uint64_t(length) > ProfileInfoLocal::BytesLeft(stream)) {
            VoskLogContext::LogToCurrent(2, "ProfileInfo::ReadData> a session data block runs past the file's end",
                                         KUID::Null());
            return false;
        }
        std::vector<uint8_t>& bytes = read[b];
        while (bytes.size() < length) {
            // A length of 40000 is read as 16384, 16384 and 7232 bytes.
            const uint64_t piece = std::min<uint64_t>(ProfileInfoLocal::kPiece, length - bytes.size());
            const size_t at = bytes.size();
            bytes.resize(at + piece);
            if (stream.ReadBytes(bytes.data() + at, piece) != piece) {
                VoskLogContext::LogToCurrent(2, "ProfileInfo::ReadData> the session data ends inside a block",
                                             KUID::Null());
                return false;
            }
        }
    }
    // A block that the version lacks, or that has length 0, leaves its buffer untouched.
    for (uint32_t b = 0; b < kBlockCount; ++b)
        if (!read[b].empty())
            m_blocks[b]->Write(read[b].data(), read[b].size());
    return true;
}

void ProfileInfo::WriteData(CXStream& stream)
{
    const uint32_t version = kWriteVersion;
    stream.Write(&version, 4);
    for (auto& block : m_blocks) {
        const uint32_t length = uint32_t(block->GetSize());
        // Empty blocks still write their count, because ReadData expects seven counts at version
        // 4; with no data the output is 32 bytes.
        stream.Write(&length, 4);
        if (length)
            stream.Write(block->GetData(), length);
    }
}

bool ProfileInfo::HasData()
{
    for (auto& block : m_blocks)
        if (block->GetSize() != 0)
            return true;
    return false;
}

bool ProfileInfo::Equals(ProfileInfo& other)
{
    if (!(m_name == other.m_name) || !(m_description == other.m_description) || m_route != other.m_route)
        return false;
    for (uint32_t b = 0; b < kBlockCount; ++b) {
        const uint64_t size = m_blocks[b]->GetSize();
        // Equal sizes are established first, so the comparison below stays inside both buffers.
        if (size != other.m_blocks[b]->GetSize())
            return false;
        if (size && std::memcmp(m_blocks[b]->GetData(), other.m_blocks[b]->GetData(), size) != 0)
            return false;
    }
    return true;
}
