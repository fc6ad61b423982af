#pragma once

#include <chrono>
#include <functional>

class W2WorldState;

// Runs the body on the world's thread and waits for it. The limit is how long
// the job may wait to start: a job that has not started by then never runs
// its body (the caller's references it holds may be gone once this returns
// false); a body that has started is waited for until it ends. False when the
// world refused the job or it did not start in time.
bool RunOnWorld(W2WorldState& world, const std::function<void()>& body, std::chrono::milliseconds limit);
