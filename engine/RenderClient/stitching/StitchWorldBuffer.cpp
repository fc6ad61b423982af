/*
 * Decides whether a piece still fits a buffer, which block a cell belongs to and which flag byte a
 * chunk gets, and makes buffers through an installed factory. The factory lives in one
 * process-wide slot behind a mutex. Until SetFactory has filled it, Create answers null.
 */
#include "stitching/StitchWorldBuffer.h"

#include "stitching/StitchWorldRequest.h"
#include "stitching/StitchedMeshWorld.h"

#include <mutex>

namespace StitchWorldBufferLocal {

constexpr uint32_t kHalfRange = 32768;

struct FactorySlot
{
    std::mutex lock;
    StitchWorldBuffer::Factory factory;
};

FactorySlot& Slot()
{
    static FactorySlot slot;
    return slot;
}

} // namespace StitchWorldBufferLocal

bool StitchWorldBuffer::CanAccept(const StitchWorldRequest& request, uint32_t piece) const
{
    using StitchWorldBufferLocal::kHalfRange;
    if (GetRebuildCount() == 0xFFFFFFFFu || !m_key.world)
        return false;
    // Summed in 64 bits, so the additions cannot wrap: 100 committed, 30 added and 40 removed
    // leave 90. The half-range test below looks at this sum without the new piece.
    const uint64_t vertices = uint64_t(GetCommittedVertexCount()) + GetAddedVertexCount() - GetRemovedVertexCount();
    const uint64_t indices = uint64_t(GetCommittedIndexCount()) + GetAddedIndexCount() - GetRemovedIndexCount();
    if (vertices + request.GetPieceVertexCount(piece) > m_key.world->GetVertexLimit() ||
        indices + request.GetPieceIndexCount(piece) > m_key.world->GetIndexLimit())
        return false;
    return vertices < kHalfRange && indices < kHalfRange;
}

int16_t StitchWorldBuffer::BlockCentre(int16_t v)
{
    // Floor division, so the blocks of negative cells line up too.
    const int32_t block = (int32_t(v) >= 0 ? int32_t(v) : int32_t(v) - 4) / 5;
    return int16_t(block * 5 + 2);
}

W2RenderCell StitchWorldBuffer::BlockOf(const W2RenderCell& cell)
{
    return W2RenderCell{BlockCentre(cell.x), BlockCentre(cell.y)};
}

uint8_t StitchWorldBuffer::ChunkFlagsFor(int32_t kind, uint8_t drawGroup)
{
    // Order matters: kinds 0 and 1 ignore the draw group, but a draw group of 1 or 2 overrides
    // kinds 2 and 7.
    if (kind == 0)
        return 11;
    if (kind == 1)
        return 12;
    if (drawGroup == 1)
        return 13;
    if (drawGroup == 2)
        return 14;
    if (kind == 2)
        return 22;
    if (kind == 7)
        return 15;
    return 14;
}

void StitchWorldBuffer::SetFactory(Factory factory)
{
    auto& slot = StitchWorldBufferLocal::Slot();
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.factory = std::move(factory);
}

StitchWorldBuffer* StitchWorldBuffer::Create(const Key& key)
{
    // Copied under the lock and called outside it, so a slow factory blocks nobody and may itself
    // use the slot.
    Factory factory;
    {
        auto& slot = StitchWorldBufferLocal::Slot();
        std::lock_guard<std::mutex> hold(slot.lock);
        factory = slot.factory;
    }
    return factory ? factory(key) : nullptr;
}
