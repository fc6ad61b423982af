#pragma once

#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"

#include <cstdint>

class CXStream;
class CXString;
class W2WorldState;
class WorldListItem;

// The record layouts the map-object kinds had before the generic record
// (item data versions below 6).
enum class WorldLegacyLayout : uint8_t
{
    None,
    Trackside, // trackpos, facing byte, asset, (name)
    TrackMark, // trackpos, ignored word, (name)
    Trigger,   // ignored word, trackpos, radius, name
    Camera,    // position, target, (mode)
    Placed,    // asset, position, heading, (name)
};

// The spec kinds a factory looks its asset up as.
enum class WorldSpecKind : uint8_t
{
    None,
    MapObject,
    Trackside,
    Driver,
    Library,
    Buildable,
    Crossing,
    FixedTrack,
    Industry,
    Junction,
    Signal,
    Turntable,
};

// One row of the factory table: what a class id read from a world file makes.
struct WorldItemKind
{
    uint32_t classId;      // as stored in the file
    const char* kindName;  // "" for track, rulers, trains and cameras
    uint32_t createsClass; // class id the made object reports (and saves with)
    WorldSpecKind spec;
    WorldLegacyLayout legacy;
    uint32_t clearFlags; // state flags cleared on map objects (0: none)
    bool clearAfterLoad; // the stub kind clears them after its load
    bool isMapObject;    // map objects get their flags cleared and OnLoaded
    bool stubOnFailure;  // the generic map object becomes a stub without a usable spec
};

// The kinds in the order their factories register.
const WorldItemKind* WorldItemKindTable(uint32_t& count);
const WorldItemKind* FindWorldItemKind(uint32_t classId);

// A place on the track as legacy records store it: null flag, stretch id,
// distance, forward word (16 bytes).
struct WorldTrackposRecord
{
    int32_t stretchId = 0;
    float distance = 0.0f;
    bool forward = true;

    // A non-zero null flag gives stretch 0, distance 0, forward and reads no more.
    static WorldTrackposRecord Read(CXStream& stream);
};

// What the factories need of the subsystems that own the item classes (map
// objects and their kinds, spec look-up, track, trains, drivers, session
// rules). Installed by the composition root; until then no factory makes
// anything and list streams report each record as not creatable.
class WorldItemKindServices
{
public:
    virtual ~WorldItemKindServices() = default;

    // Builds the object of the kind for the asset, its spec looked up as the
    // kind's spec kind (an empty spec when the asset is missing or of another
    // kind). Camera mode only for cameras. Null when nothing can be made.
    virtual WorldListItem* Construct(const WorldItemKind& kind, W2WorldState* world, const KUID& kuid,
                                     uint32_t cameraMode) = 0;
    // Whether the object's spec handle holds a spec.
    virtual bool HasSpec(WorldListItem* item) = 0;
    virtual bool ShouldBecomeStub(WorldListItem* item) = 0;
    // A stub for the KUID that takes over the failed object's placement and layer.
    virtual WorldListItem* MakeStubFrom(W2WorldState* world, const KUID& kuid, WorldListItem* failed) = 0;
    virtual void ClearFlags(WorldListItem* item, uint32_t mask) = 0;
    virtual void OnLoaded(WorldListItem* item) = 0;

    virtual void SetPosition(WorldListItem* item, const WorldCoordinate& position) = 0;
    virtual void SetRotation(WorldListItem* item, float heading, bool fine) = 0;
    virtual void SetPositionAndRotation(WorldListItem* item, const WorldCoordinate& position, float heading) = 0;
    virtual void SetName(WorldListItem* item, const CXString& name) = 0;
    virtual void SetTrackpos(WorldListItem* item, const WorldTrackposRecord& trackpos) = 0;
    virtual void SetTarget(WorldListItem* item, const WorldCoordinate& target) = 0;
    virtual void SetTriggerRadius(WorldListItem* item, float radius, int32_t mode) = 0;
    // The length of a stretch of the world's track (computed when not cached);
    // false when the world has no such stretch.
    virtual bool StretchLength(W2WorldState* world, int32_t stretchId, float& length) = 0;

    // Null uninstalls. The services must outlive their installation.
    static void Install(WorldItemKindServices* services);
    static WorldItemKindServices* Get();
};

// A library record ("gslb") is the saved state of one of the world's script
// libraries: the world's scripts install the maker, which gives the item of
// the record's library in the world's script context (made and started there
// when it has none yet), or null. Without a maker no record is made. Null
// uninstalls; the maker must outlive its installation.
using WorldLibraryItemMaker = WorldListItem* (*)(W2WorldState* world, const KUID& kuid);
void InstallWorldLibraryItemMaker(WorldLibraryItemMaker maker);

// Fixed assets of the legacy records that name none.
inline constexpr KUID kLegacyCameraKUID{-1, 6130, 127};
inline constexpr KUID kLegacyTrackMarkKUID{-1, 6131, 127};
inline constexpr KUID kLegacyTriggerKUID{-1, 6132, 127};

// Makes sure the factories of the table are registered (their unit is linked).
void WorldLinkItemFactories();
