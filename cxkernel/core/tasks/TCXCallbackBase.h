#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

// A shared callable taking one pointer-sized argument and returning an int.
// Counted by its TCXCallback holders; the release that brings the count back
// to 0 deletes it. Invoking takes no lock, so one callable may run on several
// threads at once.
class TCXCallbackBase
{
public:
    TCXCallbackBase() = default;
    virtual ~TCXCallbackBase() = default;
    TCXCallbackBase(const TCXCallbackBase&) = delete;
    TCXCallbackBase& operator=(const TCXCallbackBase&) = delete;

    virtual int32_t Invoke(void* argument);

    int32_t UseCount() const { return m_useCount.load(std::memory_order_acquire); }

private:
    friend class TCXCallback;

    std::atomic<int32_t> m_useCount{0};
};

// Calls a function object with the argument and answers 1.
class TCXCallbackStdFunction final : public TCXCallbackBase
{
public:
    explicit TCXCallbackStdFunction(std::function<void(void*)> function) : m_function(std::move(function)) {}
    // An empty function is not called: -1 and a log line.
    int32_t Invoke(void* argument) override;

private:
    std::function<void(void*)> m_function;
};

// Calls a predicate with the argument and answers its result (1 or 0).
class TCXCallbackBoostBool final : public TCXCallbackBase
{
public:
    explicit TCXCallbackBoostBool(std::function<bool(void*)> function) : m_function(std::move(function)) {}
    int32_t Invoke(void* argument) override;

private:
    std::function<bool(void*)> m_function;
};

// Member-function kinds. The object is not owned: it must outlive every holder
// that may still invoke the callback.
template <typename T>
class TCXCallbackCPPVoidVoid final : public TCXCallbackBase
{
public:
    TCXCallbackCPPVoidVoid(T* object, void (T::*member)()) : m_object(object), m_member(member) {}
    int32_t Invoke(void*) override
    {
        (m_object->*m_member)();
        return 1;
    }

private:
    T* m_object;
    void (T::*m_member)();
};

template <typename T>
class TCXCallbackCPPVoidPtr final : public TCXCallbackBase
{
public:
    TCXCallbackCPPVoidPtr(T* object, void (T::*member)(void*)) : m_object(object), m_member(member) {}
    int32_t Invoke(void* argument) override
    {
        (m_object->*m_member)(argument);
        return 1;
    }

private:
    T* m_object;
    void (T::*m_member)(void*);
};

template <typename T>
class TCXCallbackCPPIntVoid final : public TCXCallbackBase
{
public:
    TCXCallbackCPPIntVoid(T* object, int32_t (T::*member)()) : m_object(object), m_member(member) {}
    int32_t Invoke(void*) override { return (m_object->*m_member)(); }

private:
    T* m_object;
    int32_t (T::*m_member)();
};

template <typename T>
class TCXCallbackCPPIntPtr final : public TCXCallbackBase
{
public:
    TCXCallbackCPPIntPtr(T* object, int32_t (T::*member)(void*)) : m_object(object), m_member(member) {}
    int32_t Invoke(void* argument) override { return (m_object->*m_member)(argument); }

private:
    T* m_object;
    int32_t (T::*m_member)(void*);
};
