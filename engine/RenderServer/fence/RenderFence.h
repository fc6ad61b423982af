#pragma once

#include "fsm/FSM.h"
#include "sync/ZelCriticalSection.h"
#include "sync/ZelReferenceCount.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <functional>

namespace E2::RenderIface {

// Brackets a client frame's scene updates in the request ring: the client
// starts it (an insert command is queued) and finishes it (a remove command);
// the queue thread drives it from those commands in ring order. While a fence
// is in the server's set the queue pass stays open, so the updates between
// the two land in one server frame. One lock guards the machine and the
// callback; the server finish calls the callback without it.
class RenderFence : public Zel::ReferenceCount
{
public:
    enum Input : int32_t
    {
        FI_ClientStart = 0,
        FI_ClientFinish,
        FI_ServerStart,
        FI_ServerFinish,
        FenceInputCount
    };
    enum State : int32_t
    {
        FS_Uninitialized = 0,
        FS_Queued,
        FS_QueuedAndDequeued,
        FS_StartedAwatingFinish,
        FS_StartedAndDequeued,
        FS_Finished,
        FenceStateCount
    };
    // Result codes of the client operations and of GetStatus.
    enum Result : uint32_t
    {
        kAccepted = 0,
        kStatusFinished = 0,
        kStatusOutOfRange = 1,
        kStatusClientInside = 2,
        kStatusAwaitingServer = 3,
        kFinishWithoutStart = 4,
        kStatusUninitialized = 4,
        kNotAllowed = 5,
        kRefused = 6
    };
    using Callback = std::function<void(const RenderFence*)>;

    explicit RenderFence(const Zel::PString& name = Zel::PString());

    uint32_t ClientStart(const Callback& callback);
    uint32_t ClientFinish();
    uint32_t GetStatus() const;
    void ServerStart();
    void ServerFinish();

    int32_t GetState() const;
    const Zel::PString& GetName() const { return m_name; }

private:
    enum Command : uint8_t
    {
        kQueueNothing = 0,
        kQueueInsert,
        kQueueRemove
    };
    struct InputRecord
    {
        const Callback* callback = nullptr;
        uint8_t codePresent = 0;
        uint32_t code = 0;
        Command command = kQueueNothing;
    };
    using Machine = FSM<RenderFence, FenceStateCount, FenceInputCount>;
    static void Build(Machine& m);
    static bool StartAndQueueInsert(void* owner, void* argument);
    static bool QueueRemove(void* owner, void* argument);
    static bool Code4(void* owner, void* argument);
    static bool Code5(void* owner, void* argument);
    uint32_t Feed(int32_t input, InputRecord& record);
    uint32_t ClientInput(int32_t input, const Callback* callback);

    Machine m_machine;
    Callback m_callback;
    Zel::PString m_name;
    mutable Zel::CriticalSection m_lock{"RenderFence"};
};

} // namespace E2::RenderIface
