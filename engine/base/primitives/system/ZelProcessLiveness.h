#pragma once

#include <cstdint>

namespace Zel {

// Whether a process with that identifier is running. A zombie (ended, not yet
// reaped by its parent) counts as ended; so do identifiers 0 and below, which
// name process groups rather than one process.
bool IsProcessRunning(int64_t processId);

} // namespace Zel
