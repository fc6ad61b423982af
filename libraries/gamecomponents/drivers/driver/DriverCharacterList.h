#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "containers/TagContainer.h"
#include "items/WorldList.h"
#include "kuid/KUID.h"

class DriverScript;
class DriverWorld;

// What the driver list needs of the asset database: whether an asset is a
// driver character (and its name), the per-user data of an asset, the
// installed driver characters, and a random pick.
class DriverAssets
{
public:
    virtual ~DriverAssets() = default;
    // False when the asset is no driver character; its name when it is.
    virtual bool GetDriverSpec(const KUID& kuid, std::string& name) = 0;
    // A new driver's script made an instance (false: the driver is dropped).
    virtual bool MakesScriptInstance(DriverScript& /*driver*/) { return true; }
    // The per-user data container of an asset under a name (empty when none),
    // and writing it back.
    virtual TagContainer GetAssetData(const KUID& /*asset*/, const std::string& /*name*/) { return TagContainer(); }
    virtual void SetAssetData(const KUID& /*asset*/, const std::string& /*name*/, const TagContainer& /*data*/) {}
    // The installed assets of the driver-character category ("DR") in the
    // search's order; with highlyRated only those of local rating 4 to 5.
    virtual std::vector<KUID> FindDriverAssets(bool /*highlyRated*/) { return {}; }
    // A number in [0, count).
    virtual int32_t RandomIndex(int32_t count);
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
    // The driver the test track seats in the trains it spawns: the railyard
    // rule's stored "avatar-driver", else one installed driver character
    // (a highly rated one when there is one), stored so that the next call
    // gives the same; the null KUID when none is installed.
    KUID GetAvatarDriverKUID();

    static KUID DefaultDriver(uint32_t n);
    static constexpr KUID kRailyardRule{447264, 1014, 0};

private:
    DriverWorld& m_world;
    DriverAssets& m_assets;
};
