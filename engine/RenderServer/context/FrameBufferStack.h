#pragma once

#include <cstdint>
#include <cstddef>
#include <deque>

namespace E2 {

class FrameBufferManager;
class OffscreenRenderTarget;
class RenderContext;
class RenderTargetFrame;
class RenderWindow;

// The target frames a context's drawing goes into, the last one current; a
// base frame (a window's output frame, or none) lies under them. Every change
// of the current frame goes through the back end's frame buffer manager, so
// the stack knows nothing of the device. One drawing thread uses it.
class FrameBufferStack
{
public:
    static constexpr int32_t kModePush = 1;
    static constexpr int32_t kModePop = 2;

    explicit FrameBufferStack(RenderContext* owner) : m_owner(owner) {}
    ~FrameBufferStack();
    FrameBufferStack(const FrameBufferStack&) = delete;
    FrameBufferStack& operator=(const FrameBufferStack&) = delete;

    // The published manager is used unless one is given (tests).
    void SetManager(FrameBufferManager* manager) { m_manager = manager; }
    // The frame under every pushed one (a reference taken) and the window it
    // stands for; with nothing pushed it becomes current at once.
    void SetBaseFrame(RenderTargetFrame* frame, RenderWindow* window = nullptr);
    // The current frame: the top, else the base frame.
    RenderTargetFrame* Top() const;
    // Clamps the frame to the size, pushes it and makes it current.
    bool Push(uint32_t width, uint32_t height, RenderTargetFrame* frame, bool clearColour = false,
              bool clearDepth = false);
    // Pushes both; the second is made current straight from the previous
    // top, and the next Pop makes the first current.
    bool PushPair(uint32_t width, uint32_t height, RenderTargetFrame* first, RenderTargetFrame* second,
                  bool clearColour = false, bool clearDepth = false);
    // Nothing on an empty stack; else back to the frame below (or the base).
    void Pop();
    // Attaches a target to the current pushed frame; nothing on an empty stack.
    void SetAttachment(int32_t kind, int32_t index, OffscreenRenderTarget* target, int32_t level);
    size_t GetDepth() const { return m_frames.size(); }
    // Pops back to the given depth.
    void PopTo(size_t depth);

private:
    FrameBufferManager* Manager() const;

    RenderContext* m_owner;
    FrameBufferManager* m_manager = nullptr;
    std::deque<RenderTargetFrame*> m_frames;
    RenderTargetFrame* m_base = nullptr;
    RenderWindow* m_window = nullptr;
};

} // namespace E2
