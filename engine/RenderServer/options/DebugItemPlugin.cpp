/*
 * Keeps one process-wide host pointer, null until a host is installed, which debug items read
 * during their construction.
 */
#include "options/DebugItemPlugin.h"

#include <atomic>

namespace E2 {

namespace {
std::atomic<DebugItemHost*> g_debugItemHost{nullptr};
} // namespace

void DebugItemHost::Install(DebugItemHost* host)
{
    g_debugItemHost.store(host);
}

DebugItemHost* DebugItemHost::GetInstalled()
{
    return g_debugItemHost.load();
}

} // namespace E2
