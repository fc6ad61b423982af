#pragma once

#include "FXTextWorld.h"

#include <deque>
#include <cstdint>
#include <functional>

namespace fxtexttest {

// A text world whose job queue runs when the test drains it: jobs posted
// while a drain runs wait for the next drain, as on the world thread. The
// test's world says how views are read back.
class QueuedJobsWorld : public FXTextWorld
{
public:
    bool PostJob(std::function<void()> job) override
    {
        jobs.push_back(std::move(job));
        return true;
    }
    void AddTextTextureBytes(int64_t delta) override { bytes += delta; }
    void Drain()
    {
        std::deque<std::function<void()>> now;
        now.swap(jobs);
        for (auto& job : now)
            job();
    }

    std::deque<std::function<void()>> jobs;
    int64_t bytes = 0;
};

} // namespace fxtexttest
