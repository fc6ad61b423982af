#pragma once

#include <functional>

// A pool job: a function object and the owner it is counted under (may be
// null). An empty job has neither.
struct CXWorkerJob
{
    std::function<void()> function;
    const void* owner = nullptr;

    bool IsEmpty() const { return !function && !owner; }
    void Clear()
    {
        function = nullptr;
        owner = nullptr;
    }
};
