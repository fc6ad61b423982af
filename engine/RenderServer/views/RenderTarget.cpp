/*
 * Manages what views render into: targets that pair a recorded size with a device object, and
 * frames that group such targets as attachments. CreateTarget notes the description and asks the
 * server published through SetServer for the device object, so that server has to be in place
 * first. A frame takes a hold on a target with AttachRef and gives it back with DetachRef.
 * Setting, copying, cloning and destroying a frame all go through AssignSlot, which keeps those
 * holds balanced.
 */
#include "views/RenderTarget.h"
#include "manager/ServerBinding.h"

#include "manager/RenderServerManager.h"
#include "views/RenderViewManager.h"

#include <algorithm>
#include <atomic>

namespace E2 {

bool RenderTarget::Init(RenderContext*, int32_t k, const RenderTargetDesc& desc)
{
    kind = k;
    width = desc.width;
    height = desc.height;
    return true;
}

OffscreenRenderTarget::~OffscreenRenderTarget()
{
    if (m_target)
        m_target->Release();
}

void OffscreenRenderTarget::SetServer(RenderServerManager* server)
{
    ServerBinding::Publish(ServerBinding::kTargetServer, server);
}

RenderServerManager* OffscreenRenderTarget::GetServer()
{
    return static_cast<RenderServerManager*>(ServerBinding::Published(ServerBinding::kTargetServer));
}

bool OffscreenRenderTarget::CreateTarget(RenderContext* context, int32_t kind, const RenderTargetDesc& desc)
{
    m_width = desc.width;
    m_height = desc.height;
    m_layers = static_cast<uint8_t>(desc.layers & 0xFF);
    m_samples = RenderTargetDesc::SampleCount(desc.multisampleIndex);
    if (kind == kTargetNone)
        return true;
    RenderServerManager* server = GetServer();
    // Without a published server this stays null, so a true result does not promise a device
    // target. The reference the server returns is kept in m_target.
    RenderTarget* made = server ? server->CreateRenderTarget(context, this, kind, desc) : nullptr;
    if (m_target)
        m_target->Release();
    m_target = made;
    return true;
}

RenderTargetFrame::~RenderTargetFrame()
{
    const TargetAttachment none;
    for (TargetAttachment& a : m_colour)
        AssignSlot(a, none);
    AssignSlot(m_depth, none);
}

bool RenderTargetFrame::Init(const RenderTargetDesc& desc, uint8_t flag)
{
    m_width = desc.width;
    m_height = desc.height;
    m_flag = flag;
    return true;
}

RenderTargetFrame* RenderTargetFrame::Clone() const
{
    auto* copy = new RenderTargetFrame();
    copy->Assign(*this);
    return copy;
}

void RenderTargetFrame::Assign(const RenderTargetFrame& other)
{
    if (&other == this)
        return;
    for (int32_t i = 0; i < kColourAttachments; ++i)
        AssignSlot(m_colour[i], other.m_colour[i]);
    AssignSlot(m_depth, other.m_depth);
    m_width = other.m_width;
    m_height = other.m_height;
    m_flag = other.m_flag;
}

void RenderTargetFrame::AssignSlot(TargetAttachment& slot, const TargetAttachment& attachment)
{
    // The new target is held before the old one is let go: when both are the same, its count never
    // falls to zero in between.
    if (attachment.target)
        attachment.target->AttachRef();
    if (slot.target)
        slot.target->DetachRef();
    slot.target = attachment.target;
    slot.selector = attachment.selector;
    slot.name = attachment.name;
}

void RenderTargetFrame::SetColourAttachment(int32_t index, const TargetAttachment& attachment)
{
    if (index >= 0 && index < kColourAttachments)
        AssignSlot(m_colour[index], attachment);
}

void RenderTargetFrame::SetDepthAttachment(const TargetAttachment& attachment)
{
    AssignSlot(m_depth, attachment);
}

bool RenderTargetFrame::UsesTarget(const OffscreenRenderTarget* target) const
{
    if (!target)
        return false;
    for (const TargetAttachment& a : m_colour)
        if (a.target == target)
            return true;
    return m_depth.target == target;
}

const TargetAttachment* RenderTargetFrame::FindAttachmentByName(const Zel::PString& name) const
{
    // Slots without a target are skipped, so a name stored in an unused slot cannot match. With
    // duplicate names the lowest colour slot wins and depth comes last.
    for (const TargetAttachment& a : m_colour)
        if (a.target && a.name == name)
            return &a;
    return m_depth.target && m_depth.name == name ? &m_depth : nullptr;
}

uint8_t RenderTargetFrame::GetSampleCount() const
{
    for (const TargetAttachment& a : m_colour)
        if (a.target)
            return a.target->GetSampleCount();
    return m_depth.target ? m_depth.target->GetSampleCount() : 0;
}

void RenderTargetFrame::ClampSize(uint32_t width, uint32_t height)
{
    // Only shrinks: a 1920 by 1080 frame clamped to 1280 by 2000 becomes 1280 by 1080. The flag is
    // cleared even when the size stays the same.
    m_width = std::min(m_width, width);
    m_height = std::min(m_height, height);
    m_flag = 0;
}

void RenderTargetFrame::SetTargetsState(uint32_t value)
{
    for (TargetAttachment* a : {&m_colour[0], &m_colour[1], &m_colour[2], &m_colour[3], &m_depth})
        if (a->target && a->target->GetRenderTarget())
            a->target->GetRenderTarget()->state = value;
}

} // namespace E2
