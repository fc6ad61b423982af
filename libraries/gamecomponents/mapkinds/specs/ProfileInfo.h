#pragma once

#include "kuid/KUID.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "text/ZelPString.h"

#include <array>
#include <cstdint>
#include <memory>

class CXStream;
class SpecReference;

// The details of the loaded session that its world keeps: the session's
// name, description and route, and the seven opaque blocks of its data file
// "profile.dat" that the session saver fills and the loader consumes.
//
// "profile.dat" (little-endian): version u32 (written as 4), then blocks,
// each a u32 byte count and its bytes. By version v: block 0; 1 when v > 1;
// 2; 3; 4 when v >= 1; 5 when v > 2; 6 when v >= 4. Versions above 4 are
// refused. A block longer than the bytes left, or a file that ends inside a
// block, is refused too, and the blocks stay as they were.
//
// The world's thread; no lock.
class ProfileInfo
{
public:
    static constexpr uint32_t kBlockCount = 7;
    static constexpr uint32_t kWriteVersion = 4;

    ProfileInfo();
    ProfileInfo(const ProfileInfo&) = delete;
    ProfileInfo& operator=(const ProfileInfo&) = delete;

    void Reset();
    void ClearBlocks();
    // From the session's spec (its name, description, route and data file);
    // a null reference resets.
    void LoadFromSpec(const SpecReference& session);
    // Appends each block of the file to its buffer; false (nothing changed)
    // for a version above 4 or a damaged file.
    bool ReadData(CXStream& stream);
    void WriteData(CXStream& stream);
    bool HasData();
    bool Equals(ProfileInfo& other);

    const Zel::PString& GetName() const { return m_name; }
    const Zel::PString& GetDescription() const { return m_description; }
    const KUID& GetRoute() const { return m_route; }
    void SetName(const Zel::PString& name) { m_name = name; }
    void SetDescription(const Zel::PString& text) { m_description = text; }
    void SetRoute(const KUID& route) { m_route = route; }
    CXStreamDynamicBuffer& Block(uint32_t index) { return *m_blocks[index]; }

    // Whether the file of that version holds the block.
    static bool VersionHasBlock(uint32_t version, uint32_t block);

private:
    Zel::PString m_name;
    Zel::PString m_description;
    KUID m_route;
    std::array<std::unique_ptr<CXStreamDynamicBuffer>, kBlockCount> m_blocks;
};
