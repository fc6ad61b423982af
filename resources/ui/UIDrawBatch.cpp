/*
 * Gathers indexed geometry into fixed buffers and sends each finished textured run to
 * ResourceRenderClient as a component. AddGeometry ends the run when textures or format change or
 * the buffers would overflow; the flag setters and EndFrame end it too. Flush uses the bound
 * texture of slot 0 and the current flags, so it has to come before those are changed. Components
 * stay on the server after EndFrame, until the next BeginFrame or the destructor removes them.
 */
#include "ui/UIDrawBatch.h"

#include "interface/VertexDecl.h"
#include "textures/HolvarTextureResource.h"
#include "ui/ResourceHandle.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// Shared by all batches; a run already collected is still flushed.
std::atomic<bool> g_hideInterface{false};

} // namespace

void UIDrawBatch::SetHideInGameInterface(bool hidden)
{
    g_hideInterface.store(hidden);
}

UIDrawBatch::UIDrawBatch(uint64_t view, int32_t width, int32_t height)
    : m_view(view), m_width(width), m_height(height), m_vertices(kVertexBytes), m_indices(kMaxIndices)
{
}

UIDrawBatch::~UIDrawBatch()
{
    for (uint64_t component : m_components)
        ResourceRenderClient::Get().RemoveUIComponent(m_view, component);
    m_components.clear();
    ReleaseHeld();
}

void UIDrawBatch::BeginFrame()
{
    m_frameOpen = true;
    for (uint64_t component : m_components)
        ResourceRenderClient::Get().RemoveUIComponent(m_view, component);
    m_components.clear();
    m_order = 0.0f;
}

void UIDrawBatch::EndFrame()
{
    Flush();
    m_frameOpen = false;
    ReleaseHeld();
}

void UIDrawBatch::AddGeometry(const E2::VertexDecl* format, const void* vertices, int32_t vertexCount,
                              const uint16_t* indices, int32_t indexCount)
{
    if (g_hideInterface.load() || indexCount <= 0 || vertexCount < 0 || !format || !vertices || !indices)
        return;
    // A request alone ends nothing: setting texture A, then B, then A again before more geometry
    // leaves the run whole.
    if (m_requested[0].Get() != m_bound[0].Get() || m_requested[1].Get() != m_bound[1].Get()) {
        Flush();
        m_bound[0] = m_requested[0];
        m_bound[1] = m_requested[1];
    }
    if (format != m_format) {
        Flush();
        m_format = format;
        m_vertexSize = format->GetStreamCount() ? uint64_t(format->GetStream(0).stride) : 0;
    }
    const uint64_t bytes = uint64_t(vertexCount) * m_vertexSize;
    // With a stride of 24 and 2000 vertices collected, 800 more would need 67200 bytes, so the run
    // is sent first.
    if ((m_vertexCount + uint64_t(vertexCount)) * m_vertexSize > kVertexBytes ||
        m_indexCount + uint64_t(indexCount) > kMaxIndices)
        Flush();
    // A call is dropped whole at 65536 bytes or more, or above 8192 indices: at a stride of 32,
    // 2047 vertices pass and 2048 do not.
    if (bytes >= kVertexBytes || uint64_t(indexCount) > kMaxIndices || m_vertexSize == 0)
        return;
    std::memcpy(m_vertices.data() + m_vertexCount * m_vertexSize, vertices, size_t(bytes));
    // Indices count from the call's own first vertex, so after 4 collected vertices 0, 1, 2 become
    // 4, 5, 6.
    for (int32_t i = 0; i < indexCount; ++i)
        m_indices[size_t(m_indexCount) + size_t(i)] = uint16_t(indices[i] + m_vertexCount);
    m_vertexCount += uint64_t(vertexCount);
    m_indexCount += uint64_t(indexCount);
}

void UIDrawBatch::Flush()
{
    if (m_indexCount == 0) {
        ResetRun();
        return;
    }
    // The server winds the other way round.
    for (uint64_t i = 0; i + 1 < m_indexCount; i += 3)
        std::swap(m_indices[size_t(i)], m_indices[size_t(i) + 1]);
    ClientTexture* texture = m_bound[0].Get();
    if (!texture) {
        // Untextured geometry is not drawn.
        ResetRun();
        return;
    }
    const uint64_t component = ResourceRenderClient::Get().CreateUIComponent(
        m_view, m_vertices.data(), m_vertexCount * m_vertexSize, m_indices.data(), uint32_t(m_indexCount),
        texture->GetServerHandle(), m_order, m_flagA, m_flagB);
    // Later runs get a higher order; BeginFrame starts again at 0.
    m_order += 1.0f;
    m_components.push_back(component);
    ResetRun();
}

bool UIDrawBatch::IsLoading() const
{
    const ResourceRenderClient& client = ResourceRenderClient::Get();
    for (uint64_t component : m_components)
        if (client.IsUIComponentLoading(component))
            return true;
    return false;
}

bool UIDrawBatch::SetTextureSlot(ClientTexture* texture, uint32_t slot)
{
    if (slot > 1)
        return false;
    if (m_requested[slot].Get() != texture)
        m_requested[slot] = CXAutoReference<ClientTexture>::Share(texture);
    return true;
}

void UIDrawBatch::SetTextureSlotFromResource(const ResourceHandle& handle, uint32_t slot)
{
    if (slot > 1)
        return;
    HolvarTextureResource* resource = handle.GetTextureResource();
    if (!resource) {
        ClearTextureSlot(slot);
        return;
    }
    const CXAutoReference<ClientTexture> texture = resource->GetTexture(kTextureLoadFullQuality | kTextureLoadNoWait);
    if (texture.Get() != m_requested[slot].Get())
        m_requested[slot] = texture;
}

void UIDrawBatch::ClearTextureSlot(uint32_t slot)
{
    if (slot < 2)
        m_requested[slot] = CXAutoReference<ClientTexture>();
}

void UIDrawBatch::ResetTexture0()
{
    Flush();
    // Forgetting the format makes the next AddGeometry read the stride again.
    m_format = nullptr;
    m_vertexSize = 0;
    m_requested[0] = CXAutoReference<ClientTexture>();
}

void UIDrawBatch::Hold(DynamicReferenceCount* object)
{
    // Holding an object twice adds one reference, matching the single Release in ReleaseHeld.
    if (object && m_held.insert(object).second)
        object->AddRef();
}

void UIDrawBatch::ReleaseHeld()
{
    std::set<DynamicReferenceCount*> held;
    // Swapped out first, so a Release that calls back into Hold or ReleaseHeld does not disturb
    // the loop.
    held.swap(m_held);
    for (DynamicReferenceCount* object : held)
        object->Release();
}

void UIDrawBatch::SetFlagA(uint8_t value)
{
    if (value != m_flagA) {
        Flush();
        m_flagA = value;
    }
}

void UIDrawBatch::SetFlagB(uint8_t value)
{
    if (value != m_flagB) {
        Flush();
        m_flagB = value;
    }
}

bool SetTextureSlot(UIDrawBatch& batch, ClientTexture* texture, uint32_t slot)
{
    return batch.SetTextureSlot(texture, slot);
}

void SetTextureSlotFromResource(UIDrawBatch& batch, const ResourceHandle& handle, uint32_t slot)
{
    batch.SetTextureSlotFromResource(handle, slot);
}
