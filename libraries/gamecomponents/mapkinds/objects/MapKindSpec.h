#pragma once

#include "objects/MapKindBase.h"

class HolvarBaseSpec;
class MapKindWorld;
class TagContainer;

// The map-object side of the specs whose assets place objects: the flag word
// (and dig-hole bytes) that every object copies at construction, the tags of
// every map object that set its bits, and the making of an object in a world
// (the editor's placing tools and scripts call it; world loads go through
// the world-item factories).
class MapKindSpec
{
public:
    static constexpr int kBitPlannerOnly = 10;

    virtual ~MapKindSpec() = default;

    const MapKindSpecParams& GetParams() const { return m_params; }
    MapKindSpecParams& Params() { return m_params; }
    // The spec this part belongs to.
    virtual HolvarBaseSpec& GetBaseSpec() = 0;
    // A new object of the spec in the world, not yet initialised (the world
    // loads it first); null when it cannot be made.
    virtual MapKindBase* ConstructObject(MapKindWorld* world) = 0;
    // A new object, made and initialised (the editor's tools, scripts).
    MapKindBase* CreateObject(MapKindWorld* world);

    // "trigger" (bit 14), "planner-only" (bit 10), "has-profile-data" (bit 25),
    // each read as an integer, non-zero true.
    void ReadMapObjectTags(const TagContainer& config);
    void SetFlagBit(int bit, bool on);
    bool HasFlagBit(int bit) const { return (m_params.flags >> bit) & 1u; }

    // The map-object part of a spec, or null when it is not one of the kinds'.
    static MapKindSpec* Of(const SpecReference& spec);

private:
    MapKindSpecParams m_params;
};
