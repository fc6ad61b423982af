/*
 * Gives stages their common machinery: a one-slot mailbox for input, links to neighbouring stages
 * for each manager mode, and the steps around one frame. A producer calls PostToNext or
 * PostWaitToNext, which looks up the next stage by the current mode and puts a counted payload in
 * its mailbox. The consuming thread takes it with WaitForWork and processes it through RunFrame.
 * m_mailLock guards the mailbox fields; m_input belongs to the consumer and is released without
 * that lock.
 */
#include "stages/RenderWorkStage.h"

#include "stages/RenderWorkStageManager.h"
#include "threads/ZelThread.h"

#include <chrono>

namespace E2 {

RenderWorkStage::RenderWorkStage(uint8_t kind) : m_kind(kind) {}

RenderWorkStage::~RenderWorkStage()
{
    ReleaseInput();
    std::lock_guard<std::mutex> hold(m_mailLock);
    if (m_held)
        m_held->Release();
    m_held = nullptr;
}

int32_t RenderWorkStage::ManagerMode()
{
    RenderWorkStageManager* manager = RenderWorkStageManager::GetPublished();
    const int32_t mode = manager ? manager->GetMode() : 0;
    return mode >= 0 && mode < kModes ? mode : 0;
}

void RenderWorkStage::SetPreviousAt(RenderWorkStage* stage, int32_t mode)
{
    // Previous stages sit in slots 0 to 3 and next stages in 4 to 7, so the next stage for mode 1
    // is in slot 5. Other modes are ignored.
    if (mode >= 0 && mode < kModes)
        m_links[mode] = stage;
}

void RenderWorkStage::SetPrevious(RenderWorkStage* stage)
{
    SetPreviousAt(stage, ManagerMode());
}

void RenderWorkStage::SetNextAt(RenderWorkStage* stage, int32_t mode)
{
    if (mode >= 0 && mode < kModes)
        m_links[kModes + mode] = stage;
}

void RenderWorkStage::SetNext(RenderWorkStage* stage)
{
    SetNextAt(stage, ManagerMode());
}

void RenderWorkStage::SetActive(bool active)
{
    m_active.store(active);
    if (active)
        m_idleEvent.Reset();
    else
        m_idleEvent.Set();
    {
        // Changed under the mailbox lock, so a waiter cannot test the old value and then sleep
        // through the notify below.
        std::lock_guard<std::mutex> hold(m_mailLock);
        m_mailActive = active;
    }
    if (!active) {
        m_dataReady.notify_all();
        m_slotFree.notify_all();
    }
}

void RenderWorkStage::ReleaseInput()
{
    if (m_input)
        m_input->Release();
    m_input = nullptr;
}

WorkStagePayload* RenderWorkStage::TakeCurrentInput()
{
    WorkStagePayload* input = m_input;
    m_input = nullptr;
    return input;
}

bool RenderWorkStage::MailboxHolds() const
{
    std::lock_guard<std::mutex> hold(m_mailLock);
    return m_held != nullptr;
}

bool RenderWorkStage::WaitForWork(int32_t& frame)
{
    ReleaseInput();
    std::unique_lock<std::mutex> hold(m_mailLock);
    const int32_t wanted = m_expectedFrame.load();
    for (;;) {
        if (!m_mailActive)
            return false;
        // With frame 7 wanted, a held frame 5 gives -2 and is dropped, while frame 9 gives 2 and
        // is taken. Callers must therefore use the frame handed back, which can skip ahead.
        if (m_held) {
            // Wrap-around comparison: the 32-bit frame counter may wrap.
            const bool due = static_cast<int32_t>(static_cast<uint32_t>(m_heldFrame) - static_cast<uint32_t>(wanted)) >= 0;
            // An older frame is never taken (a frame a mode switch left in
            // flight): it goes, or a producer waiting for the slot would wait
            // with this stage for good.
            WorkStagePayload* held = m_held;
            m_held = nullptr;
            if (m_producerWaiting)
                m_slotFree.notify_all();
            if (due) {
                m_input = held;
                frame = m_heldFrame;
                return true;
            }
            held->Release();
            continue;
        }
        m_dataReady.wait_for(hold, std::chrono::milliseconds(kMailboxWaitMs));
    }
}

void RenderWorkStage::Put(int32_t frame, WorkStagePayload* payload)
{
    // Needs m_mailLock held. The new reference is taken before the old one is dropped, so posting
    // the payload already held cannot free it.
    WorkStagePayload* dropped = m_held;
    if (payload)
        payload->AddRef();
    m_held = payload;
    m_heldFrame = frame;
    m_producerWaiting = false;
    if (dropped)
        dropped->Release();
    m_dataReady.notify_all();
}

// Does not wait for the slot: a payload not yet taken is released and replaced.
void RenderWorkStage::Post(int32_t frame, WorkStagePayload* payload)
{
    std::lock_guard<std::mutex> hold(m_mailLock);
    Put(frame, payload);
}

void RenderWorkStage::PostWait(int32_t frame, WorkStagePayload* payload, PostWaiter* waiter)
{
    std::unique_lock<std::mutex> hold(m_mailLock);
    // The waiter's calls run with m_mailLock held, so they must not use this mailbox. Inactivity
    // ends the wait, yet an empty slot is still filled on an inactive stage.
    while (m_held && m_mailActive && (!waiter || waiter->KeepWaiting())) {
        m_producerWaiting = true;
        if (waiter)
            waiter->BeginWait();
        m_slotFree.wait_for(hold, std::chrono::milliseconds(kMailboxWaitMs));
        if (waiter)
            waiter->EndWait();
    }
    if (m_held)
        return; // gave up: the new payload is not posted
    Put(frame, payload);
}

void RenderWorkStage::OnThreadEnter(RenderThread*, bool, int32_t startFrame)
{
    m_expectedFrame.store(startFrame);
    m_threadId.store(Zel::GetCurrentThreadIndex());
}

void RenderWorkStage::OnThreadExit(RenderThread*, bool)
{
    std::lock_guard<std::mutex> hold(m_mailLock);
    if (m_held)
        m_held->Release();
    m_held = nullptr;
}

bool RenderWorkStage::RunFrame(RenderThread* thread, bool ownThread, int32_t frame)
{
    // Moved on before DoFrame, so the next WaitForWork wants a later frame even when this one
    // fails. A failed DoFrame still notes its end but skips PostFrame.
    m_expectedFrame.store(frame + 1);
    NoteFrameStart(frame);
    const bool ok = DoFrame(thread, ownThread, frame);
    NoteFrameEnd(frame);
    return ok && PostFrame(thread, frame);
}

void RenderWorkStage::NoteFrameStart(int32_t frame)
{
    if (RenderWorkStageManager* manager = RenderWorkStageManager::GetPublished())
        manager->NoteFrame(m_kind, frame, true);
}

bool RenderWorkStage::DoFrame(RenderThread*, bool, int32_t)
{
    return false;
}

void RenderWorkStage::NoteFrameEnd(int32_t frame)
{
    if (RenderWorkStageManager* manager = RenderWorkStageManager::GetPublished())
        manager->NoteFrame(m_kind, frame, false);
}

bool RenderWorkStage::PostFrame(RenderThread*, int32_t)
{
    return true;
}

void RenderWorkStage::PostToNext(int32_t frame, WorkStagePayload* payload)
{
    // Without a link for the current mode nothing is posted, and the caller's own reference is
    // unaffected.
    if (RenderWorkStage* next = GetNext(ManagerMode()))
        next->Post(frame, payload);
}

void RenderWorkStage::PostWaitToNext(int32_t frame, WorkStagePayload* payload, PostWaiter* waiter)
{
    if (RenderWorkStage* next = GetNext(ManagerMode()))
        next->PostWait(frame, payload, waiter);
}

} // namespace E2
