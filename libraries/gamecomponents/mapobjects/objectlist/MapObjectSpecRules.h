#pragma once

#include "containers/TagContainer.h"
#include "objects/MapKindBase.h"
#include "text/ZelPString.h"

#include <cstdint>

// The placement rules and editor behaviour a map-object asset's configuration
// gives its spec, read in one pass into the spec's flag word and the fields
// below, and the test of a spec simple enough for its objects to be stubs.
struct MapObjectPlacement
{
    float markerColour[4] = {0.0f, 0.5f, 0.0f, 1.0f};
    uint8_t snapMode = 0; // 0 none, 1 nearest grid point, 2 grid-cell centre
    float snapGrid = 0.0f;
    float floatHeight = 0.0f;
    float heightMin = 0.0f;
    float heightMax = 0.0f;
    float rollMin = 0.0f;
    float rollMax = 0.0f;
    float rotStep = 0.0f;  // radians
    float rollStep = 0.0f; // radians
    bool collateMeshes = false;
    float colourLow[3] = {0.0f, 0.0f, 1.0f};
    float colourHigh[3] = {0.0f, 0.0f, 1.0f};
    Zel::PString physicsType;
};

// Reads "planner-name-label", "rgb", "snapmode"/"snapgrid", "dighole",
// "backdrop", "floating", "height-range" (0 always inside, kept only when it
// spans more than 0.1; plain scenery without it gets -50..50), "autoname",
// "rotate", "rotate-yz-range" (degrees), "trigger", "planner-only",
// "collate-meshes" with its colour ranges, "rotstep" (default
// rotStepDefault degrees), "rollstep" (default 1 degree), "camera-collidable"
// and "physics-type"; the mesh radius sets the small (below 5 m) and very
// large (above 700 m) bits.
void ReadMapObjectPlacement(const TagContainer& config, MapKindSpecParams& params, MapObjectPlacement& out,
                            float meshRadius, float rotStepDefault = 1.0f);

// What decides whether a spec's objects may be stubs.
struct MapObjectSimplicity
{
    bool ownScript = false;
    bool nameEffects = false;
    bool hasSounds = false;
    bool hasEmitters = false;
    bool hasInterior = false;
};
bool IsSimpleMapObjectSpec(const MapKindSpecParams& params, const MapObjectPlacement& placement,
                           const MapObjectSimplicity& facts);
