#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace E2 {

class RenderContext;
class ViewDrawState;
struct DrawLightRecord;
struct NodeInstanceRecord;

// The per-object uniform records of one view written in one go: each drawn
// node's 240-byte "TransformBuffer" record goes into the buffer manager's
// transient row 0 (mapped in large pieces, remapped only when a piece is
// full) before anything of the view is drawn, and a chunk draw binds the
// node's range instead of sending a fresh block. Without a back end that
// binds ranges nothing is mapped and every draw sends its own block.
//
// Draw thread only: the stage's batch belongs to its thread; the current
// batch is per thread, so a chunk draw finds the one of the view it draws.
class UniformBatch
{
public:
    static constexpr int32_t kRowTransform = 0;
    static constexpr int32_t kRowObjectLight = 1;
    static constexpr int32_t kRowShadowGen = 2;
    static constexpr uint32_t kTransformBytes = 240;
    static constexpr uint32_t kObjectLightBytes = 32;
    // Slots grow in steps of this many records.
    static constexpr size_t kSlotStep = 512;

    // Where a node's records lie: a transient column and byte offset each,
    // -1 where nothing was written.
    struct NodeSlot
    {
        int32_t transformColumn = -1;
        int32_t transformOffset = -1;
        int32_t objectLightColumn = -1;
        int32_t objectLightOffset = -1;
        int32_t shadowGenColumn = -1;
        int32_t shadowGenOffset = -1;
    };

    // A record of size bytes takes alignment x ceil(size / alignment) in a
    // row (size itself for an alignment below 1).
    static uint32_t Stride(uint32_t size, int32_t alignment);

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }

    // Starts a view: the slot count back to 0, room for the view's node
    // table, and the next view key (returned).
    int32_t BeginView(size_t nodeCount);
    // Writes the transform record of every node of the view's node table not
    // yet written for this key; false when no space could be mapped (the
    // draws then send their own blocks).
    bool BatchTransformBuffers(RenderContext* context, ViewDrawState& view, int32_t viewKey);
    // A point or spot pass's "ObjectLightData" records: one (32 bytes) per
    // node of the view's node table with a slot this view that the light
    // reaches; the others keep the range of the view's previous lit pass.
    // False when nothing could be mapped (the draws then send their own).
    bool BatchObjectLightData(RenderContext* context, ViewDrawState& view, const DrawLightRecord& light);
    // Binds the node's object-light range; false when it has none this view.
    bool BindObjectLight(RenderContext* context, const NodeInstanceRecord* node) const;
    // A PSSM depth view's "PSSMGenPerObjectData" records: one per node of
    // the view's node table that has a slot this view, of the record size
    // for the split count (ViewUniformData::ShadowGenRecordBytes), filled
    // for that many splits from the view's shadow crops. False when nothing
    // could be mapped or the view has no splits (its draws then send their
    // own blocks).
    bool BatchShadowGenData(RenderContext* context, ViewDrawState& view, int32_t splits);
    // Binds the node's shadow-generation range (the record size of the last
    // BatchShadowGenData); false when it has none this view.
    bool BindShadowGen(RenderContext* context, const NodeInstanceRecord* node) const;
    // The node's slot when it was written for the current view, else null.
    const NodeSlot* SlotOf(const NodeInstanceRecord* node) const;
    // Binds the node's transform range; false when it has none this view.
    bool BindTransform(RenderContext* context, const NodeInstanceRecord* node) const;

    size_t GetSlotCount() const { return m_slotCount; }
    int32_t GetViewKey() const { return m_viewKey; }
    // Transient pieces mapped since the batch was made.
    uint64_t GetPiecesMapped() const { return m_piecesMapped; }

    // The batch of the view the calling thread draws, or null.
    static const UniformBatch* Current();
    // Sets (or, with null, clears) the calling thread's current batch.
    static void SetCurrent(const UniformBatch* batch);

private:
    // SlotOf, writable.
    NodeSlot* WrittenSlot(const NodeInstanceRecord& node);

    bool m_enabled = false;
    int32_t m_viewKey = -1;
    size_t m_slotCount = 0;
    std::vector<NodeSlot> m_slots;
    uint64_t m_piecesMapped = 0;
    uint32_t m_shadowGenBytes = 0;
};

} // namespace E2
