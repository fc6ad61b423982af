#pragma once

#include "persistence/W2ServiceSlot.h"

#include <cstdint>

class CXStream;
class KUIDSet;
class W2WorldState;

// The driver interface's state in saved games: its script object's DCC and
// unit choices and the driver module's own state.
class W2DriverInterfaceFiles : public W2ServiceSlot<W2DriverInterfaceFiles>
{
public:
    virtual ~W2DriverInterfaceFiles() = default;
    virtual bool IsDCCOn(W2WorldState&) { return false; }
    virtual void SetDCCOn(W2WorldState&, bool) {}
    virtual bool IsMetric(W2WorldState&) { return true; }
    virtual void SetMetric(W2WorldState&, bool) {}
    virtual void SaveDriverState(W2WorldState&, CXStream&) {}
    // The assets its own state names (a train the driver module made of
    // vehicles the session does not name), so a saved game's dependency
    // table lists them with their own dependencies.
    virtual void CollectDependencies(W2WorldState&, KUIDSet&) {}
};
