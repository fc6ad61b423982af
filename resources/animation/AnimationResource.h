#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <map>
#include <vector>

class CXStream;
class HolvarAssetAccessor;

// A skeletal animation file (".kin"), a chunk file (chunks/ChunkFile.h) of
// kind "ANIM" whose chunks come in this fixed order, each holding exactly
// its fields (lengths are read, never used to skip):
//
//   header  "ZIRF" | u32 length | "ANIM"
//   INFO    u32 length | u32 version (1, 20, 50, 100, 101, 102) | string | u32 frames
//           | u32 frames per second | f32 | u32 flags (102 only) | string (flags 0x4)
//   EVNT    u32 length | u32 version 100 | u32 count | count x (u32 frame, u32 value, name)
//   SKEL    u32 length | u32 version 100 | the root BONE
//   BONE    u32 length | u32 version 100 | name | u32 (flags 0x8) | u32 children (<= 256)
//           | the children's BONE chunks, depth first
//   FRAM    u32 length | u32 version (100, 101) | u32 frame | per bone in skeleton order:
//           3 f32 position, 4 f32 rotation (x, y, z, w), 3 f32 scale (flags 0x2, FRAM 101 only)
//
// Flags: 0x1 keys below the root are parent-relative (set for INFO 20, 50
// and 101, and after the conversion of a whole file); 0x2 keys carry a
// scale; 0x4 INFO has a second string; 0x8 bones carry an extra word and
// the keys are used as stored. Rotations of INFO versions other than 50,
// 101 and 102 are stored conjugated. A value that cannot be read whole is
// 0; a tag that cannot be read matches nothing.

struct AnimationKey
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f}; // x, y, z, w
    float scale[3] = {1.0f, 1.0f, 1.0f};
};

struct AnimationBone
{
    Zel::PString name;
    std::map<uint32_t, AnimationKey> keys; // by frame
    std::vector<AnimationBone> children;
};

struct AnimationEvent
{
    uint32_t frame = 0;
    uint32_t value = 0;
    Zel::PString name;
};

// One animation file in memory: filled once by Open (what was read stays
// even when reading stopped early), then only read, from any thread; shared
// through its count. The animation cache makes and keeps them.
class AnimationResource : public DynamicReferenceCount
{
public:
    static constexpr uint32_t kParentRelative = 0x1;
    static constexpr uint32_t kScaled = 0x2;
    static constexpr uint32_t kSecondString = 0x4;
    static constexpr uint32_t kBoneWord = 0x8;
    static constexpr uint32_t kMaxChildren = 256;
    // Deeper trees are refused: the reader recurses per level.
    static constexpr uint32_t kMaxDepth = 256;

    static CXAutoReference<AnimationResource> Create();

    // Clears, then loads the file; failures are logged, a missing file is not.
    void Open(HolvarAssetAccessor* accessor, const CXString& path);
    // The file's bytes from the stream's position (path names it in the lines).
    void ReadFromStream(CXStream& stream, const CXString& path);
    void Clear();

    // (frames - 1) / rate, or 0 with fewer than two frames or no rate.
    float GetDuration() const;
    uint32_t GetVersion() const { return m_version; }
    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetFrameCount() const { return m_frameCount; }
    uint32_t GetFramesPerSecond() const { return m_framesPerSecond; }
    const AnimationBone& GetRoot() const { return m_root; }
    uint64_t GetBoneCount() const { return m_boneCount; }
    // By frame; equal frames in file order.
    const std::multimap<uint32_t, AnimationEvent>& GetEvents() const { return m_events; }
    const CXString& GetName() const { return m_name; }

    bool ReadInfoChunk(CXStream& stream);
    bool ReadEventChunk(CXStream& stream);
    bool ReadSkeletonChunk(CXStream& stream);
    bool ReadBoneChunk(CXStream& stream, AnimationBone& bone, uint32_t depth);
    bool ReadFrameChunk(CXStream& stream);

private:
    AnimationResource() = default;

    bool ReadFrameKeys(CXStream& stream, AnimationBone& bone, uint32_t frame);
    static void MakeKeysParentRelative(AnimationBone& bone, const AnimationBone& parent);

    uint32_t m_version = 0;
    uint32_t m_flags = 0;
    uint32_t m_frameCount = 0;
    uint32_t m_framesPerSecond = 0;
    AnimationBone m_root;
    uint64_t m_boneCount = 0;
    std::multimap<uint32_t, AnimationEvent> m_events;
    CXString m_name;
};
