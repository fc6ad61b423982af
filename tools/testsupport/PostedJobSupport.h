#pragma once

#include <chrono>
#include <future>
#include <memory>

namespace vosktest {

// Posts the body as a job to anything with PostJob(std::function<void()>)
// (a world's thread, a command queue) and waits for it to have run, at most
// the limit. False when the job was refused or did not end in time.
template <typename Target, typename F>
bool RunPostedJob(Target& target, F&& body, std::chrono::seconds limit = std::chrono::seconds(20))
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (!target.PostJob([&body, done] {
            body();
            done->set_value();
        }))
        return false;
    return finished.wait_for(limit) == std::future_status::ready;
}

} // namespace vosktest
