#pragma once

#include <cstdint>

// A process-wide id for map objects, meshes and effects: one atomic step of a
// counter that starts at 1. 0 is never handed out, not even after the counter
// wraps.
uint64_t NewUniqueID();
