#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "items/WorldList.h"
#include "kuid/KUID.h"

class DriverScript;
class DriverWorld;

// What the driver list needs of the asset database: whether an asset is a
// driver character (and its name), and the railyard rule's avatar driver.
class DriverAssets
{
public:
    virtual ~DriverAssets() = default;
    // False when the asset is no driver character; its name when it is.
    virtual bool GetDriverSpec(const KUID& kuid, std::string& name) = 0;
    // A new driver's script made an instance (false: the driver is dropped).
    virtual bool MakesScriptInstance(DriverScript& /*driver*/) { return true; }
};

// The world's driver characters: a world list (class 0, flags 6) of
// DriverScript items. New drivers without an asset take the built-in
// defaults in turn; a driver that cannot be placed under its id is dropped.
//
// World thread only; no lock.
class DriverCharacterList : public WorldList
{
public:
    DriverCharacterList(DriverWorld& world, DriverAssets& assets, W2WorldState* owner = nullptr);
    ~DriverCharacterList() override;

    // A driver of the asset (null KUID: the next default) under a new id, or
    // under the given one; null when the asset is no driver, its script made
    // nothing, or the id is taken.
    DriverScript* AddDriver(const KUID& kuid, int32_t id = -1);
    void RemoveDriver(DriverScript* driver);
    DriverScript* GetDriver(uint32_t id) const;

    static KUID DefaultDriver(uint32_t n);

private:
    DriverWorld& m_world;
    DriverAssets& m_assets;
};
