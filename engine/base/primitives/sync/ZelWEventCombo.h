#pragma once

#include <memory>

#include "sync/ZelMultiWait.h"
#include "sync/ZelSemaphore.h"
#include "sync/ZelWEvent.h"

namespace Zel {

// Waits built once over a fixed set of events and semaphores.
class WEventCombo
{
public:
    virtual ~WEventCombo();

    WEventCombo(const WEventCombo&) = delete;
    WEventCombo& operator=(const WEventCombo&) = delete;

protected:
    WEventCombo() = default;
    std::unique_ptr<MultiWait> m_wait;
};

// Waits for work counted by a shared semaphore while a second event can end
// the wait early. Neither object is owned.
class WEventSharedSemaCombo : public WEventCombo
{
public:
    WEventSharedSemaCombo(Semaphore* semaphore, WEvent* event);
    ~WEventSharedSemaCombo() override;

    // True only when the semaphore gave a unit; false when the event was set,
    // on time-out and on failure.
    bool Wait(int32_t timeoutMs);

private:
    SyncObject* m_objects[2]; // the event, then the semaphore
};

// A combo over one event of its own.
class WEventComboEvt : public WEventCombo
{
public:
    explicit WEventComboEvt(bool manualReset = false, bool initiallySet = false);
    ~WEventComboEvt() override;

    WEvent& GetEvent() { return m_event; }
    bool Wait(int32_t timeoutMs);

private:
    WEvent m_event;
    SyncObject* m_objects[1];
};

} // namespace Zel
