#pragma once

#include "kuid/KUID.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "text/CXString.h"

#include <array>
#include <cstdint>
#include <memory>

class CXStream;

// A session's data blocks, read from its "profile.dat" or collected from the
// world, used and cleared again by the same operation.
//
// "profile.dat" (little-endian):
//   0  4      version: 4 written, 0 to 4 read
//   4  4 + n  block 0: u32 length n, then n bytes (session rules)
//   .. 4 + n  block 1, versions 2 and up (junction directions)
//   .. 4 + n  block 2 (consists)
//   .. 4 + n  block 3 (the objects' session data)
//   .. 4 + n  block 4, versions 1 and up (script objects)
//   .. 4 + n  block 5, versions 3 and up (environment)
//   .. 4 + n  block 6, version 4 (layer bindings)
//   .. rest   the environment's state once more, which no reader reads
// The file comes with downloaded content: a version above 4, or a block
// longer than the bytes left, refuses the whole file with a log line and
// leaves every block empty.
struct SessionData
{
    static constexpr uint32_t kVersion = 4;
    static constexpr int kBlockCount = 7;
    enum Block
    {
        kRules = 0,
        kJunctions = 1,
        kConsists = 2,
        kObjects = 3,
        kScripts = 4,
        kEnvironment = 5,
        kLayerBindings = 6,
    };

    CXString name;
    CXString description;
    KUID mapKUID = KUID::Null();
    std::array<std::unique_ptr<CXStreamDynamicBuffer>, kBlockCount> blocks;

    SessionData();
    void Reset();
    void ClearBlocks();
    CXStreamDynamicBuffer& BlockAt(int index) { return *blocks[size_t(index)]; }
    bool HasData() const;
    // Same texts, map and block bytes.
    bool Equals(const SessionData& other) const;
    // Reads "profile.dat"; false (every block empty) when it is refused.
    bool Read(CXStream& stream);
    // The version and the seven blocks.
    void Write(CXStream& stream) const;
    // Which blocks a file of the version holds.
    static bool BlockPresent(uint32_t version, int block);
};
