/*
 * Tracks which frame a context draws into and tells the frame buffer manager about each change,
 * passing the frame being left and the one being entered. The stack owns one reference for each
 * pushed entry and one for the base frame. A reference is dropped only after the manager has been
 * told of the change, since the call still names the old frame.
 */
#include "context/FrameBufferStack.h"

#include "views/FrameBufferManager.h"
#include "views/RenderTarget.h"

namespace E2 {

FrameBufferStack::~FrameBufferStack()
{
    for (RenderTargetFrame* frame : m_frames)
        frame->Release();
    if (m_base)
        m_base->Release();
}

FrameBufferManager* FrameBufferStack::Manager() const
{
    return m_manager ? m_manager : FrameBufferManager::GetPublished();
}

RenderTargetFrame* FrameBufferStack::Top() const
{
    return m_frames.empty() ? m_base : m_frames.back();
}

void FrameBufferStack::SetBaseFrame(RenderTargetFrame* frame, RenderWindow* window)
{
    RenderTargetFrame* before = Top();
    // Taken before the old base is released, so setting the same frame again cannot destroy it in
    // between.
    if (frame)
        frame->AddRef();
    RenderTargetFrame* old = m_base;
    m_base = frame;
    m_window = window;
    // With frames pushed, the new base is only stored; it becomes current when the last of them is
    // popped.
    if (m_frames.empty())
        if (FrameBufferManager* manager = Manager())
            manager->BindStackFrame(m_owner, m_window, before, m_base, kModePush, false, false);
    if (old)
        old->Release();
}

bool FrameBufferStack::Push(uint32_t width, uint32_t height, RenderTargetFrame* frame, bool clearColour,
                            bool clearDepth)
{
    if (!frame)
        return false;
    RenderTargetFrame* previous = Top();
    frame->AddRef();
    frame->ClampSize(width, height);
    m_frames.push_back(frame);
    FrameBufferManager* manager = Manager();
    // False here does not undo the push: the frame is on the stack even when the manager is absent
    // or refuses, so the caller still owes a Pop.
    return manager && manager->BindStackFrame(m_owner, nullptr, previous, frame, kModePush, clearColour, clearDepth);
}

bool FrameBufferStack::PushPair(uint32_t width, uint32_t height, RenderTargetFrame* first, RenderTargetFrame* second,
                                bool clearColour, bool clearDepth)
{
    if (!first || !second)
        return false;
    // Read before the loop, as Top would otherwise give a frame of the new pair. From depth 0 this
    // is the base, and the depth ends at 2.
    RenderTargetFrame* previous = Top();
    for (RenderTargetFrame* frame : {first, second}) {
        frame->AddRef();
        frame->ClampSize(width, height);
        m_frames.push_back(frame);
    }
    FrameBufferManager* manager = Manager();
    return manager && manager->BindStackFrame(m_owner, nullptr, previous, second, kModePush, clearColour, clearDepth);
}

void FrameBufferStack::Pop()
{
    if (m_frames.empty())
        return;
    RenderTargetFrame* removed = m_frames.back();
    m_frames.pop_back();
    if (FrameBufferManager* manager = Manager())
        manager->BindStackFrame(m_owner, m_window, removed, Top(), kModePop, false, false);
    removed->Release();
}

void FrameBufferStack::PopTo(size_t depth)
{
    // A depth at or above the current one changes nothing, so a caller can save GetDepth and
    // return to it later.
    while (m_frames.size() > depth)
        Pop();
}

void FrameBufferStack::SetAttachment(int32_t kind, int32_t index, OffscreenRenderTarget* target, int32_t level)
{
    if (m_frames.empty())
        return;
    if (FrameBufferManager* manager = Manager())
        manager->BindStackAttachment(m_owner, m_frames.back(), kind, index, target, level);
}

} // namespace E2
