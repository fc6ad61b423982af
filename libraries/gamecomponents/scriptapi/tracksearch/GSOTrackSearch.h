#pragma once

#include "graph/TrackSearch.h"
#include "graph/Trackpos.h"
#include "values/GSObject.h"

#include <cstddef>
#include <cstdint>

class MOTrackside;
class TrackStretch;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSGameObject;
class GSStack;
} // namespace GSRuntime

// Which scenery object carries a stretch as its own track: the world
// answers (buildables, crossings, fixed track, turntables).
class GSOTrackSearchOwners
{
public:
    virtual ~GSOTrackSearchOwners() = default;
    // The scenery's script object; null when the stretch belongs to none.
    virtual GSRuntime::GSGameObject* GetStretchOwner(uint32_t stretchId) const = 0;
};

// The native side of the script class "GSTrackSearch" ("GSTrackSearch.gsl"):
// a walk along the track that a script advances object by object. The walk
// is the track's TrackSearch, limited to 25000 m; a signal's observer that is
// current while the search is made hears of every line and object it passes.
//
// The object last found is held by its script node id and looked up in the
// context's router on every use, so a script that keeps a search after the
// object was deleted gets null, never a freed object.
//
// World thread only; no lock.
class GSOTrackSearch : public GSRuntime::GSObject
{
public:
    static constexpr size_t kNativeCount = 9;
    static constexpr float kDistanceLimit = 25000.0f;

    // Starts at the position, the way it faces; start (may be null) is not
    // reported first. owners answers which scenery owns a stretch (may be
    // null: none does); it must outlive the search.
    GSOTrackSearch(GSRuntime::GSContext* context, const Trackpos& position, const MOTrackside* start,
                   const GSOTrackSearchOwners* owners);
    // The same walk, as far as the other has gone; the two then go on apart.
    GSOTrackSearch(GSRuntime::GSContext* context, const GSOTrackSearch& other);
    ~GSOTrackSearch() override;

    static void RegisterNatives();
    static size_t CountRegistered();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // One step: the next object, null when the walk has ended.
    MOTrackside* SearchNextObject();
    // The object the last step found, null when none or when it has gone.
    MOTrackside* GetCurrentObject() const;
    // Metres to the last object found, counted to the start of its stretch
    // (0 on the first stretch); the whole walk when the last step found none.
    float GetDistance() const;
    bool IsCurrentObjectFacingSearch() const;
    void ReverseDirection() { m_search.ReverseDirection(); }
    // Where the walk stands, facing its way.
    Trackpos GetPosition() const { return m_search.GetPosition(); }
    TrackStretch* GetCurrentStretch() const;

    void NativeSearchNextObject(GSRuntime::GSStack* stack);
    void NativeGetObject(GSRuntime::GSStack* stack);
    void NativeGetTrack(GSRuntime::GSStack* stack);
    void NativeGetDistance(GSRuntime::GSStack* stack);
    void NativeGetFacingRelativeToSearchDirection(GSRuntime::GSStack* stack);
    void NativeGetAttachedTrackParentObject(GSRuntime::GSStack* stack);
    void NativeGetAttachedTrackName(GSRuntime::GSStack* stack);
    void NativeCloneSearch(GSRuntime::GSStack* stack);
    void NativeReverseDirection(GSRuntime::GSStack* stack);

private:
    TrackSearch m_search;
    const GSOTrackSearchOwners* m_owners = nullptr;
    uint32_t m_currentNode = 0xFFFFFFFFu; // the router's id of the current object
    bool m_found = false;
    // Where the walk entered the stretch it stands on, and the distance then.
    int32_t m_stretchId = -1;
    float m_entryFromStart = 0.0f;
    float m_entryTravelled = 0.0f;
};
