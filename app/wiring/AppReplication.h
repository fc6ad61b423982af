#pragma once

#include "state/W2WorldMembers.h"

class GSMultiplayerGameBinding;

// Every world made from now on gets its replication manager (the world's
// Replication part), its saved games carry the manager's node list, and the
// MultiplayerGame natives answer on the manager of the calling world: a
// world's script context is bound to its manager once its World object is
// made, with the World object as the source of gameplay messages that have
// no node of their own, and unbound (ending a running session) as the
// world's thread ends, before the manager goes. A vehicle's script object
// stands for its train's node. A world's vehicles' part (a VehicleWorld)
// has its signals, levers, turntables and buildables and the trains of its
// trains' world as nodes of the world's manager, which makes the copies of
// the server's trains there; they leave the manager as the world ends, or
// with the vehicles' part. A world's driver list whose drivers' world is a
// ReplicatedDriverWorld has its drivers and the world's driver command list
// as nodes in the same way. Wraps the member services
// installed before it; calling again does nothing.
void InstallReplicationServices();

// The binding the natives use; null before the install.
GSMultiplayerGameBinding* GetReplicationBinding();

// The member services behind the install, public so tests can chain them.
// The script context exists once the world's parts are made; the undo
// history is the first own part after the World object and the first to go
// at the end, so its notes bracket the binding.
class AppReplicationMembers : public W2WorldMemberServices
{
public:
    AppReplicationMembers(W2WorldMemberServices* inner, GSMultiplayerGameBinding& binding)
        : m_inner(inner), m_binding(binding)
    {
    }
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState& world) override;
    void OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world) override;

private:
    W2WorldMemberServices* m_inner;
    GSMultiplayerGameBinding& m_binding;
};
