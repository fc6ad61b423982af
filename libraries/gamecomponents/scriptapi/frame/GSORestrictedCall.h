#pragma once

#include <cstdint>

// What the script classes need of the world's replication manager to decide
// whether a script on this machine may change shared state: whether a
// multiplayer session runs and as what, and who owns a replicated object.
// Without a session every call is allowed.
//
// Called on the world thread, from the natives.
class GSOReplicationRoles
{
public:
    enum class Role : uint8_t
    {
        None,   // no multiplayer session
        Server, // this machine runs the session
        Client, // this machine joined one
    };

    virtual ~GSOReplicationRoles() = default;
    virtual Role GetRole() const = 0;
    // The replicated object is owned by this machine's player.
    virtual bool IsLocallyOwned(const void* node) const = 0;
    // The replicated object has no owner or a system owner, and this machine
    // is the server.
    virtual bool IsServerControlled(const void* node) const = 0;
};

// The restricted-call check of the script classes: true without a session,
// on the server when allowServer is set, or when a node is given that this
// machine owns or that is server-controlled. A refused call made from a
// running script thread logs "MULTIPLAYER ERROR: Restricted script function
// called on unauthorised multiplayer client" and the script's call stack,
// "Script Callstack : " before the first frame and blanks of the same width
// before the rest, so the script's author sees where the call came from.
bool GSOCheckRestrictedCall(const GSOReplicationRoles* roles, const void* node, bool allowServer);
