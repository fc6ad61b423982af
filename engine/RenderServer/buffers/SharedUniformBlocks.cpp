/*
 * Keeps the table of global uniform blocks and registers a separate block for each context index a
 * row asks for. A row's index in the table has no meaning; the name and binding point identify the
 * block, and no two rows share a point.
 */
#include "buffers/SharedUniformBlocks.h"

#include "buffers/GLSLUniformBlock.h"
#include "buffers/RenderBufferManager.h"
#include "log/ZelLogChannel.h"

namespace E2 {

namespace {
constexpr SharedUniformBlockInfo kBlocks[] = {
    {"SizeData", 16, 18, true},
    {"BlitData", 28, 19, true},
    {"ScaleOffset", 16, 20, true},
    {"TransformBuffer", 240, 3, false},
    {"GlobalLightData", 1056, 1, false},
    {"ViewParameters", 592, 0, false},
    {"ObjectLightData", 32, 5, false},
    {"PSSMGenPerObjectData", 400, 6, false},
    {"ObjectDebugOutputData", 16, 7, false},
};
} // namespace

const SharedUniformBlockInfo* GetSharedUniformBlocks(size_t* count)
{
    if (count)
        *count = sizeof kBlocks / sizeof kBlocks[0];
    return kBlocks;
}

bool RegisterSharedUniformBlocks(RenderBufferManager& manager)
{
    for (const SharedUniformBlockInfo& info : kBlocks) {
        const Zel::PString name(info.name);
        // Three rows ask for both contexts and six for one, so a full run registers 3 * 2 + 6 = 12
        // blocks.
        for (int32_t index = 0; index < (info.bothContexts ? 2 : 1); ++index) {
            GLSLUniformBlock* block = GLSLUniformBlock::CreateOwned(info.bytes);
            const bool ok = manager.RegisterSharedBlock(name, index, info.point, block);
            block->Release(); // the registry's reference is the one that stays
            // Stops at the first refusal, so the rows after it are not tried.
            if (!ok) {
                Zel::LogError("RegisterSharedUniformBlocks> '%s' was refused for context index %d", info.name, index);
                return false;
            }
        }
    }
    return true;
}

} // namespace E2
