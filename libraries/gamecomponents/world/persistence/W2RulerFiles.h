#pragma once

#include "persistence/W2ServiceSlot.h"

#include <cstdint>

class CXStream;
class W2WorldState;

// Rulers of the route editor.
class W2RulerFiles : public W2ServiceSlot<W2RulerFiles>
{
public:
    virtual ~W2RulerFiles() = default;
    virtual void Load(W2WorldState&, CXStream&, uint32_t) {}
    virtual void Save(W2WorldState&, CXStream&, uint32_t) {}
    // The rulers of the mask go (0: all).
    virtual void DeleteRulers(W2WorldState&, uint32_t) {}
};
