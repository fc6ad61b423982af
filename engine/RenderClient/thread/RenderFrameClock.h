#pragma once

#include <cstdint>

// The application's frame clock as the render-command threads read it: the
// world frame counter, the last world frame whose queue marker the render
// server has reached, the render frame index, the shared measured duration
// of a world frame, and the wait for the renderer to come up. The values
// belong to the application shell, above this layer; the composition root
// installs its clock at start-up. Until then the base answers: the renderer
// never comes up (so a command thread ends at once), every counter is 0 and
// a frame lasts what its caller measured.
class RenderFrameClock
{
public:
    virtual ~RenderFrameClock() = default;

    // The installed clock, or the base.
    static RenderFrameClock& Get();
    // Installs a clock (null goes back to the base) and answers the one it
    // replaces. The caller keeps ownership; it must outlive its installation.
    static RenderFrameClock* Install(RenderFrameClock* clock);

    // True once the renderer is ready (may wait for it); false when it failed.
    virtual bool WaitForRendererInit() { return false; }
    virtual int32_t WorldFrameNumber() { return 0; }
    virtual int32_t RenderAcknowledgedFrame() { return 0; }
    virtual uint32_t RenderFrameIndex() { return 0; }
    // The measured duration of world frame `frame` when it directly follows
    // `previous` and is one of the last four; otherwise `elapsed`.
    virtual float GetSharedFrameDuration(int32_t frame, int32_t previous, float elapsed)
    {
        (void)frame;
        (void)previous;
        return elapsed;
    }
    // The world's frame start: answers the new frame number.
    virtual int32_t AdvanceWorldFrame() { return 0; }
    // The developer's switch "developer-suspend-loading": while on, the
    // render origin stays where it is.
    virtual bool IsLoadingSuspended() { return false; }
};
