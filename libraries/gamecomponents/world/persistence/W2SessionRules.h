/*
 * Lets a world reset, load and save its session rules through an optional implementation; the
 * defaults leave the stream untouched and answer a new table for the rule data.
 */
#pragma once

#include "containers/TagContainer.h"
#include "persistence/W2ServiceSlot.h"

#include <cstdint>

class CXStream;
class W2WorldState;
class WorldList;

// Session rules, drivers and their commands, navigation points.
class W2SessionRules : public W2ServiceSlot<W2SessionRules>
{
public:
    virtual ~W2SessionRules() = default;
    virtual void Reset(W2WorldState&) {}
    virtual void Load(W2WorldState&, CXStream&) {}
    virtual void Save(W2WorldState&, CXStream&) {}
    // The rules' saved properties ("rule-data").
    virtual TagContainer GenerateRuleDataTableForSave(W2WorldState&) { return TagContainer::MakeNew(); }
    // The default is null, so callers must test the list before walking it.
    virtual WorldList* GetDriverList(W2WorldState&) { return nullptr; }
    virtual void ClearDriverCommands(W2WorldState&) {}
    virtual void ClearNavPoints(W2WorldState&) {}
};
