/*
 * Records timestamped marker events for two separate recorders, trace and render, and lets callers
 * read them back. Registration hands out identifiers under the recorder's lock; a mark then
 * appends an event to the calling thread's row of the current frame, taking that lock only for
 * identifier 0, which first moves the recorder to the next frame of its ring. Readers go through
 * WithRecorder to pick a recorder, and rely on each frame's count being raised only after the
 * event is written.
 */
#include "profile/ZelProfileMarkers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "system/VoskLog.h"
#include "threads/ZelClock.h"

namespace Zel {

namespace {

struct TraceEvent
{
    int32_t marker;
    uint32_t companion;
    int64_t time;
};

struct RenderEvent
{
    int32_t marker;
    uint32_t companion;
    int64_t time;
    // Trace events lack this member. Mark and ProfileEventAt test for it at compile time, so a
    // trace event reads back with value 0.
    int64_t value;
};

struct Marker
{
    const char* name;
    int32_t groupMask;
    bool frameStart;
    int32_t kind;
    // One byte per thread, so threads using the same marker never write to the same byte; MarkerAt
    // folds them into a bit mask.
    uint8_t seen[ProfileMaxThreads];
};

template <typename Event, int32_t EventsPerFrame>
struct Frame
{
    // Events below this index have been written in full; the rest of the array may hold leftovers
    // from an earlier pass of the ring.
    uint32_t count;
    Event events[EventsPerFrame];
};

// One recorder. The frame array is large (about 32 MiB for the trace markers)
// and zero pages cost nothing until written, so it comes from calloc.
template <typename Event, int32_t Threads, int32_t EventsPerFrame>
class Recorder
{
public:
    using FrameRecord = Frame<Event, EventsPerFrame>;

    Recorder(const char* frameStartName, ProfileRecorder which) : m_frameStartName(frameStartName), m_which(which)
    {
        m_frames = static_cast<FrameRecord*>(std::calloc(size_t(Threads) * ProfileMarkerFrames, sizeof(FrameRecord)));
        if (!m_frames)
            throw std::bad_alloc();
    }

    // Identifier 0 is reserved for the recorder's frame-start name, whenever that is registered:
    // registering "A", "START_FRAME" and "B" on the trace recorder gives 1, 0 and 2. Other names
    // are not compared, so registering one twice gives two identifiers.
    int32_t Register(const char* name, int32_t groupMask, bool frameStart, int32_t kind)
    {
        if (!name) {
            VoskLog::LogToCurrent(3, m_which == ProfileRecorderRender
                                         ? "Zel::ProfileRegisterRenderMarker> a marker needs a name"
                                         : "Zel::ProfileRegisterMarker> a marker needs a name");
            return ProfileMarkerRefused;
        }
        std::lock_guard<std::mutex> hold(m_lock);
        int32_t count = m_count.load(std::memory_order_relaxed);
        int32_t identifier;
        // Both the flag and the name must match. A marker flagged as frame start under another
        // name gets an ordinary identifier and does not advance the frame.
        if (frameStart && std::strcmp(name, m_frameStartName) == 0) {
            identifier = 0;
            Store(0, name, groupMask, true, kind);
            if (count == 0)
                m_count.store(1, std::memory_order_release);
            return identifier;
        }
        if (count >= ProfileMaxMarkers)
            return ProfileMarkerRefused;
        // Slot 0 is skipped but still counted, so the count is always one past the highest
        // identifier in use. Until the frame marker is registered, MarkerAt(0) then succeeds with
        // a null name.
        if (count == 0) {
            identifier = 1;
            Store(1, name, groupMask, frameStart, kind);
            m_count.store(2, std::memory_order_release);
        } else {
            identifier = count;
            Store(count, name, groupMask, frameStart, kind);
            m_count.store(count + 1, std::memory_order_release);
        }
        return identifier;
    }

    void Mark(int32_t identifier, int64_t value)
    {
        // Refused and unknown identifiers record nothing.
        if (identifier < 0 || identifier >= ProfileMaxMarkers ||
            (identifier > 0 && identifier >= m_count.load(std::memory_order_acquire)))
            return;
        // This must come before the frame is read below, so that the frame-start event lands in
        // the new frame rather than at the end of the old one.
        if (identifier == 0)
            AdvanceFrame();
        const int64_t time = GetPerformanceCounter();
        // Thread indices are taken as starting at 1, so 0 becomes -1 and the event is dropped, as
        // it is for a thread beyond this recorder's rows.
        const int32_t thread = ProfileThreadIndexFor(m_which) - 1;
        if (thread < 0 || thread >= Threads)
            return;
        const int32_t frame = std::atomic_ref<int32_t>(m_frame).load(std::memory_order_relaxed);
        FrameRecord& record = m_frames[size_t(thread) * ProfileMarkerFrames + size_t(frame)];
        std::atomic_ref<uint32_t> count(record.count);
        const uint32_t n = count.load(std::memory_order_relaxed);
        // A full frame drops further events instead of overwriting earlier ones; the row accepts
        // events again in the next frame.
        if (n >= uint32_t(EventsPerFrame))
            return;
        Event& event = record.events[n];
        event.marker = identifier;
        event.companion = 0;
        event.time = time;
        if constexpr (requires { event.value; })
            event.value = value;
        std::atomic_ref<uint8_t>(m_markers[identifier].seen[thread]).store(1, std::memory_order_relaxed);
        // The release store pairs with the acquire load in ProfileEventAt: a reader that sees the
        // new count also sees the fields written above. Raising the count earlier would expose a
        // half-written event.
        count.store(n + 1, std::memory_order_release);
    }

    int32_t Count() const { return m_count.load(std::memory_order_acquire); }

    bool MarkerAt(int32_t identifier, ProfileMarkerInfo* info)
    {
        if (!info || identifier < 0 || identifier >= ProfileMaxMarkers)
            return false;
        std::lock_guard<std::mutex> hold(m_lock);
        if (identifier >= m_count.load(std::memory_order_relaxed))
            return false;
        const Marker& marker = m_markers[identifier];
        info->name = marker.name;
        info->groupMask = marker.groupMask;
        info->frameStart = marker.frameStart;
        info->kind = marker.kind;
        info->seenBy = 0;
        for (int32_t t = 0; t < Threads; ++t) {
            // Bit t stands for row t, so a marker seen by rows 0 and 2 gives 5.
            if (std::atomic_ref<uint8_t>(m_markers[identifier].seen[t]).load(std::memory_order_relaxed))
                info->seenBy |= 1u << t;
        }
        return true;
    }

    int32_t CurrentFrame() { return std::atomic_ref<int32_t>(m_frame).load(std::memory_order_relaxed); }

    // Rows are laid out thread by thread, each holding ProfileMarkerFrames frames. Out-of-range
    // arguments give null, which the callers turn into 0 or false.
    FrameRecord* FrameOf(int32_t thread, int32_t frame)
    {
        if (thread < 0 || thread >= Threads || frame < 0 || frame >= ProfileMarkerFrames)
            return nullptr;
        return &m_frames[size_t(thread) * ProfileMarkerFrames + size_t(frame)];
    }

private:
    void Store(int32_t slot, const char* name, int32_t groupMask, bool frameStart, int32_t kind)
    {
        Marker& marker = m_markers[slot];
        // The pointer is kept, not the text, so the name must stay valid as long as the recorder,
        // which is never destroyed.
        marker.name = name;
        marker.groupMask = groupMask;
        marker.frameStart = frameStart;
        marker.kind = kind;
    }

    void AdvanceFrame()
    {
        // Keeps two threads that both mark identifier 0 from computing the same next frame; each
        // advances the ring by one.
        std::lock_guard<std::mutex> hold(m_lock);
        const int32_t frame = (m_frame + 1) % ProfileMarkerFrames;
        std::atomic_ref<int32_t>(m_frame).store(frame, std::memory_order_relaxed);
        // Only rows of threads counted so far need clearing, capped at the rows this recorder has.
        // Resetting the count is enough to discard the oldest frame, since readers stop at it.
        const int32_t threads = std::min<int32_t>(ProfileThreadCount(m_which), Threads);
        for (int32_t t = 0; t < threads; ++t)
            std::atomic_ref<uint32_t>(m_frames[size_t(t) * ProfileMarkerFrames + size_t(frame)].count)
                .store(0, std::memory_order_relaxed);
    }

    const char* m_frameStartName;
    ProfileRecorder m_which;
    std::mutex m_lock;
    Marker m_markers[ProfileMaxMarkers] = {};
    std::atomic<int32_t> m_count{0};
    int32_t m_frame = 0;
    FrameRecord* m_frames = nullptr;
};

using TraceRecorder = Recorder<TraceEvent, ProfileMaxThreads, ProfileTraceEventsPerFrame>;
using RenderRecorder = Recorder<RenderEvent, ProfileMaxRenderThreads, ProfileRenderEventsPerFrame>;

// Never destroyed: threads may still mark while the process exits.
TraceRecorder& Trace()
{
    static TraceRecorder* recorder = new TraceRecorder("START_FRAME", ProfileRecorderTrace);
    return *recorder;
}

RenderRecorder& Render()
{
    static RenderRecorder* recorder = new RenderRecorder("ProfileThread", ProfileRecorderRender);
    return *recorder;
}

// The tables exist before the entry point runs.
[[maybe_unused]] TraceRecorder& g_traceAtStartup = Trace();
[[maybe_unused]] RenderRecorder& g_renderAtStartup = Render();

// The type of the fallback comes from the visitor's result for the trace recorder, so a visitor
// must return the same type for both. A recorder value that is neither gives the fallback.
template <typename Visit>
auto WithRecorder(ProfileRecorder recorder, Visit visit, decltype(visit(Trace())) otherwise)
{
    if (recorder == ProfileRecorderTrace)
        return visit(Trace());
    if (recorder == ProfileRecorderRender)
        return visit(Render());
    return otherwise;
}

} // namespace

int32_t ProfileRegisterMarker(const char* name, uint32_t groupMask, bool frameStart)
{
    return Trace().Register(name, static_cast<int32_t>(groupMask), frameStart, 0);
}

void ProfileMark(int32_t identifier)
{
    Trace().Mark(identifier, 0);
}

int32_t ProfileRegisterRenderMarker(const char* name, int32_t kind)
{
    // Render markers belong to every group (all mask bits set). Kind 0 sets the frame-start flag,
    // but only the name "ProfileThread" together with it yields identifier 0.
    return Render().Register(name, -1, kind == 0, kind);
}

void ProfileRenderMark(int32_t identifier, int64_t value)
{
    Render().Mark(identifier, value);
}

int32_t ProfileMarkerCount(ProfileRecorder recorder)
{
    return WithRecorder(
        recorder, [](auto& r) { return r.Count(); }, 0);
}

bool ProfileMarkerAt(ProfileRecorder recorder, int32_t identifier, ProfileMarkerInfo* info)
{
    return WithRecorder(
        recorder, [&](auto& r) { return r.MarkerAt(identifier, info); }, false);
}

int32_t ProfileCurrentFrame(ProfileRecorder recorder)
{
    return WithRecorder(
        recorder, [](auto& r) { return r.CurrentFrame(); }, 0);
}

uint32_t ProfileEventCount(ProfileRecorder recorder, int32_t thread, int32_t frame)
{
    return WithRecorder(
        recorder,
        [&](auto& r) -> uint32_t {
            auto* record = r.FrameOf(thread, frame);
            return record ? std::atomic_ref<uint32_t>(record->count).load(std::memory_order_acquire) : 0u;
        },
        0u);
}

bool ProfileEventAt(ProfileRecorder recorder, int32_t thread, int32_t frame, uint32_t index, ProfileMarkerEvent* event)
{
    return WithRecorder(
        recorder,
        [&](auto& r) -> bool {
            auto* record = r.FrameOf(thread, frame);
            // The count is loaded again on each call, so an index taken from an earlier
            // ProfileEventCount can fail here once the ring has reused the frame. On failure the
            // caller's event is left untouched.
            if (!record || !event || index >= std::atomic_ref<uint32_t>(record->count).load(std::memory_order_acquire))
                return false;
            const auto& e = record->events[index];
            event->marker = e.marker;
            event->time = e.time;
            event->value = 0;
            if constexpr (requires { e.value; })
                event->value = e.value;
            return true;
        },
        false);
}

} // namespace Zel
