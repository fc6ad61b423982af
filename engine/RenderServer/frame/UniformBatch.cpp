/*
 * Writes the per-object uniform records of a whole view into shared transient pieces, and keeps
 * for each node a slot with the piece's column and the record's offset. BeginView comes first,
 * since its key marks which nodes have slots in this view. BatchTransformBuffers then hands out
 * the slots, and the light and shadow batches write only for nodes that have one. The bind calls
 * look the slot up and bind its range, or return false so the draw sends its own block.
 */
#include "frame/UniformBatch.h"

#include "buffers/RenderBufferManager.h"
#include "drawlists/DrawListGroup.h"
#include "frame/DrawLightRecord.h"
#include "frame/NodeInstanceRecord.h"
#include "frame/ViewDrawState.h"
#include "frame/ViewUniformData.h"

#include <algorithm>
#include <cstring>

namespace E2 {

namespace {

thread_local const UniformBatch* t_current = nullptr;

// Writes one record of `stride` bytes into transient `row` for each node of
// the view's table that `slotOf` gives a slot, mapping a piece only when the
// first record needs one and the next when a piece is full; `fill` writes
// the record and keeps where it went. False when no piece with room could
// be mapped (the nodes left keep no range).
template <class SlotOf, class Fill>
bool WriteRecords(RenderContext* context, RenderBufferManager* buffers, DrawListGroup* lists, int32_t row,
                  uint32_t stride, uint64_t& piecesMapped, SlotOf slotOf, Fill fill)
{
    uint32_t available = 0, used = 0;
    int32_t column = -1;
    uint8_t* piece = nullptr;
    bool ok = true;
    lists->ForEachInstance([&](NodeInstanceRecord& node) {
        // The walk over the nodes cannot be stopped from here, so after a failed mapping the
        // remaining nodes are passed over. Ranges written before it stay recorded in their slots.
        UniformBatch::NodeSlot* slot = ok ? slotOf(node) : nullptr;
        if (!slot)
            return;
        // With a stride of 256 and a piece of 1000 bytes, records go to 0, 256 and 512. The fourth
        // would end at 1024, so the piece is unmapped with 768 bytes used and a new one is mapped.
        if (!piece || used + stride > available) {
            if (piece)
                buffers->UnmapTransientBuffer(context, row, column, used);
            piece = static_cast<uint8_t*>(buffers->MapTransientBuffer(context, row, &available, &column));
            used = 0;
            if (!piece || available < stride) {
                piece = nullptr;
                ok = false;
                return;
            }
            ++piecesMapped;
        }
        fill(node, piece + used, *slot, column, int32_t(used));
        used += stride;
    });
    if (piece)
        buffers->UnmapTransientBuffer(context, row, column, used);
    return ok;
}

} // namespace

// Rounds up by integer division, so the alignment need not be a power of two. Size 240 with
// alignment 256 gives 256 x (495 / 256) = 256, and size 300 gives 256 x (555 / 256) = 512.
uint32_t UniformBatch::Stride(uint32_t size, int32_t alignment)
{
    if (alignment < 1)
        return size;
    const uint32_t a = uint32_t(alignment);
    return a * ((size + a - 1) / a);
}

int32_t UniformBatch::BeginView(size_t nodeCount)
{
    // Slots of the previous view are not cleared; the zero count and the new key already put them
    // out of SlotOf's reach.
    m_slotCount = 0;
    // Rounded up to whole steps: 600 nodes give (600 + 511) / 512 = 2 steps, or 1024 slots. The
    // table never shrinks, so later views of that size need no allocation.
    if (m_slots.size() < nodeCount)
        m_slots.resize((nodeCount + kSlotStep - 1) / kSlotStep * kSlotStep);
    // Keys stay positive: a record's -1 never matches.
    m_viewKey = m_viewKey == INT32_MAX ? 0 : m_viewKey + 1;
    return m_viewKey;
}

// viewKey must be the key BeginView returned last. It is stamped on the nodes, and SlotOf compares
// it with the batch's own key.
bool UniformBatch::BatchTransformBuffers(RenderContext* context, ViewDrawState& view, int32_t viewKey)
{
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    DrawListGroup* lists = view.GetDrawLists();
    if (!m_enabled || !buffers || !lists || !view.HasCamera() || lists->GetInstanceCount() == 0)
        return false;
    const uint32_t stride = Stride(kTransformBytes, buffers->GetBackEndValue());
    uint32_t available = 0;
    int32_t column = -1;
    auto* piece = static_cast<uint8_t*>(buffers->MapTransientBuffer(context, kRowTransform, &available, &column));
    if (!piece || available < stride)
        return false;
    ++m_piecesMapped;
    uint32_t used = 0;
    const ViewUniformData::CameraValues& camera = view.GetCamera();
    bool ok = true;
    lists->ForEachInstance([&](NodeInstanceRecord& node) {
        // A node that already has a slot for this key is passed over, so a second call in the same
        // view writes only the nodes added since.
        if (!ok || (node.nodeSlot != -1 && node.viewKey == viewKey))
            return;
        if (used + stride > available) {
            buffers->UnmapTransientBuffer(context, kRowTransform, column, used);
            piece = static_cast<uint8_t*>(buffers->MapTransientBuffer(context, kRowTransform, &available, &column));
            used = 0;
            if (!piece || available < stride) {
                ok = false;
                return;
            }
            ++m_piecesMapped;
        }
        ViewUniformData::NodeValues values;
        values.drawMatrix = node.drawMatrix;
        values.worldPosition = node.worldPosition;
        values.worldOrientation = node.worldOrientation;
        // The record is built on the stack and then copied, so the fill does not work in mapped
        // memory. Its size must not exceed the stride, which comes from this class's own
        // kTransformBytes, or neighbouring records would overlap.
        uint8_t record[ViewUniformData::kTransformBytes];
        ViewUniformData::FillTransformBuffer(camera, view.GetMainPosition(), view.IsOwnMainView(), values, record);
        std::memcpy(piece + used, record, sizeof record);
        // Reached when the view has more nodes than BeginView was told. Growing can move the
        // table, so the slot reference is taken only afterwards.
        if (m_slotCount == m_slots.size())
            m_slots.resize(m_slots.size() + kSlotStep);
        NodeSlot& slot = m_slots[m_slotCount];
        // Resets the light and shadow columns to -1 too, so a range left by an earlier view cannot
        // be bound for this node.
        slot = NodeSlot{};
        slot.transformColumn = column;
        slot.transformOffset = int32_t(used);
        node.viewKey = viewKey;
        node.nodeSlot = int32_t(m_slotCount);
        ++m_slotCount;
        used += stride;
    });
    if (piece)
        buffers->UnmapTransientBuffer(context, kRowTransform, column, used);
    return ok;
}

// Needs BatchTransformBuffers to have run for this view, since nodes without a slot are skipped.
bool UniformBatch::BatchObjectLightData(RenderContext* context, ViewDrawState& view, const DrawLightRecord& light)
{
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    DrawListGroup* lists = view.GetDrawLists();
    if (!m_enabled || !buffers || !lists || !view.HasCamera())
        return false;
    const uint32_t stride = Stride(kObjectLightBytes, buffers->GetBackEndValue());
    return WriteRecords(
        context, buffers, lists, kRowObjectLight, stride, m_piecesMapped,
        [&](const NodeInstanceRecord& node) {
            return light.Reaches(node.sceneIndex) ? WrittenSlot(node) : nullptr;
        },
        [&](const NodeInstanceRecord& node, uint8_t* record, NodeSlot& slot, int32_t column, int32_t offset) {
            ViewUniformData::NodeValues values;
            values.drawMatrix = node.drawMatrix;
            values.worldPosition = node.worldPosition;
            values.worldOrientation = node.worldOrientation;
            ViewUniformData::FillObjectLightData(view.GetCamera(), light.position, light.direction, values, record);
            // Replaces the range of the previous light, so that light's draws must have bound
            // theirs before the next light is batched.
            slot.objectLightColumn = column;
            slot.objectLightOffset = offset;
        });
}

bool UniformBatch::BindObjectLight(RenderContext* context, const NodeInstanceRecord* node) const
{
    const NodeSlot* slot = SlotOf(node);
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    if (!slot || slot->objectLightColumn < 0 || !buffers)
        return false;
    buffers->BindTransientRange(context, kRowObjectLight, slot->objectLightColumn, uint32_t(slot->objectLightOffset),
                                kObjectLightBytes);
    return true;
}

bool UniformBatch::BatchShadowGenData(RenderContext* context, ViewDrawState& view, int32_t splits)
{
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    DrawListGroup* lists = view.GetDrawLists();
    // The record is sized for the splits asked for but filled only for those the view has. Asked
    // for 4 with 3 captured, each record has room for 4 and is filled for 3.
    const int32_t cropped = std::min(splits, view.GetShadowSplitCount());
    if (!m_enabled || !buffers || !lists || !view.HasCamera() || cropped < 1 || splits > ViewUniformData::kMaxSplits)
        return false;
    const uint32_t recordBytes = ViewUniformData::ShadowGenRecordBytes(splits);
    const uint32_t stride = Stride(recordBytes, buffers->GetBackEndValue());
    const Matrix4& projection = view.GetCamera().projection;
    const bool ok = WriteRecords(
        context, buffers, lists, kRowShadowGen, stride, m_piecesMapped,
        [&](const NodeInstanceRecord& node) { return WrittenSlot(node); },
        [&](const NodeInstanceRecord& node, uint8_t* record, NodeSlot& slot, int32_t column, int32_t offset) {
            // Cleared first so that the part for splits that are not filled reads as zero instead
            // of leftover buffer contents.
            std::memset(record, 0, recordBytes);
            ViewUniformData::FillPSSMGenPerObjectData(node.drawMatrix, projection, view.GetShadowCrops(), cropped,
                                                      record);
            slot.shadowGenColumn = column;
            slot.shadowGenOffset = offset;
        });
    // Set even after a failed mapping, because nodes written before the failure can still be
    // bound. One size serves every slot, so all shadow ranges bound must come from a batch with
    // the same split count.
    m_shadowGenBytes = recordBytes;
    return ok;
}

bool UniformBatch::BindShadowGen(RenderContext* context, const NodeInstanceRecord* node) const
{
    const NodeSlot* slot = SlotOf(node);
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    if (!slot || slot->shadowGenColumn < 0 || !buffers || m_shadowGenBytes == 0)
        return false;
    buffers->BindTransientRange(context, kRowShadowGen, slot->shadowGenColumn, uint32_t(slot->shadowGenOffset),
                                m_shadowGenBytes);
    return true;
}

// A slot counts only while the node's key is the current one: a node stamped with key 7 gives null
// once BeginView has moved on to 8. The pointer goes stale when the table grows.
const UniformBatch::NodeSlot* UniformBatch::SlotOf(const NodeInstanceRecord* node) const
{
    if (!m_enabled || !node || node->viewKey != m_viewKey || node->nodeSlot < 0 ||
        size_t(node->nodeSlot) >= m_slotCount)
        return nullptr;
    return &m_slots[size_t(node->nodeSlot)];
}

UniformBatch::NodeSlot* UniformBatch::WrittenSlot(const NodeInstanceRecord& node)
{
    // The slots are this batch's own: writable through a batch that is.
    return const_cast<NodeSlot*>(SlotOf(&node));
}

bool UniformBatch::BindTransform(RenderContext* context, const NodeInstanceRecord* node) const
{
    const NodeSlot* slot = SlotOf(node);
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    if (!slot || slot->transformColumn < 0 || !buffers)
        return false;
    // Binds the record's 240 bytes, not the padded stride.
    buffers->BindTransientRange(context, kRowTransform, slot->transformColumn, uint32_t(slot->transformOffset),
                                kTransformBytes);
    return true;
}

const UniformBatch* UniformBatch::Current()
{
    return t_current;
}

// Only the pointer is kept, so the caller must clear it on the same thread before the batch is
// destroyed.
void UniformBatch::SetCurrent(const UniformBatch* batch)
{
    t_current = batch;
}

} // namespace E2
