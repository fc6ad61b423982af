#pragma once

#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CXStream;
class GroundUndoHistory;
class SpatialManager;
class W2WorldStateCull;

// The client material every section's water is drawn with, built by the
// water asset's spec.
class GroundWaterMaterial
{
public:
    virtual ~GroundWaterMaterial() = default;
    // A parameter of four floats ("waterColor").
    virtual void SetParameter(const char* name, const float values[4]) = 0;
    // Binds the world's water reflection texture under the name ("texture0").
    virtual void SetReflectionTexture(const char* name) = 0;
};

// One vertex of a ground wall mesh: 32 bytes, in the section's frame.
struct GroundWallVertex
{
    float position[3];
    float normal[3];
    float u;
    float v;
};
static_assert(sizeof(GroundWallVertex) == 32, "wall vertices are 32 bytes");

// A section's edge wall (the strip under its border or the deep wall below
// it) for the world's stitched-mesh world: drawn with the texture asset at
// the section's cell, owned by the section.
struct GroundWallMesh
{
    KUID texture;
    int16_t cellX = 0;
    int16_t cellY = 0;
    const void* owner = nullptr;
    std::vector<GroundWallVertex> vertices;
    std::vector<uint16_t> indices;
};

class DisplayPass;

// One ground pass for the stitched-mesh world: 48-byte vertices in the
// format "S0_P3fC01CN3fTg3fT02f" and 16-bit indices, drawn with the material
// the texture's spec makes for (texture, grid, blend, variant), or with the
// section's minimap material for a whole-section pass.
struct GroundPassRequest
{
    std::shared_ptr<const DisplayPass> pass;
    KUID texture;
    uint8_t variant = 0;
    bool blend = false;
    bool grid = false;
    bool wholeSection = false;
    int16_t cellX = 0;
    int16_t cellY = 0;
    const void* area = nullptr;
};

// The world's focus (position and direction), camera and render-origin cell.
struct GroundViewState
{
    WorldCoordinate focus;
    float direction[3] = {0.0f, 0.0f, 0.0f};
    WorldCoordinate camera;
    int16_t originCellX = 0;
    int16_t originCellY = 0;
};

// Where a world's ground is drawn: its stitched-mesh world. The ground
// hands it passes and walls (0: not taken) and withdraws them by handle;
// a completion runs once the passes handed over before it are visible.
class GroundDrawSink
{
public:
    virtual ~GroundDrawSink() = default;
    virtual uint64_t SubmitGroundPass(const GroundPassRequest& request) = 0;
    virtual uint64_t SubmitGroundWall(const GroundWallMesh& mesh) = 0;
    virtual void ReleaseStitchedMesh(uint64_t handle) = 0;
    virtual void QueueGroundCompletion(const void* area, std::function<void()> done) = 0;
};

// What the ground needs of the world and the worker pool: a queue of calls
// that the world thread runs, background work, and the loading switch. Each
// call names an owner (a section or the ground) so it can be withdrawn when
// the owner goes.
class GroundHost
{
public:
    virtual ~GroundHost() = default;
    virtual void PostToWorldThread(const void* owner, std::function<void()> call) = 0;
    virtual void WithdrawPosted(const void* owner) = 0;
    // False when the work could not be queued (the call is then dropped).
    virtual bool RunInBackground(const void* owner, std::function<void()> call) = 0;
    // Drops the owner's queued work; with wait, also waits while some runs.
    virtual void CancelBackground(const void* owner, bool wait) = 0;
    // The developer switch "developer-suspend-loading".
    virtual bool LoadingSuspended() const { return false; }
    // The world's display flag: loaded sections update only while it is set.
    virtual bool DisplayFlag() const { return true; }
    // The blocks of the ground file that other parts of the world own: the
    // environment effects (versions 7 on) and the rulers (versions 8 to 13).
    // Without a world both are empty.
    virtual void ResetEnvironment() {}
    virtual void ReadEnvironmentBlock(CXStream& stream) { (void)stream; }
    virtual void WriteEnvironmentBlock(CXStream& stream) { (void)stream; }
    virtual void ReadRulersBlock(CXStream& stream) { (void)stream; }
    // Whether a water asset is installed, and the session record's water.
    virtual bool WaterAssetExists(const KUID& kuid) const { return !kuid.IsNull() && kuid == KUID(-1, 6342, 127); }
    virtual KUID SessionWaterKUID() const { return KUID(); }
    // The track and objects blocks of a copy buffer (the track list and the
    // objects list write and apply them). The ground writes the track block's
    // length and, after applying it, moves to its end whatever was read.
    // Without a world both blocks are empty.
    virtual void WriteTrackCopyBlock(const WorldBox& box, CXStream& stream, uint8_t option)
    {
        (void)box, (void)stream, (void)option;
    }
    virtual void ApplyTrackCopyBlock(CXStream& stream, uint32_t length, const WorldBox& target, int32_t rotation,
                                     uint8_t option, GroundUndoHistory* undo)
    {
        (void)stream, (void)length, (void)target, (void)rotation, (void)option, (void)undo;
    }
    virtual void WriteObjectsCopyBlock(const WorldBox& box, CXStream& stream, uint8_t option)
    {
        (void)box, (void)stream, (void)option;
    }
    virtual void ApplyObjectsCopyBlock(CXStream& stream, const WorldBox& target, int32_t rotation, uint8_t option,
                                       GroundUndoHistory* undo)
    {
        (void)stream, (void)target, (void)rotation, (void)option, (void)undo;
    }
    // The water material built by an installed water asset's spec; null without a world.
    virtual std::shared_ptr<GroundWaterMaterial> MakeWaterMaterial(const KUID& water)
    {
        (void)water;
        return nullptr;
    }
    virtual GroundViewState ViewState() const { return GroundViewState(); }
    // Whether a ground texture is installed (without a world every non-null
    // one is), and the world environment's asset (null without a world).
    virtual bool GroundTextureExists(const KUID& kuid) const { return !kuid.IsNull(); }
    virtual KUID EnvironmentAssetKUID() const { return KUID(); }
    // Hands a wall to the stitched-mesh world; the handle names it later (0:
    // not taken, as without a world). Release withdraws it.
    virtual uint64_t SubmitGroundWall(const GroundWallMesh& mesh)
    {
        (void)mesh;
        return 0;
    }
    virtual void ReleaseStitchedMesh(uint64_t handle) { (void)handle; }
    // Hands a ground pass to the stitched-mesh world (the request keeps the
    // pass alive); 0: not taken, as without a world. ReleaseStitchedMesh
    // withdraws it.
    virtual uint64_t SubmitGroundPass(const GroundPassRequest& request)
    {
        (void)request;
        return 0;
    }
    // Queues a completion behind the ground passes handed over so far; done
    // runs (on any thread) once they are applied. Without a world at once.
    virtual void QueueGroundCompletion(const void* area, std::function<void()> done)
    {
        (void)area;
        done();
    }
    // The season variant the texture's season selector gives for the world
    // at the render-origin cell; 0 without a world or a selector.
    virtual uint8_t GroundTextureSeason(const KUID& texture, int16_t originCellX, int16_t originCellY)
    {
        (void)texture, (void)originCellX, (void)originCellY;
        return 0;
    }
    // The world command thread's frame number (level switches are throttled per frame).
    virtual uint32_t CommandFrame() const { return 0; }
    // Tasks waiting in the worker pool (no new area build is queued over 10).
    virtual uint32_t WaitingBackgroundTasks() const { return 0; }
    // The map colour (r, g, b, a in 0..1) of a ground texture, from its spec;
    // false when the texture does not resolve to one.
    virtual bool GroundTextureColour(const KUID& kuid, float out[4]);
    // A warning for the user, by its "$key" text; logged without a world.
    virtual void ShowWarning(const char* key);
    // The world's spatial hierarchy, which shows sections and their areas by
    // the camera's reach; used on the world thread only. Without one (null)
    // sections are shown by SetShown and every area of a shown section shows.
    virtual SpatialManager* GetSpatialManager() { return nullptr; }
    // The world's cull registers (its level-of-detail list), used on the
    // world thread only; null without a world.
    virtual W2WorldStateCull* GetCullState() { return nullptr; }
};

// The host of a ground without a world: background work on the process's
// worker (run at once when there is none) and world-thread calls kept until
// RunWorldCalls, which the owner of the world thread calls once a frame.
class GroundWorkerHost : public GroundHost
{
public:
    GroundWorkerHost() = default;
    ~GroundWorkerHost() override;

    void PostToWorldThread(const void* owner, std::function<void()> call) override;
    void WithdrawPosted(const void* owner) override;
    bool RunInBackground(const void* owner, std::function<void()> call) override;
    void CancelBackground(const void* owner, bool wait) override;
    bool LoadingSuspended() const override { return m_suspended; }
    void SetLoadingSuspended(bool suspended) { m_suspended = suspended; }
    SpatialManager* GetSpatialManager() override { return m_spatial; }
    // Set before the ground makes its first section.
    void SetSpatialManager(SpatialManager* spatial) { m_spatial = spatial; }
    W2WorldStateCull* GetCullState() override { return m_cull; }
    void SetCullState(W2WorldStateCull* cull) { m_cull = cull; }
    // The world's stitched meshes (null: the ground draws nothing); set
    // before the ground shows its first section, kept until it has none.
    void SetDrawSink(GroundDrawSink* sink) { m_draw = sink; }
    GroundDrawSink* GetDrawSink() const { return m_draw; }
    uint64_t SubmitGroundPass(const GroundPassRequest& request) override;
    uint64_t SubmitGroundWall(const GroundWallMesh& mesh) override;
    void ReleaseStitchedMesh(uint64_t handle) override;
    void QueueGroundCompletion(const void* area, std::function<void()> done) override;

    // Runs the world-thread calls posted so far; the number run.
    uint32_t RunWorldCalls();
    uint32_t PendingWorldCalls();

private:
    struct Posted
    {
        const void* owner;
        std::function<void()> call;
    };
    std::mutex m_lock;
    std::deque<Posted> m_posted;
    bool m_suspended = false;
    SpatialManager* m_spatial = nullptr;
    W2WorldStateCull* m_cull = nullptr;
    GroundDrawSink* m_draw = nullptr;
};
