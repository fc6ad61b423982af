#pragma once

#include "state/W2WorldMembers.h"

class GSExceptionLog;
class W2WorldState;

namespace GSRuntime {
class GSContext;
}

// Makes the world's script exception log (the world's "ExceptionLog" part)
// and hands every other part to the services it wraps (may be null). Install
// it where the world's services are installed; it must outlive every world
// made meanwhile.
class GSOWorldScriptMembers : public W2WorldMemberServices
{
public:
    explicit GSOWorldScriptMembers(W2WorldMemberServices* inner) : m_inner(inner) {}
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState& world) override;
    void OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world) override;

    // The world's exception log; null while it has none.
    static GSExceptionLog* GetExceptionLog(const W2WorldState& world);
    // On the world thread: the log becomes the handler of the world's script
    // context and takes this thread's exceptions. False without a log.
    static bool InstallExceptionLog(const W2WorldState& world, GSRuntime::GSContext& context);
    // The context lets go of the log (before either goes).
    static void UninstallExceptionLog(const W2WorldState& world, GSRuntime::GSContext& context);
    // A load or replication error for the user, through the world's log.
    static void ReportError(const W2WorldState& world, const char* title, const char* details);

private:
    W2WorldMemberServices* m_inner;
};
