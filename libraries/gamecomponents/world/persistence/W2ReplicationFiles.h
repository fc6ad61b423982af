/*
 * Hooks for carrying replication state through a save; the defaults touch neither the stream nor
 * the dependency set, so a world works without an implementation.
 */
#pragma once

#include "persistence/W2ServiceSlot.h"

#include <cstdint>

class CXStream;
class KUIDSet;
class W2WorldState;

// Replication state (multiplayer) kept in saved games.
class W2ReplicationFiles : public W2ServiceSlot<W2ReplicationFiles>
{
public:
    virtual ~W2ReplicationFiles() = default;
    virtual void SaveState(W2WorldState&, CXStream&) {}
    virtual void LoadState(W2WorldState&, CXStream&) {}
    virtual void CollectDependencies(W2WorldState&, KUIDSet&) {}
};
