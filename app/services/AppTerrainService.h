/*
 * Lets the shell request the ground material table; by default nothing happens.
 */
#pragma once

#include "AppServiceSlot.h"

// The terrain's ground materials.
class AppTerrainService : public AppServiceSlot<AppTerrainService>
{
public:
    virtual ~AppTerrainService() = default;

    virtual void CreateGroundMaterialTable() {}
};
