#pragma once

#include <functional>

// Jobs of one task run on the worker pool and waited for together.
class KOBTaskGroup
{
public:
    KOBTaskGroup() = default;
    KOBTaskGroup(const KOBTaskGroup&) = delete;
    KOBTaskGroup& operator=(const KOBTaskGroup&) = delete;
    // Waits for what is still queued or running.
    ~KOBTaskGroup() { Wait(); }

    void Add(std::function<void()> job);
    void Wait();
};
