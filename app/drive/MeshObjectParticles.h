#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class PFXManager;
class W2RenderWorld;

namespace drive {

struct DriveParticleView;

// A particle manager for a world of mesh objects that no render world draws
// (the drive's, the route editor's): no physics, no render scene, and no
// thread of its own (one would wait for the program's renderer). Its owner
// runs its posted commands and its passes on the world's thread (Run), and
// the frame paints the live particles it collects (CollectEmitter), each a
// disc in its colour, so no texture is loaded: a material naming none stands
// for each emitter's, and its emitters stay on.
//
// Its emitters read their points' snapshots, kept under SnapshotKey, of the
// frame it last flipped (the one before the last). The mesh-object world
// hands the key to its objects as their render world.
//
// World thread only; it outlives the emitters of its world's objects, which
// post their end to it.
class MeshObjectParticles final
{
public:
    MeshObjectParticles();
    ~MeshObjectParticles();
    MeshObjectParticles(const MeshObjectParticles&) = delete;
    MeshObjectParticles& operator=(const MeshObjectParticles&) = delete;

    PFXManager& Manager();
    // The points' snapshots' key in their registry (never read through).
    W2RenderWorld* SnapshotKey();

    // The points' snapshots flipped, the posted commands run, and the
    // emitters and particles moved on by the clock's time since the last run
    // (`now`, seconds; the first run moves nothing), at most kCatchUp
    // seconds of it, in passes of at most kStep, so what a picture shows
    // does not hang on a thread's timing.
    void Run(double now);
    // Both snapshots taken again, as when the points moved to a new render
    // space: no emitter then emits from where its point stood.
    void Recapture();
    // The live particles of the emitter under `key` (none when it has gone)
    // appended to `out`, each moved by (dx, dy) from its chunk's place, in
    // its colour clamped to 0..1, given `vehicle` as its place in a train.
    void CollectEmitter(uint64_t key, int32_t vehicle, float dx, float dy, std::vector<DriveParticleView>& out);
    // Whether an emitter it holds has live particles (a picture of them moves).
    bool HasLiveParticles();

    static constexpr float kStep = 0.05f;
    static constexpr float kCatchUp = 3.0f;

private:
    struct Inside;
    std::unique_ptr<Inside> m_inside;
};

} // namespace drive
