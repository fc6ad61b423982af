#pragma once

#include "interface/GSOInterfaceWorldHost.h"

#include "context/HolvarScriptContext.h"
#include "state/W2WorldMembers.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldLibraries.h"
#include "world/GSOWorldStateHost.h"

#include <memory>

class W2WorldState;

// A world's script context and its "World" object (the world's
// "WorldObject" part): made on the world thread, where the context's scripts
// run; World's and World1's static calls in the context reach this world
// through its GSOWorldStateHost, and the world's exception log takes the
// context's exceptions while the part lives.
//
// Lock order: none; the world thread only.
class GSOWorldObjectMember : public W2WorldMember
{
public:
    explicit GSOWorldObjectMember(W2WorldState& world);
    // The log lets go of the context, then World, then the context go.
    ~GSOWorldObjectMember() override;

    void Call(W2MemberCall, float, int32_t) override {}

    HolvarScriptContext& Context() { return *m_context; }
    GSOWorldStateHost& Host() { return m_host; }
    GSOWorld& WorldObject() { return *m_object; }
    // The world's "Interface".
    GSOInterface& InterfaceObject() { return *m_interface; }
    // The context's per-frame script step.
    void Update(float step);
    // The world's script-object list: its context's libraries.
    WorldList& ScriptObjects() { return m_libraries.Follow(*m_context); }

private:
    W2WorldState& m_world;
    GSOWorldStateHost m_host;
    std::unique_ptr<HolvarScriptContext> m_context;
    GSOWorldLibraries m_libraries;
    std::unique_ptr<GSOWorld> m_object;
    std::unique_ptr<GSOInterfaceWorldHost> m_interfaceHost;
    std::unique_ptr<GSOInterface> m_interface;
    bool m_logInstalled = false;
};
