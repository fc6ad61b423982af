#pragma once

#include <cstddef>
#include <cstdint>

namespace E2 {

class RenderBufferManager;

// The engine's global uniform blocks: what every shader of a context binds
// at a fixed point under a well-known name. Each is a block owning zeroed
// bytes of its structure's size; the blocks for both context indices are
// separate, so the draw and swap contexts never write one buffer.
struct SharedUniformBlockInfo
{
    const char* name;
    uint32_t bytes;
    uint32_t point;
    bool bothContexts; // context indices 0 and 1, else 0 only
};
const SharedUniformBlockInfo* GetSharedUniformBlocks(size_t* count);

// Registers every global block with the manager (it becomes their only
// owner). False when one was refused; those before it stay registered.
bool RegisterSharedUniformBlocks(RenderBufferManager& manager);

} // namespace E2
