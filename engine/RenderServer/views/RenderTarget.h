#pragma once

#include "sync/ZelReferenceCount.h"
#include "text/ZelPString.h"

#include <cstdint>

namespace E2 {

class OffscreenRenderTarget;
class RenderContext;
class RenderServerManager;
struct RenderTargetDesc;

// Target kinds: 0 none, 1 colour, 2 depth, 3 depth and stencil.
enum RenderTargetKind : int32_t
{
    kTargetNone = 0,
    kTargetColour = 1,
    kTargetDepth = 2,
    kTargetDepthStencil = 3
};

// The device object behind an off-screen target (the back ends derive theirs).
class RenderTarget : public Zel::ReferenceCount
{
public:
    virtual bool Init(RenderContext* context, int32_t kind, const RenderTargetDesc& desc);
    OffscreenRenderTarget* owner = nullptr;
    int32_t kind = kTargetNone;
    uint32_t width = 0, height = 0;
    uint32_t word = 0;
    uint32_t state = 0;
};

// Something a frame can render into; normally the render-target side of a
// texture buffer, so that the result can be sampled afterwards.
class OffscreenRenderTarget
{
public:
    virtual ~OffscreenRenderTarget();
    // Records the description's size, layers and samples; for a kind other
    // than 0 asks the server for a device target.
    virtual bool CreateTarget(RenderContext* context, int32_t kind, const RenderTargetDesc& desc);
    // A frame holds the target while it is attached.
    virtual void AttachRef() {}
    virtual void DetachRef() {}

    RenderTarget* GetRenderTarget() const { return m_target; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint8_t GetLayers() const { return m_layers; }
    uint8_t GetSampleCount() const { return m_samples; }

    // The back end's device may hold fewer samples than were asked for.
    void SetSampleCount(uint8_t samples) { m_samples = samples; }

    // Where device targets come from (the server manager's factory).
    static void SetServer(RenderServerManager* server);
    static RenderServerManager* GetServer();

private:
    RenderTarget* m_target = nullptr;
    uint32_t m_width = 0, m_height = 0;
    uint8_t m_layers = 0;
    uint8_t m_samples = 0;
};

struct TargetAttachment
{
    OffscreenRenderTarget* target = nullptr;
    uint64_t selector = 0;
    Zel::PString name;
};

// Up to four colour targets and one depth target a view renders into. The
// frame holds its targets through the attachments.
class RenderTargetFrame : public Zel::ReferenceCount
{
public:
    static constexpr int32_t kColourAttachments = 4;
    ~RenderTargetFrame() override;
    virtual bool Init(const RenderTargetDesc& desc, uint8_t flag);
    // A new frame of the same kind holding the same targets.
    virtual RenderTargetFrame* Clone() const;
    // Size, flag and all five attachments copied from the other frame.
    void Assign(const RenderTargetFrame& other);
    void SetColourAttachment(int32_t index, const TargetAttachment& attachment);
    void SetDepthAttachment(const TargetAttachment& attachment);
    bool UsesTarget(const OffscreenRenderTarget* target) const;
    const TargetAttachment* FindAttachmentByName(const Zel::PString& name) const;
    uint8_t GetSampleCount() const;
    void ClampSize(uint32_t width, uint32_t height);
    void SetTargetsState(uint32_t value);

    const TargetAttachment& GetColour(int32_t i) const { return m_colour[i & 3]; }
    const TargetAttachment& GetDepth() const { return m_depth; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint8_t GetFlag() const { return m_flag; }

private:
    static void AssignSlot(TargetAttachment& slot, const TargetAttachment& attachment);
    TargetAttachment m_colour[kColourAttachments];
    TargetAttachment m_depth;
    uint32_t m_width = 0, m_height = 0;
    uint8_t m_flag = 1;
};

} // namespace E2
