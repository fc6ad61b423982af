#pragma once

#include "tasks/TCXCallbackBase.h"

#include <cstdint>
#include <functional>

// A holder of a shared TCXCallbackBase: copies share one callable, and the
// last holder to go deletes it. An empty holder answers -1.
class TCXCallback
{
public:
    TCXCallback() = default;
    // Takes a newly made callable (or null).
    explicit TCXCallback(TCXCallbackBase* callable) : m_callable(callable) { Hold(); }
    TCXCallback(const TCXCallback& other) : m_callable(other.m_callable) { Hold(); }
    TCXCallback(TCXCallback&& other) noexcept : m_callable(other.m_callable) { other.m_callable = nullptr; }
    TCXCallback& operator=(const TCXCallback& other);
    TCXCallback& operator=(TCXCallback&& other) noexcept;
    virtual ~TCXCallback() { Release(); }

    // A function-object callback.
    static TCXCallback FromFunction(std::function<void(void*)> function)
    {
        return TCXCallback(new TCXCallbackStdFunction(std::move(function)));
    }

    virtual bool IsSet() const { return m_callable != nullptr; }
    virtual int32_t Invoke(void* argument) const { return m_callable ? m_callable->Invoke(argument) : -1; }

    void Release();
    TCXCallbackBase* Callable() const { return m_callable; }

private:
    void Hold();

    TCXCallbackBase* m_callable = nullptr;
};
