#pragma once

#include "events/ZelEvents.h"

#include <mutex>
#include <vector>

namespace Zel {
class EventQueue;
class EventThreadManager;
} // namespace Zel

// The listeners of one event name: adding and removing them, calling them at
// once for a synchronous post, one job per listener for an asynchronous one.
// Listeners run without the record's lock, so they may add and remove
// listeners of the same name.
class EventListenerRecord
{
public:
    explicit EventListenerRecord(const Zel::PString& eventName);
    ~EventListenerRecord();
    EventListenerRecord(const EventListenerRecord&) = delete;
    EventListenerRecord& operator=(const EventListenerRecord&) = delete;

    // False for a listener equal to one already listed.
    bool AddListener(Zel::EventCallBackBase* listener, bool mainThread);
    bool RemoveListener(const Zel::EventCallBackBase& listener);
    // Calls the listeners (or the one whose target is given) on this thread.
    bool Dispatch(Zel::EventMsgBase* message, const Zel::PString& senderTag, const void* target);
    // One job per listener (or for the one whose target is given), queued on the manager.
    bool Post(const Zel::PString& eventName, Zel::EventMsgBase* clone, int32_t queue, Zel::EventThreadManager& manager,
              const Zel::PString& senderTag, std::atomic<uint32_t>* token, const void* target);

    const Zel::PString& GetEventName() const { return m_name; }
    uint32_t HolderCount() const;
    uint32_t HolderCapacity() const;

    // Every dispatch and post counts here.
    static uint64_t DispatchCount();

private:
    Zel::PString m_name;
    mutable std::mutex m_lock;
    std::vector<Zel::ListenerHolder*> m_holders;
    uint32_t m_capacity = 4;
};
