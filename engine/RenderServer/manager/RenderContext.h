#pragma once

#include <cstdint>

namespace E2 {

class RenderContextState;

// A rendering context of one thread (the back ends make theirs); the base
// does nothing and succeeds.
class RenderContext
{
public:
    virtual ~RenderContext() = default;
    // Against the shared context (or the device); slot 0 draw, 1 swap, -1 others.
    virtual bool Initialize(RenderContext* shared, int32_t slot)
    {
        (void)shared;
        (void)slot;
        return true;
    }
    virtual void EndFrame() {}
    // Which of a shared block's per-context copies this context uses: 0 for
    // the draw context, 1 for the swap context, -1 for any other.
    virtual int32_t GetContextIndex() const { return 0; }
    // The context's fixed-function state cache, when it keeps one; a thread
    // taking the context over resets it so the first commit sends everything.
    virtual RenderContextState* GetStateCache() { return nullptr; }
    virtual void Release() {}
};

} // namespace E2
