#pragma once

#include "persistence/W2ServiceSlot.h"

#include <cstdint>

class CXStream;
class W2WorldState;

// The environment and the world's sound.
class W2EnvironmentFiles : public W2ServiceSlot<W2EnvironmentFiles>
{
public:
    virtual ~W2EnvironmentFiles() = default;
    virtual void LoadState(W2WorldState&, CXStream&) {}
    virtual void SaveState(W2WorldState&, CXStream&) {}
    // The season from the environment's date and the latitude.
    virtual void UpdateSeason(W2WorldState&, double) {}
    virtual void SuspendStreaming(W2WorldState&) {}
    virtual void ResumeStreaming(W2WorldState&) {}
};
