/*
 * Keeps a process-wide list of plain function hooks without duplicates and runs them on request.
 */
#include "interface/ServerStopHooks.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace E2 {

namespace {

struct HookList
{
    std::mutex lock;
    std::vector<ServerStopHooks::Hook> hooks;
};

HookList& Hooks()
{
    static HookList list;
    return list;
}

} // namespace

void ServerStopHooks::Add(Hook hook)
{
    if (!hook)
        return;
    HookList& list = Hooks();
    std::lock_guard<std::mutex> hold(list.lock);
    if (std::find(list.hooks.begin(), list.hooks.end(), hook) == list.hooks.end())
        list.hooks.push_back(hook);
}

void ServerStopHooks::RunBeforeStop()
{
    // Hooks run from a copy, so one that calls Add does not deadlock; a hook added meanwhile waits
    // for the next run.
    std::vector<Hook> hooks;
    {
        HookList& list = Hooks();
        std::lock_guard<std::mutex> hold(list.lock);
        hooks = list.hooks;
    }
    for (Hook hook : hooks)
        hook();
}

} // namespace E2
