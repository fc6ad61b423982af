#pragma once

#include <cstdint>

namespace E2 {

// A frame's draw lists for one view, reused from frame to frame (the scene
// renderer fills it). The server keeps one pool per group kind.
class DrawListGroup
{
public:
    static constexpr int32_t kKinds = 7;
    virtual ~DrawListGroup() = default;
    // Empties the lists for the next use.
    virtual void Reset() { ++resets; }
    int32_t resets = 0;
};

} // namespace E2
