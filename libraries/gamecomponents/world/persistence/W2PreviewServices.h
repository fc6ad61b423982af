#pragma once

#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"
#include "persistence/W2ServiceSlot.h"
#include "spec/SpecReference.h"

#include <cstdint>

class W2WorldState;

// What an asset preview needs of the world's members: the track, the ground,
// trains, objects, bare renderables and the environment. The world keeps the
// preview's steps and state (W2WorldStateLoadSave::LoadObjectPreview); what
// it places is named by ids (-1: nothing) that only these services read.
// The defaults place nothing.
class W2PreviewServices : public W2ServiceSlot<W2PreviewServices>
{
public:
    // The first kind an asset's spec is of, in the order a preview tests them.
    enum class Kind
    {
        None,
        Consist,
        Vehicle,
        Trackside,
        MapObject,
        Spline,
        GroundTexture,
        Mesh,
    };

    virtual ~W2PreviewServices() = default;

    virtual Kind GetKind(const SpecReference&) { return Kind::None; }
    virtual int32_t GetConsistVehicleCount(const SpecReference&) { return 0; }
    // A bridge spec; its height lifts its deck above the vertices it joins.
    virtual bool IsBridge(const SpecReference&) { return false; }
    virtual float GetBridgeHeight(const SpecReference&) { return 0.0f; }
    virtual SpecReference GetSplineSpec(const KUID&) { return SpecReference(); }

    virtual void EnsureDefaultRouteLayer(W2WorldState&) {}
    // A stretch of the spec (null: the default track) between two new
    // vertices at these points; its id.
    virtual int32_t BuildTrack(W2WorldState&, const SpecReference&, const WorldCoordinate&, const WorldCoordinate&)
    {
        return -1;
    }
    // Deletes the stretch and every vertex left without a link.
    virtual void DeleteTrack(W2WorldState&, int32_t /*stretch*/) {}

    // A train of the consist or of one vehicle, facing forward at that
    // distance along the stretch; its id and its first vehicle's.
    struct Train
    {
        int32_t train = -1;
        int32_t firstVehicle = -1;
    };
    virtual Train CreateTrain(W2WorldState&, const SpecReference&, int32_t /*stretch*/, float /*distance*/)
    {
        return {};
    }
    // The train goes with its vehicles.
    virtual void DestroyTrain(W2WorldState&, int32_t /*train*/) {}
    virtual int32_t CreateTracksideObject(W2WorldState&, const SpecReference&, int32_t /*stretch*/, float /*distance*/)
    {
        return -1;
    }
    virtual int32_t CreateMapObject(W2WorldState&, const SpecReference&, const WorldCoordinate&) { return -1; }
    virtual void DeleteObject(W2WorldState&, int32_t /*object*/) {}
    // A bare renderable of a mesh asset (or of the asset it names as its
    // substitute) at that point.
    virtual int32_t CreateMeshRenderable(W2WorldState&, const SpecReference&, const WorldCoordinate&) { return -1; }
    virtual void DeleteRenderable(W2WorldState&, int32_t /*renderable*/) {}

    // Every existing ground section gets the texture as its only layer.
    virtual void SetAllGroundTexture(W2WorldState&, const KUID&) {}
    // The ground builds no areas while suspended.
    virtual void SuspendGroundBuilding(W2WorldState&, bool /*suspend*/) {}
    // The environment drops its current effect object and resets.
    virtual void ResetEnvironment(W2WorldState&) {}
};

// What a preview has placed, kept by the world's load-save part from its
// first preview on.
struct W2PreviewState
{
    int32_t placedObject = -1;
    int32_t renderable = -1;
    int32_t train = -1;
    int32_t trackStretch = -1;
    SpecReference previewedSpec;
    bool groundTexture = false;
    // Vehicles stand on the alternative preview track when that asset exists.
    bool alternativeTrack = false;
};
