#pragma once

#include "fsm/FSM.h"
#include "server/RenderResource.h"
#include "sync/ZelCriticalSection.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Zel {
class EventCallBackBase;
class EventMsgBase;
} // namespace Zel

namespace E2 {

class RenderTargetFrame;
class RenderTextureBuffer;

// Reads texels back from the device for a client: the colour output of a view
// or the levels of a texture. The client asks for a number of levels and a
// completion, then names a source; the back end's DoExtract copies the
// levels, and the outcome reaches the completion once, on an event thread,
// with one result code. A table-driven machine orders the steps; any call out
// of order ends the extraction with a code.
//
// Locks: the extractor lock is held by every operation but DoExtract; it is
// taken before the load queue's and the event registry's.
class TextureExtractorMain : public RenderResource
{
public:
    enum State : int32_t
    {
        XS_Idle = 0,
        XS_Requested,
        XS_Queued,
        XS_Extracting,
        XS_Complete,
        XS_Finished,
        XS_Count
    };
    enum Input : int32_t
    {
        XI_Request = 0,
        XI_SetSource,
        XI_Begin,
        XI_Abort,
        XI_OwnerReleased,
        XI_Succeeded,
        XI_Failed,
        XI_Fail,
        XI_Count
    };
    // Result codes (0: none yet, or success).
    enum Result : int32_t
    {
        kCopyFailed = 2,
        kNotRequested = 3,
        kOutOfOrder = 4,
        kRequestedTwice = 5,
        kFormatNotSupported = 6,
        kNoLevels = 7,
        kMultisampled = 8,
        kNoSource = 9,
        kNoView = 10,
        kOwnerReleased = 11
    };
    // 2 pending, 1 complete, 0 failed.
    using Completion = std::function<void(TextureExtractorMain*, int32_t status, uint32_t tag)>;

    TextureExtractorMain();
    ~TextureExtractorMain() override;

    // Client operations.
    bool Request(int32_t levels, Completion completion);
    int32_t GetStatus() const;
    int32_t GetResultCode() const;
    uint32_t GetTag() const;
    int32_t GetFormat() const;
    void GetSize(uint32_t& width, uint32_t& height) const;
    int32_t GetLevelCount() const;
    // The copied block of a level, null at or beyond the copied count.
    const std::vector<uint8_t>* GetLevelData(int32_t index) const;
    // Runs right after this one succeeds, on the same thread (reference moved in).
    void SetNext(TextureExtractorMain* next);

    // Server operations.
    bool SetSource(RenderTextureBuffer* source);
    // The draw stage after drawing a view that has this extractor.
    bool ExtractFrom(RenderTargetFrame* frame, uint32_t tag);
    bool RunQueued(bool background);
    void AbortQueued(bool removeFromQueue);
    bool OwnerReleased();
    bool Fail(int32_t code);
    int32_t GetState() const;
    // Runs on the draw lane when the back end reads there.
    void SetDrawLane(bool drawLane) { m_drawLane = drawLane; }

    // For the back ends' DoExtract.
    void SetLevels(std::vector<std::vector<uint8_t>> levels);
    void SetFormat(int32_t format);
    void SetSize(uint32_t width, uint32_t height);
    RenderTextureBuffer* GetSource() const;
    int32_t GetRequestedLevels() const;

protected:
    // The back end's copy of the source's levels; false (no copy) here.
    virtual bool DoExtract();

private:
    friend struct TextureExtractorHandlers;
    using Machine = FSM<TextureExtractorMain, XS_Count, XI_Count>;
    struct Argument
    {
        int32_t code = 0;
        int32_t levels = 0;
        bool flag = false;
        Completion completion;
    };
    static void Build(Machine& machine);
    bool Feed(int32_t input, int32_t code = 0);
    void SetResult(int32_t code);
    void OnComplete(void* context, Zel::EventMsgBase* message, int32_t flags);

    mutable Zel::CriticalSection m_lock{"TextureExtractorMain"};
    int32_t m_requestedLevels = 0;
    Completion m_completion;
    bool m_hasCompletion = false;
    int32_t m_format = 0;
    uint32_t m_width = 0, m_height = 0;
    int32_t m_result = 0;
    bool m_settled = false; // one code, one completion
    uint32_t m_tag = 0;
    RenderTextureBuffer* m_source = nullptr;
    std::vector<std::vector<uint8_t>> m_levels;
    Machine m_machine;
    TextureExtractorMain* m_next = nullptr;
    bool m_drawLane = false;
    Zel::EventCallBackBase* m_listener = nullptr;
    bool m_listening = false;
};

// A client's wait for its extractions: the completion it hands to Request
// counts the calls and keeps the last status and tag; Wait blocks until as
// many calls came or the time ran out. The completion may outlive the wait.
class ExtractionWait
{
public:
    ExtractionWait() : m_state(std::make_shared<State>()) {}

    TextureExtractorMain::Completion Completion() const
    {
        return [state = m_state](TextureExtractorMain*, int32_t status, uint32_t tag) {
            std::lock_guard<std::mutex> hold(state->lock);
            ++state->calls;
            state->status = status;
            state->tag = tag;
            state->changed.notify_all();
        };
    }
    // False when fewer calls came within the limit.
    bool Wait(std::chrono::milliseconds limit, int calls = 1) const
    {
        std::unique_lock<std::mutex> hold(m_state->lock);
        return m_state->changed.wait_for(hold, limit, [&] { return m_state->calls >= calls; });
    }
    // 1 complete, 0 failed, -1 before the first call.
    int32_t Status() const
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        return m_state->status;
    }
    uint32_t Tag() const
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        return m_state->tag;
    }
    int Calls() const
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        return m_state->calls;
    }

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable changed;
        int calls = 0;
        int32_t status = -1;
        uint32_t tag = 0;
    };
    std::shared_ptr<State> m_state;
};

} // namespace E2
