#pragma once

#include "persistence/W2ServiceSlot.h"
#include "text/CXString.h"

#include <cstdint>

class HolvarAssetAccessor;
class KUIDSet;
class W2WorldState;
class WorldList;
class WorldListItem;

// What the world's files need of its map objects (the map objects install
// it): their files ("<base>.obs", read from "<base>.obj" when that is
// missing), the object list and a few things of each object. Without it a
// world has no map objects.
class W2ObjectFiles : public W2ServiceSlot<W2ObjectFiles>
{
public:
    // Object state flags the savers read.
    static constexpr uint32_t kFlagNamed = 0x80000000u;
    static constexpr uint32_t kFlagSessionNamed = 0x02000000u;

    virtual ~W2ObjectFiles() = default;

    // base is "mapfile" (mask 8) or "profile" (mask 16).
    virtual void LoadFile(W2WorldState&, HolvarAssetAccessor&, const char*, uint32_t) {}
    // False when the file could not be written whole.
    virtual bool SaveFile(W2WorldState&, HolvarAssetAccessor&, const char*, uint32_t) { return true; }
    virtual WorldList* GetObjectList(W2WorldState&) { return nullptr; }
    virtual uint32_t GetStateFlags(WorldListItem*) { return 0; }
    // The name shown for the object, and the name scripts know it by (the
    // one its record keeps; empty for an object that keeps none).
    virtual CXString GetName(WorldListItem*) { return CXString(); }
    virtual CXString GetScriptName(WorldListItem*) { return CXString(); }
    // The layer the object is on now, and the one its own route data gives.
    virtual uint8_t GetLayer(WorldListItem*) { return 0; }
    virtual uint8_t GetOwnLayer(WorldListItem*) { return 0; }
    // A layer that is neither a route nor a session layer gives the object its own.
    virtual void SetLayer(WorldListItem*, uint8_t) {}
    // The id of the object that marks the world origin, -1 when none.
    virtual int32_t GetOriginObjectId(W2WorldState&) { return -1; }
};
