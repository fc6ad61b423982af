#pragma once

#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"
#include "stitched/StitchedMeshDrivenWorld.h"
#include "world/TrackMeshWorld.h"

#include <cstddef>
#include <memory>
#include <set>

class Ground;
class TrackBridgeGroundHoles;
class TrackMeshSpecServices;
class TrackSpecLookup;
class W2WorldState;
class WorldCel;

namespace drive {

// The track meshes of a drive's world: its track cell builds each stretch's
// meshes with the specs' own services (the world's track-mesh part), the
// track parts handing their geometry to a stitched-mesh world of its own
// (the render client's, driven by this: StitchedMeshDrivenWorld), whose
// buffers a frame draws once everything handed over is in them (Update
// settles it, so a frame shows the same whatever the load).
//
// Every track asset of the route loads its meshes when this is made, on the
// world's thread before the drive's picture server starts. An asset first
// used later (a stretch the route editor lays of a track chosen since) loads
// its meshes the same way, on the world's thread before the show passes that
// build its stretches: left to the background loader, it would load while
// the picture server draws and the frame would race it (a loaded machine's
// frame shows the stretch bare). The stretches build their meshes as
// the world's spatial hierarchy shows them (Update after each show pass).
// A stretch builds only over loaded ground, so the ground's sections are
// loaded at once on the world's thread (when this is made and at each
// update): a section left to a background load would leave its stretches
// bare for as long as that takes. A stretch builds only when the cell's
// spec lookup resolves its asset: the lookup the cell had answers first
// (the drive's, which knows its roads), the specs' own marks answer the
// rest; the old lookup is put back when this goes.
//
// A world whose track cell and ground are not parts of its own (the test
// track's, whose module holds the cell its course is laid in, and whose
// picture holds the ground) hands them over: the cell shows through the
// world's spatial hierarchy (unless it has one of its own) and builds with
// track-mesh services this object makes over that ground, unless the cell
// builds with services already (then it builds no meshes here).
//
// World thread only.
class DriveWorldTrack final
{
public:
    explicit DriveWorldTrack(W2WorldState& world);
    DriveWorldTrack(W2WorldState& world, WorldCel& cel, Ground* ground);
    ~DriveWorldTrack();
    DriveWorldTrack(const DriveWorldTrack&) = delete;
    DriveWorldTrack& operator=(const DriveWorldTrack&) = delete;

    // Whether the cell builds its stretches' meshes with the world's services.
    bool Attached() const { return m_attached; }
    // After a show pass from `at` with the render origin's cell: the meshes
    // choose their detail for the camera there, and what they handed over
    // is published to the buffers (waiting until it is, at most the stitched
    // world's settle bound).
    void Update(const WorldCoordinate& at, int16_t originX, int16_t originY);
    // For a world that shows nothing else through its spatial hierarchy (the
    // route editor's): its show passes from `at` (ShowPasses), then Update
    // with the render origin at that point's cell. The world's camera focus
    // and direction are put back after the passes: they are its owner's,
    // and its picking projects through them.
    void ShowFrom(const WorldCoordinate& at);

    // The world's spatial hierarchy shows what is in the camera's reach from
    // a viewer standing at `at` (looking nowhere in particular, so nothing
    // is behind it) and hides the rest. A pass culls and shows the leaves
    // that are ready and the leaves it put out of reach are hidden by the
    // next one; more passes take those the time budget of a pass left,
    // until none waits (a loaded machine gets through fewer a pass, and a
    // frame must show the same whatever the load), at most kMostShowPasses:
    // a leaf that never gets ready does not hold the frame for ever. A leaf
    // inserted since the hierarchy last culled is culled in these passes.
    static constexpr int kMostShowPasses = 200;
    static void ShowPasses(W2WorldState& world, const WorldCoordinate& at);

    // The cell whose stretches build their meshes here (null: none).
    const WorldCel* GetCel() const { return m_attached ? m_cel : nullptr; }

    // The stitched meshes of the drive whose track cell this is (null: the
    // cell's world builds no track meshes of a drive's).
    static const StitchedMeshBuffers* Find(const WorldCel& cel);
    // The track assets of the cell's stretches not loaded by this before
    // load their meshes now (a bridge asset its deck's; the default track's
    // too when one of them does not resolve: its stretch builds with it);
    // how many of them are ready.
    size_t LoadTrackMeshes();

private:
    class Specs;
    // Every section of the world's ground loads now if it is not loaded.
    void LoadGround();
    // What the cell's stretches build with: the handed-over cell's own
    // services, else the world's track-mesh part's (null without one).
    TrackMeshSpecServices* Services() const;

    W2WorldState& m_state;
    WorldCel* m_cel = nullptr;
    Ground* m_ground = nullptr;
    std::unique_ptr<Specs> m_specs;
    // The services of a handed-over cell, and the holes they cut in its ground.
    std::unique_ptr<TrackBridgeGroundHoles> m_holes;
    std::unique_ptr<TrackMeshSpecServices> m_services;
    // The handed-over cell shows through the world's spatial hierarchy.
    bool m_ownSpatial = false;
    StitchedMeshDrivenWorld m_stitched;
    TrackMeshWorld m_world;
    bool m_attached = false;
    // The track assets whose meshes LoadTrackMeshes loaded.
    std::set<KUID> m_loadedAssets;
};

} // namespace drive
