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

// The world's driver characters: a world list (data version 6) of
// DriverScript items, whose kind byte 11 its drivers' replication ids carry
// (with kind 0 the first driver, id 0, would have the null id and never be
// replicated). New drivers without an asset take the built-in
// defaults in turn; a driver that cannot be placed under its id is dropped.
//
// World thread only; no lock.
class DriverCharacterList : public WorldList
{
public:
    // What joins a world's driver list to the world's replication: told as
    // a list of a world state is made (at the end of its constructor) and as
    // it ends (at the start of its destructor, before its drivers go), on
    // the world's thread.
    class ReplicationServices
    {
    public:
        virtual ~ReplicationServices() = default;
        virtual void OnDriverListMade(DriverCharacterList& list) = 0;
        virtual void OnDriverListEnding(DriverCharacterList& list) = 0;
    };
    // Null uninstalls; the services must stay while installed. Lists made
    // before the install are not told.
    static void InstallReplicationServices(ReplicationServices* services);
    static constexpr uint8_t kReplicationKind = 11;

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

    DriverWorld& GetDriverWorld() const { return m_world; }

private:
    ReplicationServices* m_replication = nullptr;
    DriverWorld& m_world;
    DriverAssets& m_assets;
};
