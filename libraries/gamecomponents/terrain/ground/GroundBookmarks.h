#pragma once

#include "coordinates/WorldCoordinate.h"

// One camera bookmark of the route editor: a position, three camera values
// as the editor keeps them, and whether it is set.
struct GroundBookmark
{
    WorldCoordinate position;
    float values[3] = {0.0f, 0.0f, 0.0f};
    bool set = false;
};

// The editor camera the bookmark file stores and restores.
class GroundEditorCamera
{
public:
    virtual ~GroundEditorCamera() = default;
    virtual void GetCamera(WorldCoordinate& position, float values[3]) = 0;
    virtual void PlaceCamera(const WorldCoordinate& position, const float values[3]) = 0;
};
