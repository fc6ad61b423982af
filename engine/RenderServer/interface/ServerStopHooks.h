#pragma once

// What gives its server objects back before a render server stops: client
// objects kept past a server's life (a process-wide texture cache held by
// cached asset data) would otherwise hold handles of a server that is gone,
// outlive its objects and later call into whatever server is current. A
// server's shutdown runs every hook first, while its request ring still takes
// releases; a hooked client makes its objects again on a later server when
// they are next used.
//
// Hooks are plain functions, added once and never removed (they work on
// process-wide state), so running one never races with its owner's end.
// Lock order: the hook list's lock is a leaf; hooks run outside it.

namespace E2 {

class ServerStopHooks
{
public:
    using Hook = void (*)();

    // Adds the hook unless it is there already.
    static void Add(Hook hook);
    // Runs every hook in the order they were added.
    static void RunBeforeStop();
};

} // namespace E2
