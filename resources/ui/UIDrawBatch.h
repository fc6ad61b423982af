#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "renderclient/ClientTexture.h"

#include <cstdint>
#include <set>
#include <vector>

namespace E2 {
class VertexDecl;
}
class ResourceHandle;

// Collects the 2-D geometry of one interface view (text, glyphs, panels) and
// turns each run that shares one texture, vertex format and pair of flags
// into one interface component of the render server. Two texture slots: what
// callers request, and what the current run is bound to; geometry that
// arrives while a request differs from its binding ends the run. Slot 1 only
// takes part in that change test. A batch belongs to the thread that draws
// its view.
class UIDrawBatch
{
public:
    static constexpr uint32_t kVertexBytes = 65536;
    static constexpr uint32_t kMaxIndices = 8192;

    UIDrawBatch(uint64_t view, int32_t width, int32_t height);
    // Removes every component of the view, then lets go of everything.
    ~UIDrawBatch();
    UIDrawBatch(const UIDrawBatch&) = delete;
    UIDrawBatch& operator=(const UIDrawBatch&) = delete;

    void BeginFrame();
    void EndFrame();
    void AddGeometry(const E2::VertexDecl* format, const void* vertices, int32_t vertexCount, const uint16_t* indices,
                     int32_t indexCount);
    void Flush();

    // false for a slot above 1.
    bool SetTextureSlot(ClientTexture* texture, uint32_t slot);
    // The resource's texture, loaded at full quality without waiting.
    void SetTextureSlotFromResource(const ResourceHandle& handle, uint32_t slot);
    void ClearTextureSlot(uint32_t slot);
    // The glyph atlas replaced its texture: flush and forget slot 0 and the format.
    void ResetTexture0();

    // Keeps an object alive until the frame ends or the atlas is unbound.
    void Hold(DynamicReferenceCount* object);
    void ReleaseHeld();

    void SetFlagA(uint8_t value);
    void SetFlagB(uint8_t value);

    // While set, geometry is ignored (the developer's hide-the-interface toggle).
    static void SetHideInGameInterface(bool hidden);

    uint32_t GetComponentCount() const { return uint32_t(m_components.size()); }
    // Some component's geometry is still loading on the server: a view drawn
    // now would leave it out.
    bool IsLoading() const;
    int32_t GetViewWidth() const { return m_width; }
    int32_t GetViewHeight() const { return m_height; }
    bool IsFrameOpen() const { return m_frameOpen; }
    ClientTexture* GetRequestedTexture(uint32_t slot) const { return slot < 2 ? m_requested[slot].Get() : nullptr; }

private:
    void ResetRun()
    {
        m_vertexCount = 0;
        m_indexCount = 0;
    }

    uint64_t m_view;
    std::vector<uint64_t> m_components;
    bool m_frameOpen = false;
    int32_t m_width;
    int32_t m_height;
    std::vector<uint8_t> m_vertices;
    uint64_t m_vertexCount = 0;
    uint64_t m_vertexSize = 0;
    const E2::VertexDecl* m_format = nullptr;
    std::vector<uint16_t> m_indices;
    uint64_t m_indexCount = 0;
    CXAutoReference<ClientTexture> m_requested[2];
    CXAutoReference<ClientTexture> m_bound[2];
    std::set<DynamicReferenceCount*> m_held; // each holds one reference
    float m_order = 0.0f;
    uint8_t m_flagA = 0;
    uint8_t m_flagB = 0;
};

// The slot operations of the interface code, on a batch.
bool SetTextureSlot(UIDrawBatch& batch, ClientTexture* texture, uint32_t slot);
void SetTextureSlotFromResource(UIDrawBatch& batch, const ResourceHandle& handle, uint32_t slot);
