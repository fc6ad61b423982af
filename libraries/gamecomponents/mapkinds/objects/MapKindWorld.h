#pragma once

#include "coordinates/WorldCoordinate.h"
#include "state/WorldUpdateLists.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

class GSRouter;
class LayerTable;
class MapKindBase;
class MOTrackside;
class TrackCircuitBlockManager;
class TriggerRouter;
class W2WorldState;
class WorldCel;

// A train as the objects beside the track see it: the message node of its
// script object, whether it stands still, and who it is to the navigation
// points.
struct TracksideTrain
{
    int32_t scriptNode = 0;
    bool stopped = false;
    const void* identity = nullptr;
};

// What the map-object kinds ask of the world they stand in, gathered in one
// place until the world's own parts (the map-object list, its layer table,
// navigation points) answer them: the track cell and its circuits, the
// layers, whether the world is being edited, the hold counters of placement
// and re-attachment, the render origin, the time updaters, the shown
// triggers and the trigger update list, and the trigger router of a script
// router. A world has one; tests make their own.
//
// World thread only; no lock.
class MapKindWorld
{
public:
    MapKindWorld(W2WorldState* world, WorldCel* cel, TrackCircuitBlockManager* circuits);
    virtual ~MapKindWorld();
    MapKindWorld(const MapKindWorld&) = delete;
    MapKindWorld& operator=(const MapKindWorld&) = delete;

    // The kinds' part of a world state (made with it), or null.
    static MapKindWorld* Find(const W2WorldState* world);

    W2WorldState* GetWorldState() const { return m_world; }
    WorldCel* GetWorldCel() const { return m_cel; }
    TrackCircuitBlockManager* GetTrackCircuits() const { return m_circuits; }

    // Null: every layer is shown and unlocked.
    const LayerTable* GetLayers() const { return m_layers; }
    void SetLayers(const LayerTable* layers) { m_layers = layers; }
    bool IsEditing() const { return m_editing; }
    void SetEditing(bool editing) { m_editing = editing; }

    // While non-zero, placement keeps the loaded world position (loads raise it).
    int32_t placementHold = 0;
    // While non-zero, re-attachment does not sanitise (the track raises it
    // while it splits a stretch).
    int32_t sanitiseHold = 0;
    WorldCoordinate::CellPair renderOrigin{0, 0};

    // The render-relative position: (cell - origin cell) * 720 + offset, z as it is.
    void ToRender(const WorldCoordinate& position, float out[3]) const;

    // Objects that asked for time updates get OnTimeUpdate each frame until
    // they answer false.
    void RequestTimeUpdates(MapKindBase* object);
    void CancelTimeUpdates(MapKindBase* object);
    bool HasTimeUpdates(const MapKindBase* object) const
    {
        return m_timeUpdates.count(const_cast<MapKindBase*>(object)) != 0;
    }
    void RunTimeUpdates(float step);

    std::set<MOTrackside*>& ShownTriggers() { return m_shownTriggers; }
    // The world's trigger list (its own when there is no world state).
    WorldUpdateList& Triggers();
    void UpdateTriggers(float step);

    // The router that triggers of objects on this script router post through.
    virtual TriggerRouter* GetTriggerRouter(GSRouter* router);
    // A train within a trackside object's trigger radius (the navigation points).
    virtual void OnTrainAtObject(const TracksideTrain& train, MOTrackside& object);

private:
    W2WorldState* m_world;
    WorldCel* m_cel;
    TrackCircuitBlockManager* m_circuits;
    const LayerTable* m_layers = nullptr;
    bool m_editing = false;
    std::set<MapKindBase*> m_timeUpdates;
    std::set<MOTrackside*> m_shownTriggers;
    WorldUpdateList m_ownTriggers;
    std::map<GSRouter*, std::unique_ptr<TriggerRouter>> m_routers;
};
