#pragma once

// Prepares the process before other kernel code runs, once per process (later
// calls do nothing): the processor detection and the bit-count choice, the engine's
// thread roles, the global interned-string pool and the registry of named
// thread-local slots. It registers with CXAtExit the teardown that destroys
// the pool (later releases of interned strings then do nothing) and then
// shuts the engine log down.
void CXKernelModuleInit();
bool CXKernelModuleInitDone();

// The thread roles, the pool and the thread-slot registry alone, for the
// render task system's own start-up.
void CXEngineBaseInit();
