/*
 * Keeps the views in a list sorted by drawing order behind one lock, and builds target frames out
 * of descriptions. The list holds plain pointers, not references: AddView enters a view, and
 * ReleaseView takes it out under the lock before its last reference goes, which is what lets
 * CopyViews count the views it finds. LockViews and UnlockViews hold the same lock across separate
 * calls. On the target side, GetPresetDescription turns an output mode into a description, and
 * CreateTargetFrame turns a description into a frame with its buffers attached.
 */
#include "views/RenderViewManager.h"
#include "manager/ServerBinding.h"

#include "threads/ZelThread.h"
#include "manager/RenderServerManager.h"
#include "textures/RenderTextureBuffer.h"
#include "views/FrameBufferManager.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"

#include <cstdio>

#include <algorithm>

namespace E2 {

namespace {

// Holds the section for a scope, so early returns unlock too; a returned expression is evaluated
// before the unlock.
struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { section.Unlock(); }
    Zel::CriticalSection& section;
};

} // namespace

uint8_t RenderTargetDesc::SampleCount(uint8_t index)
{
    static constexpr uint8_t kCounts[] = {0, 2, 4, 8, 16};
    return index < 5 ? kCounts[index] : 0;
}

RenderViewManager::RenderViewManager() = default;

RenderViewManager::~RenderViewManager()
{
    ServerBinding::Withdraw(ServerBinding::kViewManager, this);
}

RenderViewManager* RenderViewManager::GetPublished()
{
    return static_cast<RenderViewManager*>(ServerBinding::Published(ServerBinding::kViewManager));
}

void RenderViewManager::Publish(RenderViewManager* manager)
{
    ServerBinding::Publish(ServerBinding::kViewManager, manager);
}

void RenderViewManager::AddView(RenderView* view)
{
    if (!view)
        return;
    Hold hold(m_lock);
    // Stops at the first view with a higher order, so equal orders keep their order of arrival:
    // adding a 2 to 1, 2, 5 puts it just before the 5.
    auto at = std::find_if(m_views.begin(), m_views.end(),
                           [&](RenderView* v) { return v->GetDrawingOrder() > view->GetDrawingOrder(); });
    m_views.insert(at, view);
}

void RenderViewManager::RemoveView(RenderView* view)
{
    Hold hold(m_lock);
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it != m_views.end())
        m_views.erase(it);
}

bool RenderViewManager::LockViews()
{
    m_lock.Lock(-1);
    // Written only while the lock is held, so the index names the current holder.
    m_owner.store(Zel::GetCurrentThreadIndex());
    return true;
}

bool RenderViewManager::UnlockViews()
{
    if (m_owner.load() != Zel::GetCurrentThreadIndex())
        return false;
    // Cleared before the unlock; afterwards it could wipe the index the next holder has just
    // stored.
    m_owner.store(0);
    m_lock.Unlock();
    return true;
}

std::vector<RenderView*> RenderViewManager::CopyViews()
{
    Hold hold(m_lock);
    std::vector<RenderView*> copy = m_views;
    // Counted while the lock is still held: ReleaseView needs the same lock to drop a last
    // reference, so no listed view can go between the copy and its AddRef.
    for (RenderView* v : copy)
        v->AddRef();
    return copy;
}

size_t RenderViewManager::GetViewCount()
{
    Hold hold(m_lock);
    return m_views.size();
}

void RenderViewManager::ReleaseLinkedViews()
{
    std::vector<RenderView*> copy = CopyViews();
    for (RenderView* v : copy)
        v->DetachDependentView();
    // Released only after every view has detached, and without the lock, since a release can come
    // back through ReleaseView, which takes it.
    for (RenderView* v : copy)
        v->Release();
}

bool RenderViewManager::ReleaseView(RenderView* view, const std::function<bool()>& release)
{
    {
        // The count is tested and dropped under one hold. With a count of 2 and two threads
        // releasing, the first leaves 1 and the second then sees 1 and unlists the view; if the
        // drop ran outside, both could see 2 and the view would reach 0 while still listed.
        Hold hold(m_lock);
        // Every release of a view passes here and references are only taken
        // from the list under this lock, so a count above 1 cannot reach 0.
        if (view->GetRefCount() > 1)
            return release();
        auto it = std::find(m_views.begin(), m_views.end(), view);
        if (it != m_views.end())
            m_views.erase(it);
    }
    // The last release runs after the hold ends, so the view's destruction does not happen under
    // the list's lock.
    return release();
}

RenderTargetFrame* RenderViewManager::CreateTargetFrame(RenderServerManager* server, const RenderTargetDesc& desc)
{
    FrameBufferManager* frames = server ? server->GetFrameBufferManager() : nullptr;
    RenderTargetFrame* frame = frames ? frames->CreateFrame() : new RenderTargetFrame();
    if (!frame)
        return nullptr;
    if (!frame->Init(desc, 1)) {
        frame->Release();
        return nullptr;
    }
    // Names are used only when there is exactly one for each target: two colour targets and a
    // depth target need three, with the depth name at index 2. With any other count the
    // attachments keep their default name.
    const size_t expected = size_t(std::max(desc.colourTargets, 0)) + (desc.depthFormat ? 1 : 0);
    const bool named = desc.names.size() == expected;
    // Makes one buffer and attaches it; for colour targets nameIndex is also the attachment slot.
    // On failure it releases only its own buffer, and the caller releases the frame.
    auto make = [&](const char* name, int32_t kind, size_t nameIndex, bool depth) {
        RenderTextureBuffer* buffer = server ? server->CreateTextureBuffer() : new RenderTextureBuffer();
        if (!buffer)
            return false;
        buffer->SetName(Zel::String(name), true);
        if (!buffer->CreateTarget(nullptr, kind, desc)) {
            buffer->Release();
            return false;
        }
        TargetAttachment attachment;
        attachment.target = buffer;
        if (named)
            attachment.name = desc.names[nameIndex];
        if (depth)
            frame->SetDepthAttachment(attachment);
        else
            frame->SetColourAttachment(static_cast<int32_t>(nameIndex), attachment);
        buffer->Release(); // the attachment keeps it
        return true;
    };
    // Limited to the slots a frame has; a count of zero or less makes no colour buffer.
    const int32_t colours = std::min(desc.colourTargets, RenderTargetFrame::kColourAttachments);
    for (int32_t i = 0; i < colours; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "colorTarget(%d)", i);
        if (!make(name, kTargetColour, size_t(i), false)) {
            frame->Release();
            return nullptr;
        }
    }
    if (desc.depthFormat &&
        !make("depthTarget", desc.stencil ? kTargetDepthStencil : kTargetDepth, size_t(std::max(colours, 0)), true)) {
        frame->Release();
        return nullptr;
    }
    return frame;
}

RenderTargetFrame* RenderViewManager::CreateTextureTargetFrame(RenderServerManager* server, const RenderTargetDesc& desc,
                                                              OffscreenRenderTarget* target)
{
    if (!target)
        return nullptr;
    FrameBufferManager* frames = server ? server->GetFrameBufferManager() : nullptr;
    RenderTargetFrame* frame = frames ? frames->CreateFrame() : new RenderTargetFrame();
    if (!frame)
        return nullptr;
    // A target that already has a device target is used as it is. On failure only the frame is
    // released, since the target is still the caller's.
    if (!frame->Init(desc, 0) || (!target->GetRenderTarget() && !target->CreateTarget(nullptr, kTargetColour, desc))) {
        frame->Release();
        return nullptr;
    }
    TargetAttachment attachment;
    attachment.target = target;
    frame->SetColourAttachment(0, attachment);
    return frame;
}

RenderTargetDesc RenderViewManager::GetPresetDescription(int32_t mode, uint32_t width, uint32_t height, bool floatDepth,
                                                         int32_t shadowLayers)
{
    RenderTargetDesc d;
    // An unknown mode gets the defaults, so the width and height passed in are ignored and the
    // size stays 100 by 100.
    if (mode < 1 || mode > 11)
        return d;
    const uint8_t depth = floatDepth ? 3 : 2;
    struct Preset
    {
        uint8_t colour;
        int32_t targets;
        int8_t depth; // -1: the server's best depth
        uint8_t multisample;
        int32_t compositor;
    };
    // Row mode - 1 belongs to the mode. Mode 3 reads {8, 2, -1, 3, 1}: two colour targets, the
    // depth format chosen above, and multisample index 3, which SampleCount maps to 8.
    static constexpr Preset kPresets[11] = {
        {8, 2, -1, 1, 1}, {8, 2, -1, 2, 1}, {8, 2, -1, 3, 1}, {6, 1, 0, 0, 0},  {6, 1, 1, 0, 0},   {0, 0, 3, 0, 0},
        {0, 0, 3, 0, 0},  {10, 1, 3, 0, 1}, {10, 1, 2, 0, 1}, {10, 1, 1, 0, 1}, {10, 1, -1, 3, 1},
    };
    const Preset& p = kPresets[mode - 1];
    d.width = width;
    d.height = height;
    d.colourFormat = p.colour;
    d.colourTargets = p.targets;
    d.depthFormat = p.depth < 0 ? depth : static_cast<uint8_t>(p.depth);
    d.multisampleIndex = p.multisample;
    d.compositor = p.compositor;
    d.layers = mode == 7 ? shadowLayers : 1;
    // The names must match the count CreateTargetFrame expects: these two modes have no colour
    // target and one depth target, hence one name, while mode 1 gets two colour names and a depth
    // name.
    if (mode == 6 || mode == 7) {
        d.names = {Zel::PString("ShadowTarget")};
    } else {
        for (int32_t i = 0; i < p.targets; ++i)
            d.names.push_back(Zel::PString(i == 0 ? "ColorTarget0" : "ColorTarget1"));
        if (d.depthFormat)
            d.names.push_back(Zel::PString("DepthTarget"));
    }
    return d;
}

} // namespace E2
