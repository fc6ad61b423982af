#pragma once

#include "state/W2WorldMembers.h"
#include "state/W2WorldServices.h"

class GSExceptionLog;
class GSOWorld;
class GSOWorldObjectMember;
class GSOWorldStateHost;
class HolvarScriptContext;
class W2WorldState;

namespace GSRuntime {
class GSContext;
}

// Makes the world's script exception log (the world's "ExceptionLog" part),
// its script context with the World object (the "WorldObject" part,
// GSOWorldObjectMember) and the parts that hold its driver commands, drivers
// and session rules (GSOWorldDriverLists.h), and hands every other part to the services it wraps
// (may be null). Install it where the world's services are installed; it
// must outlive every world made meanwhile.
class GSOWorldScriptMembers : public W2ChainedMemberServices
{
public:
    explicit GSOWorldScriptMembers(W2WorldMemberServices* inner) : W2ChainedMemberServices(inner) {}

    // The world's exception log; null while it has none.
    static GSExceptionLog* GetExceptionLog(const W2WorldState& world);
    // On the world thread: the log becomes the handler of the world's script
    // context and takes this thread's exceptions. False without a log.
    static bool InstallExceptionLog(const W2WorldState& world, GSRuntime::GSContext& context);
    // The context lets go of the log (before either goes).
    static void UninstallExceptionLog(const W2WorldState& world, GSRuntime::GSContext& context);
    // A load or replication error for the user, through the world's log.
    static void ReportError(const W2WorldState& world, const char* title, const char* details);

    // The world's script part, context, World object and its host; null
    // while the world has none (before its thread started, after its end).
    static GSOWorldObjectMember* GetWorldObjectMember(const W2WorldState& world);
    static HolvarScriptContext* GetScriptContext(const W2WorldState& world);
    static GSOWorld* GetWorldObject(const W2WorldState& world);
    static GSOWorldStateHost* GetWorldHost(const W2WorldState& world);

protected:
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world) override;
};

// The world's script services over its script part: the context's step each
// frame, its delayed initialisations when the world asks and errors for the
// user through its exception log; the rest as the
// services it wraps (the defaults without).
class GSOWorldScriptServices : public W2WorldScriptServices
{
public:
    explicit GSOWorldScriptServices(W2WorldScriptServices* inner) : m_inner(inner) {}
    bool InitScriptClasses() override { return m_inner ? m_inner->InitScriptClasses() : true; }
    void UpdateContext(W2WorldState& world, float step) override;
    void ReportError(W2WorldState& world, const char* message, const char* details) override;
    void RegisterStaticObject(W2WorldState& w, const char* c) override
    {
        if (m_inner)
            m_inner->RegisterStaticObject(w, c);
    }
    void ReleaseScriptObjects(W2WorldState& w) override
    {
        if (m_inner)
            m_inner->ReleaseScriptObjects(w);
    }
    void DropLibraries(W2WorldState& w, bool all) override
    {
        if (m_inner)
            m_inner->DropLibraries(w, all);
    }
    void ShutdownObjectTables(W2WorldState& w) override
    {
        if (m_inner)
            m_inner->ShutdownObjectTables(w);
    }
    void TakeOwnerThread(W2WorldState& w) override
    {
        if (m_inner)
            m_inner->TakeOwnerThread(w);
    }
    // The world's script libraries (GSOWorldLibraries), else the wrapped services'.
    class WorldList* GetScriptObjectList(W2WorldState& w) override;
    void BeginScriptLoading(W2WorldState& w) override
    {
        if (m_inner)
            m_inner->BeginScriptLoading(w);
    }
    void EndScriptLoading(W2WorldState& w) override
    {
        if (m_inner)
            m_inner->EndScriptLoading(w);
    }
    // The delayed initialisations queued in the world's script context, then the wrapped services'.
    void RunDelayedInits(W2WorldState& w) override;
    // A library read from a saved game starts (once), else the wrapped services'.
    void CallScriptInit(W2WorldState& w, class WorldListItem* item) override;
    void PostInterfaceMessage(W2WorldState& w, const char* major, const char* minor) override
    {
        if (m_inner)
            m_inner->PostInterfaceMessage(w, major, minor);
    }

private:
    W2WorldScriptServices* m_inner;
};
