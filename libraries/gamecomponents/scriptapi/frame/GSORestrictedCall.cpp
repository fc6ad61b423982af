/*
 * Decides whether a script may change shared state, and logs a refusal with the script's call
 * stack.
 */
#include "frame/GSORestrictedCall.h"

#include "interp/GSThread.h"
#include "log/ZelLogChannel.h"
#include "text/ZelString.h"

#include <cstring>
#include <string>

namespace GSORestrictedCallLocal {

void LogCallStack(const GSRuntime::GSThread& thread)
{
    Zel::String trace;
    thread.stack.WriteBacktrace(trace);
    const char* text = trace.Text();
    bool first = true;
    // Logs one warning per line of the trace. A newline at the very end adds no empty warning,
    // because the loop stops at the terminator.
    while (text && *text) {
        const char* end = std::strchr(text, '\n');
        const std::string line = end ? std::string(text, size_t(end - text)) : std::string(text);
        Zel::LogWarning("%s%s", first ? "Script Callstack : " : "                 : ", line.c_str());
        first = false;
        text = end ? end + 1 : nullptr;
    }
}

} // namespace GSORestrictedCallLocal

bool GSOCheckRestrictedCall(const GSOReplicationRoles* roles, const void* node, bool allowServer)
{
    // Null roles count as no session, so past the next test the pointer is known to be valid.
    const GSOReplicationRoles::Role role = roles ? roles->GetRole() : GSOReplicationRoles::Role::None;
    if (role == GSOReplicationRoles::Role::None)
        return true;
    if (role == GSOReplicationRoles::Role::Server && allowServer)
        return true;
    if (node && (roles->IsLocallyOwned(node) || roles->IsServerControlled(node)))
        return true;
    // Without a running script thread there is no stack to print, and the refusal goes unlogged.
    if (GSRuntime::GSThread* thread = GSRuntime::GSThread::Current()) {
        Zel::LogWarning("MULTIPLAYER ERROR: Restricted script function called on unauthorised multiplayer client");
        GSORestrictedCallLocal::LogCallStack(*thread);
    }
    return false;
}
