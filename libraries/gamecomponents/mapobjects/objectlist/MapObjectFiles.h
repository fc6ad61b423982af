#pragma once

#include "persistence/W2ObjectFiles.h"

// The world's files as the object list answers them: "<base>.obs" (read from
// "<base>.obj" when missing) through the world's `Objects`, its list, and the
// flags, names and layers of its objects. A world without an object list
// loads nothing and saves nothing (and reports the save whole). Install it
// where the world's services are installed.
class MapObjectFiles : public W2ObjectFiles
{
public:
    void LoadFile(W2WorldState& world, HolvarAssetAccessor& accessor, const char* base, uint32_t mask) override;
    bool SaveFile(W2WorldState& world, HolvarAssetAccessor& accessor, const char* base, uint32_t mask) override;
    WorldList* GetObjectList(W2WorldState& world) override;
    uint32_t GetStateFlags(WorldListItem* item) override;
    CXString GetName(WorldListItem* item) override;
    CXString GetScriptName(WorldListItem* item) override;
    // Placed objects keep no layer apart from their own: both answer the layer.
    uint8_t GetLayer(WorldListItem* item) override;
    uint8_t GetOwnLayer(WorldListItem* item) override;
    void SetLayer(WorldListItem* item, uint8_t layer) override;
    int32_t GetOriginObjectId(W2WorldState& world) override;
};
