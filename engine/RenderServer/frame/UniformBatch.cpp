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

} // namespace

uint32_t UniformBatch::Stride(uint32_t size, int32_t alignment)
{
    if (alignment < 1)
        return size;
    const uint32_t a = uint32_t(alignment);
    return a * ((size + a - 1) / a);
}

int32_t UniformBatch::BeginView(size_t nodeCount)
{
    m_slotCount = 0;
    if (m_slots.size() < nodeCount)
        m_slots.resize((nodeCount + kSlotStep - 1) / kSlotStep * kSlotStep);
    // Keys stay positive: a record's -1 never matches.
    m_viewKey = m_viewKey == INT32_MAX ? 0 : m_viewKey + 1;
    return m_viewKey;
}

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
        uint8_t record[ViewUniformData::kTransformBytes];
        ViewUniformData::FillTransformBuffer(camera, view.GetMainPosition(), view.IsOwnMainView(), values, record);
        std::memcpy(piece + used, record, sizeof record);
        if (m_slotCount == m_slots.size())
            m_slots.resize(m_slots.size() + kSlotStep);
        NodeSlot& slot = m_slots[m_slotCount];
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

bool UniformBatch::BatchObjectLightData(RenderContext* context, ViewDrawState& view, const DrawLightRecord& light)
{
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    DrawListGroup* lists = view.GetDrawLists();
    if (!m_enabled || !buffers || !lists || !view.HasCamera())
        return false;
    const uint32_t stride = Stride(kObjectLightBytes, buffers->GetBackEndValue());
    uint32_t available = 0, used = 0;
    int32_t column = -1;
    uint8_t* piece = nullptr;
    bool ok = true;
    lists->ForEachInstance([&](NodeInstanceRecord& node) {
        NodeSlot* slot = node.viewKey == m_viewKey && node.nodeSlot >= 0 && size_t(node.nodeSlot) < m_slotCount
                             ? &m_slots[size_t(node.nodeSlot)]
                             : nullptr;
        if (!ok || !slot || !light.Reaches(node.sceneIndex))
            return;
        if (!piece || used + stride > available) {
            if (piece)
                buffers->UnmapTransientBuffer(context, kRowObjectLight, column, used);
            piece = static_cast<uint8_t*>(buffers->MapTransientBuffer(context, kRowObjectLight, &available, &column));
            used = 0;
            if (!piece || available < stride) {
                piece = nullptr;
                ok = false;
                return;
            }
            ++m_piecesMapped;
        }
        ViewUniformData::NodeValues values;
        values.drawMatrix = node.drawMatrix;
        values.worldPosition = node.worldPosition;
        values.worldOrientation = node.worldOrientation;
        ViewUniformData::FillObjectLightData(view.GetCamera(), light.position, light.direction, values, piece + used);
        slot->objectLightColumn = column;
        slot->objectLightOffset = int32_t(used);
        used += stride;
    });
    if (piece)
        buffers->UnmapTransientBuffer(context, kRowObjectLight, column, used);
    return ok;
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
    const int32_t cropped = std::min(splits, view.GetShadowSplitCount());
    if (!m_enabled || !buffers || !lists || !view.HasCamera() || cropped < 1 || splits > ViewUniformData::kMaxSplits)
        return false;
    const uint32_t recordBytes = ViewUniformData::ShadowGenRecordBytes(splits);
    const uint32_t stride = Stride(recordBytes, buffers->GetBackEndValue());
    uint32_t available = 0, used = 0;
    int32_t column = -1;
    uint8_t* piece = nullptr;
    bool ok = true;
    const Matrix4& projection = view.GetCamera().projection;
    lists->ForEachInstance([&](NodeInstanceRecord& node) {
        NodeSlot* slot = node.viewKey == m_viewKey && node.nodeSlot >= 0 && size_t(node.nodeSlot) < m_slotCount
                             ? &m_slots[size_t(node.nodeSlot)]
                             : nullptr;
        if (!ok || !slot)
            return;
        if (!piece || used + stride > available) {
            if (piece)
                buffers->UnmapTransientBuffer(context, kRowShadowGen, column, used);
            piece = static_cast<uint8_t*>(buffers->MapTransientBuffer(context, kRowShadowGen, &available, &column));
            used = 0;
            if (!piece || available < stride) {
                piece = nullptr;
                ok = false;
                return;
            }
            ++m_piecesMapped;
        }
        uint8_t* record = piece + used;
        std::memset(record, 0, recordBytes);
        ViewUniformData::FillPSSMGenPerObjectData(node.drawMatrix, projection, view.GetShadowCrops(), cropped, record);
        slot->shadowGenColumn = column;
        slot->shadowGenOffset = int32_t(used);
        used += stride;
    });
    if (piece)
        buffers->UnmapTransientBuffer(context, kRowShadowGen, column, used);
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

const UniformBatch::NodeSlot* UniformBatch::SlotOf(const NodeInstanceRecord* node) const
{
    if (!m_enabled || !node || node->viewKey != m_viewKey || node->nodeSlot < 0 ||
        size_t(node->nodeSlot) >= m_slotCount)
        return nullptr;
    return &m_slots[size_t(node->nodeSlot)];
}

bool UniformBatch::BindTransform(RenderContext* context, const NodeInstanceRecord* node) const
{
    const NodeSlot* slot = SlotOf(node);
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    if (!slot || slot->transformColumn < 0 || !buffers)
        return false;
    buffers->BindTransientRange(context, kRowTransform, slot->transformColumn, uint32_t(slot->transformOffset),
                                kTransformBytes);
    return true;
}

const UniformBatch* UniformBatch::Current()
{
    return t_current;
}

void UniformBatch::SetCurrent(const UniformBatch* batch)
{
    t_current = batch;
}

} // namespace E2
