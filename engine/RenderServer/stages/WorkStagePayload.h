#pragma once

#include "sync/ZelReferenceCount.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace E2 {

class LightObjectData;
class RenderView;

// What one stage hands the next for one frame.
class WorkStagePayload : public Zel::ReferenceCount
{
public:
    enum Kind : int32_t
    {
        kCull = 3,
        kDraw = 4,
        kSwap = 5
    };
    WorkStagePayload(int32_t kind, int32_t frame) : m_kind(kind), m_frame(frame) {}
    int32_t GetKind() const { return m_kind; }
    int32_t GetFrame() const { return m_frame; }

private:
    int32_t m_kind;
    int32_t m_frame;
};

// The snapshot of one view for one frame (the scene renderer fills it).
class DrawStateCache : public Zel::ReferenceCount
{
public:
    explicit DrawStateCache(uint32_t value = 0) : m_value(value) {}
    uint32_t GetValue() const { return m_value; }

private:
    uint32_t m_value;
};

// The frame's cull input: the frame tag the update stage passes on and the
// views to cull, in the order the update stage took them, each with the
// light data of its scene. Entries hold references to both.
class CullPayload : public WorkStagePayload
{
public:
    struct Entry
    {
        RenderView* view = nullptr;
        LightObjectData* lights = nullptr;
    };
    CullPayload(int32_t frame, int32_t frameTag) : WorkStagePayload(kCull, frame), m_frameTag(frameTag) {}
    ~CullPayload() override;
    int32_t GetFrameTag() const { return m_frameTag; }
    // Takes its own references.
    void AddViewEntry(RenderView* view, LightObjectData* lights);
    const std::vector<Entry>& GetEntries() const { return m_entries; }

private:
    int32_t m_frameTag;
    std::vector<Entry> m_entries;
};

// A first-in first-out queue of state caches that its producer closes; Pop
// waits (500 ms at a time) while the queue is open and empty.
class DrawPayloadBase : public WorkStagePayload
{
public:
    static constexpr int32_t kPopWaitMs = 500;
    DrawPayloadBase(int32_t kind, int32_t frame) : WorkStagePayload(kind, frame) {}
    ~DrawPayloadBase() override;

    void Push(DrawStateCache* cache);
    void Close();
    // The oldest cache (the caller takes the reference), or null once closed and empty.
    DrawStateCache* Pop();
    bool IsClosed() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_event;
    bool m_closed = false;
    std::deque<DrawStateCache*> m_items;
};

class DrawPayload : public DrawPayloadBase
{
public:
    explicit DrawPayload(int32_t frame) : DrawPayloadBase(kDraw, frame) {}
    // Functions queued for the draw thread, moved in when the cull stage makes the payload.
    std::vector<std::function<void()>>& Commands() { return m_commands; }
    void ProcessDrawStageCommands();

private:
    std::vector<std::function<void()>> m_commands;
};

class SwapPayload : public DrawPayloadBase
{
public:
    explicit SwapPayload(int32_t frame) : DrawPayloadBase(kSwap, frame) {}
};

} // namespace E2
