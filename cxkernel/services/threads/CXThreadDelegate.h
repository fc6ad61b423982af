#pragma once

#include <functional>

#include "threads/CXThread.h"

// Runs a function object on a thread of its own, named "CXThreadDelegate".
class CXThreadDelegate : public CXThread
{
public:
    // A started delegate running a copy of function; the caller owns it.
    static CXThreadDelegate* Create(const std::function<void()>& function);
    // Stops and waits first, then lets the function object go.
    ~CXThreadDelegate() override;

    void Run() override;

private:
    explicit CXThreadDelegate(const std::function<void()>& function);

    std::function<void()> m_function;
};
