#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "persistence/W2ServiceSlot.h"
#include "text/CXString.h"

class HolvarAssetAccessor;
class KUIDSet;
class W2WorldState;

// What the world's files need of its ground (the terrain installs it): the
// ground file of a route and the world's geographic origin, which the route's
// configuration carries. Without it a world has no ground: nothing is read
// or written and the origin stays zero.
class W2GroundFiles : public W2ServiceSlot<W2GroundFiles>
{
public:
    virtual ~W2GroundFiles() = default;

    // Opens "mapfile.gnd" for sections to load from on demand.
    virtual void OpenForLoad(W2WorldState&, HolvarAssetAccessor&, const CXString&) {}
    // Writes the ground to the file; false when it could not be written.
    virtual bool SaveToAsset(W2WorldState&, HolvarAssetAccessor&, const CXString&) { return true; }
    virtual CXAutoReference<HolvarAssetAccessor> GetFileAccessor(W2WorldState&) { return {}; }
    virtual void CloseFile(W2WorldState&) {}
    // Sections load from the accessor's ground file again (null: none).
    virtual void ResumeGroundFile(W2WorldState&, HolvarAssetAccessor*) {}
    // Every section reloads from the file on demand.
    virtual void UnloadAllSections(W2WorldState&) {}
    virtual void Clear(W2WorldState&) {}
    virtual void RefreshRegion(W2WorldState&) {}
    virtual KUID GetWaterKUID(W2WorldState&) { return KUID::Null(); }
    virtual void CollectDependencies(W2WorldState&, KUIDSet&) {}

    // The world origin ("world-origin": "latitude" and "longitude" as
    // degrees, minutes and sign, "altitude").
    virtual void LoadWorldOrigin(W2WorldState&, const TagContainer&) {}
    virtual TagContainer SaveWorldOrigin(W2WorldState&) { return TagContainer::MakeNew(); }
    virtual void ResetWorldOrigin(W2WorldState&) {}
    // Latitude, longitude and altitude all exactly 0.
    virtual bool IsWorldOriginZero(W2WorldState&) { return true; }
    // The region's default origin (the region asset's configuration).
    virtual void SetWorldOriginFromRegion(W2WorldState&, const TagContainer&) {}
    virtual double GetWorldOriginLatitude(W2WorldState&) { return 0.0; }
};
