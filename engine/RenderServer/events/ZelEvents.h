#pragma once

#include "sync/ZelReferenceCount.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The engine's named events: an interned name and an optional counted message,
// delivered to listeners that are (object, member function) pairs.
namespace Zel {

class EventJob;

// A message carries its event name; types add their payload and copy it in
// Clone (the base has nothing to copy and gives null).
class EventMsgBase : public ReferenceCount
{
public:
    explicit EventMsgBase(const PString& name, uint32_t type = 1) : m_name(name), m_type(type) {}
    ~EventMsgBase() override = default;
    virtual EventMsgBase* Clone() const { return nullptr; }

    const PString& GetEventName() const { return m_name; }
    uint32_t GetType() const { return m_type; }

private:
    PString m_name;
    uint32_t m_type;
};

class CallBackBase
{
public:
    virtual ~CallBackBase() = default;
};

// A listener. It lives as long as a holder, job or caller keeps a reference.
class EventCallBackBase : public CallBackBase
{
public:
    explicit EventCallBackBase(const PString& name) : m_name(name) {}

    // context is the listener record (synchronous) or the job (asynchronous).
    virtual void Invoke(void* context, EventMsgBase* message, int32_t flags) = 0;
    virtual void Reserved() {}
    // Same target and same member function.
    virtual bool Equals(const EventCallBackBase& other) const = 0;
    virtual const void* GetTarget() const = 0;

    void AddRef() { m_count.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    const PString& GetName() const { return m_name; }
    // Its jobs go to the main-thread queues.
    std::atomic<uint8_t> mainThread{0};

private:
    std::atomic<int32_t> m_count{1};
    PString m_name;
};

// Member functions that read the message.
template <typename Target>
class EventCallCppP final : public EventCallBackBase
{
public:
    using Method = void (Target::*)(void* context, EventMsgBase* message, int32_t flags);
    EventCallCppP(const PString& name, Target* target, Method method)
        : EventCallBackBase(name), m_target(target), m_method(method)
    {
    }
    void Invoke(void* context, EventMsgBase* message, int32_t flags) override
    {
        if (m_target && m_method)
            (m_target->*m_method)(context, message, flags);
    }
    bool Equals(const EventCallBackBase& other) const override
    {
        const auto* same = dynamic_cast<const EventCallCppP*>(&other);
        return same && same->m_target == m_target && same->m_method == m_method;
    }
    const void* GetTarget() const override { return m_target; }

private:
    Target* m_target;
    Method m_method;
};

// Member functions that ignore it.
template <typename Target>
class EventCallCppN final : public EventCallBackBase
{
public:
    using Method = void (Target::*)();
    EventCallCppN(const PString& name, Target* target, Method method)
        : EventCallBackBase(name), m_target(target), m_method(method)
    {
    }
    void Invoke(void*, EventMsgBase*, int32_t) override
    {
        if (m_target && m_method)
            (m_target->*m_method)();
    }
    bool Equals(const EventCallBackBase& other) const override
    {
        const auto* same = dynamic_cast<const EventCallCppN*>(&other);
        return same && same->m_target == m_target && same->m_method == m_method;
    }
    const void* GetTarget() const override { return m_target; }

private:
    Target* m_target;
    Method m_method;
};

// One listener as a record lists it; inactive once removed, so jobs already
// queued for it skip the call.
struct ListenerHolder
{
    explicit ListenerHolder(EventCallBackBase* l) : listener(l) { listener->AddRef(); }
    void Retain() { count.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            listener->Release();
            delete this;
        }
    }
    EventCallBackBase* listener;
    std::atomic<int32_t> count{1};
    std::atomic<uint8_t> active{1};
};

// {counter, value}: a job is stale once any counter moved past its value.
struct EventToken
{
    std::atomic<uint32_t>* counter;
    uint32_t value;
};

// Up to three tokens inline, more on the heap (capacity a multiple of 3).
class TokenList
{
public:
    TokenList() = default;
    TokenList(const TokenList& other) { *this = other; }
    TokenList& operator=(const TokenList& other);
    ~TokenList() { delete[] m_heap; }

    void Append(std::atomic<uint32_t>* counter, uint32_t value);
    void Clear();
    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_heap ? m_capacity : 3; }
    bool IsInline() const { return m_heap == nullptr; }
    const EventToken& At(uint32_t i) const { return m_heap ? m_heap[i] : m_inline[i]; }
    bool IsStale() const;

private:
    EventToken m_inline[3] = {};
    EventToken* m_heap = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 3;
};

} // namespace Zel
