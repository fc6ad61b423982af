#pragma once

#include "persistence/W2PreviewServices.h"

// The preview stage's services over the world's own members: which kind an
// asset's spec is, the consist's and bridge's facts, the route's default
// layer, the preview track in the world's track cell, and the ground under
// one texture. What no world member makes yet (trains, placed objects, bare
// renderables, the environment) goes to the services it wraps (null: the
// defaults, which place nothing).
class MapPreviewServices : public W2PreviewServices
{
public:
    explicit MapPreviewServices(W2PreviewServices* inner = nullptr) : m_inner(inner) {}

    // Tested in this order: consist, vehicle ("traincar"), trackside object,
    // map object, track or bridge, ground texture, mesh.
    Kind GetKind(const SpecReference& spec) override;
    int32_t GetConsistVehicleCount(const SpecReference& spec) override;
    bool IsBridge(const SpecReference& spec) override;
    float GetBridgeHeight(const SpecReference& spec) override;
    SpecReference GetSplineSpec(const KUID& kuid) override;

    void EnsureDefaultRouteLayer(W2WorldState& world) override;
    // A plain stretch (a bridge for a bridge spec) on the route's first
    // layer between two new vertices; the spec's track asset when given.
    int32_t BuildTrack(W2WorldState& world, const SpecReference& spec, const WorldCoordinate& a,
                       const WorldCoordinate& b) override;
    void DeleteTrack(W2WorldState& world, int32_t stretch) override;
    // Every vertex of the ground's bounds keeps one layer: the texture at
    // full weight, rotation and scale index 0.
    void SetAllGroundTexture(W2WorldState& world, const KUID& texture) override;

    Train CreateTrain(W2WorldState& world, const SpecReference& spec, int32_t stretch, float distance) override
    {
        return Inner().CreateTrain(world, spec, stretch, distance);
    }
    void DestroyTrain(W2WorldState& world, int32_t train) override { Inner().DestroyTrain(world, train); }
    int32_t CreateTracksideObject(W2WorldState& world, const SpecReference& spec, int32_t stretch,
                                  float distance) override
    {
        return Inner().CreateTracksideObject(world, spec, stretch, distance);
    }
    int32_t CreateMapObject(W2WorldState& world, const SpecReference& spec, const WorldCoordinate& at) override
    {
        return Inner().CreateMapObject(world, spec, at);
    }
    void DeleteObject(W2WorldState& world, int32_t object) override { Inner().DeleteObject(world, object); }
    int32_t CreateMeshRenderable(W2WorldState& world, const SpecReference& spec, const WorldCoordinate& at) override
    {
        return Inner().CreateMeshRenderable(world, spec, at);
    }
    void DeleteRenderable(W2WorldState& world, int32_t renderable) override
    {
        Inner().DeleteRenderable(world, renderable);
    }
    void SuspendGroundBuilding(W2WorldState& world, bool suspend) override
    {
        Inner().SuspendGroundBuilding(world, suspend);
    }
    void ResetEnvironment(W2WorldState& world) override { Inner().ResetEnvironment(world); }

private:
    W2PreviewServices& Inner() { return m_inner ? *m_inner : m_defaults; }

    W2PreviewServices* m_inner;
    W2PreviewServices m_defaults;
};
