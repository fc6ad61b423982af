#pragma once

// The application's frame clock as a test scripts it: the renderer is ready
// at once, the counters are what the test sets, and a frame lasts what the
// test says (or what the caller measured, while no duration is set).
// Installed for the render-command threads while alive.

#include "thread/RenderFrameClock.h"

#include <atomic>
#include <cstdint>

class ScriptedFrameClock : public RenderFrameClock
{
public:
    ScriptedFrameClock() { m_previous = RenderFrameClock::Install(this); }
    ~ScriptedFrameClock() override { RenderFrameClock::Install(m_previous); }
    ScriptedFrameClock(const ScriptedFrameClock&) = delete;
    ScriptedFrameClock& operator=(const ScriptedFrameClock&) = delete;

    bool WaitForRendererInit() override { return ready.load(); }
    int32_t WorldFrameNumber() override { return worldFrame.load(); }
    int32_t RenderAcknowledgedFrame() override { return acknowledged.load(); }
    uint32_t RenderFrameIndex() override { return renderFrame.load(); }
    float GetSharedFrameDuration(int32_t, int32_t, float elapsed) override
    {
        durationAsks.fetch_add(1);
        const float scripted = duration.load();
        return scripted < 0.0f ? elapsed : scripted;
    }
    int32_t AdvanceWorldFrame() override { return worldFrame.fetch_add(1) + 1; }
    bool IsLoadingSuspended() override { return loadingSuspended.load(); }

    std::atomic<bool> ready{true};
    std::atomic<int32_t> worldFrame{0};
    // Far ahead by default, so fenced threads are never held back.
    std::atomic<int32_t> acknowledged{1 << 30};
    std::atomic<uint32_t> renderFrame{0};
    // Negative: the caller's own measure.
    std::atomic<float> duration{-1.0f};
    std::atomic<int32_t> durationAsks{0};
    std::atomic<bool> loadingSuspended{false};

private:
    RenderFrameClock* m_previous = nullptr;
};
