#pragma once

#include "kuid/KUID.h"
#include "math/ZelVector3.h"
#include "memory/CXAutoReference.h"
#include "memory/CXNonCopyable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class ClientChunk;
class ClientGeometryNode;
class ClientLOD;
class ClientMaterial;
class ClientMesh;
class ClientScene;
class ClientTexture;
class ClientUniformBuffer;
class W2WorldState;
namespace E2 {
class VertexDecl;
namespace RenderIface {
class BlendOverride;
}
} // namespace E2

// A direction arrow: colour (words 0-3), position in render space (4-6),
// size (7), the direction it points (8-10) and 1.0 (11); all zero draws
// nothing.
struct JunctionOverlayData
{
    float words[12] = {};
};

// A camera-facing icon: position (0-2), width and height (4-5), colour (8-11).
struct JunctionOverlayIcon
{
    float words[12] = {};
};

// A quad in space: centre (0-2), two half axes (4-6, 8-10), colour (12-15).
struct JunctionOverlayQuad
{
    float words[16] = {};
};

// What the overlays ask of the objects that register with them. Their owners
// (junction levers, turntables, couplings, vehicles, trackside objects)
// implement these, register while they are in the world's spatial structure
// and unregister before they die.
class JunctionOverlayLever
{
public:
    virtual ~JunctionOverlayLever() = default;
    virtual Zel::Vector3 GetOverlayPosition() = 0;
    struct Step
    {
        float opacity = 0.0f;  // o
        float iconSize = 0.0f; // y: 0 behind the camera; includes the icon scale
        float iconAlpha = 0.0f; // z: 0.6 to 0.8
    };
    // Fills up to three records (directions 0, 2, 1) whose word 11 is 1.0.
    virtual Step ArrowStep(float pulse, float iconScale, const Zel::Vector3& camera, JunctionOverlayData* records) = 0;
    virtual int32_t GetBranchCount() = 0;
    virtual bool IsLockedForUser() = 0;
    virtual bool IsCameraTargetActive() = 0;
};

class JunctionOverlayTurntable
{
public:
    virtual ~JunctionOverlayTurntable() = default;
    // Fills two records; false for none.
    virtual bool ArrowStep(const Zel::Vector3& camera, float iconScale, JunctionOverlayData* records) = 0;
};

class JunctionOverlayCoupling
{
public:
    virtual ~JunctionOverlayCoupling() = default;
    // Position in words 0-2, size in word 4; 0 no icon, 1 coupled, 2 uncoupled.
    virtual int32_t IconStep(JunctionOverlayIcon& record) = 0;
};

class JunctionOverlayVehicle
{
public:
    virtual ~JunctionOverlayVehicle() = default;
    virtual int32_t GetArrowRecordCount() = 0; // 0 to 255
    virtual void ArrowStep(JunctionOverlayData* records, int32_t count) = 0;
    virtual bool IsDerailed() = 0;
    // The vehicle's local space to render space.
    virtual Zel::Vector3 TransformPoint(const Zel::Vector3& local) = 0;
    virtual Zel::Vector3 TransformDirection(const Zel::Vector3& local) = 0;
    virtual float GetIconSpinPhase() = 0;
};

class JunctionOverlayTrigger
{
public:
    virtual ~JunctionOverlayTrigger() = default;
    virtual float GetTriggerRadius() = 0;
    // The track's height at the object's position moved back by r and ahead
    // by r along its track.
    virtual void GetTrackHeights(float radius, float& behind, float& ahead) = 0;
    virtual Zel::Vector3 TransformPoint(const Zel::Vector3& local) = 0;
    virtual Zel::Vector3 TransformDirection(const Zel::Vector3& local) = 0;
    virtual bool IsTrackMark() = 0;
};

// The icons the 3-D view draws over the world: junction arrows, spots and
// lock icons, turntable arrows, coupler icons, vehicle arrows, derailed
// icons and, in the route editor, trigger areas. One mesh of eight chunks,
// each one instanced camera-facing quad per record of a uniform buffer, so
// the whole overlay is eight draws however many icons there are.
//
// Every frame Update rebuilds the eight record lists from the registered
// objects and uploads them; a chunk's vertex buffer (a count, no data) is
// replaced only when its instance count changes.
//
// World thread only: the registries, the lists and the render objects
// belong to it; the render proxies queue their commands to the server.
class JunctionOverlayManager : private CXNonCopyable
{
public:
    enum Kind
    {
        kSpots,
        kArrows,
        kLocks,
        kTurntableArrows,
        kCoupled,
        kUncoupled,
        kDerailed,
        kTriggers,
        kKinds
    };

    // The textures of the overlay assets; null leaves a material without
    // "texture0". entry is the texture group's entry for the first asset and
    // the asset's texture entry for the others.
    using TextureSource = std::function<CXAutoReference<ClientTexture>(const KUID& asset, int32_t entry)>;
    static void SetTextureSource(TextureSource source);

    // The node goes into the scene (the world's own); without a scene no
    // render object is made and the getters below answer null.
    JunctionOverlayManager(W2WorldState* world, ClientScene* scene);
    ~JunctionOverlayManager();

    // The frame's rebuild and upload; nothing without a scene.
    void Update();

    // What a camera sees the records from: its position and the camera's
    // rotation of (0, 1, 0), both in render space, and whether the route
    // editor is the interface.
    struct CollectView
    {
        Zel::Vector3 camera{};
        Zel::Vector3 up{0.0f, 1.0f, 0.0f};
        bool editor = false;
    };
    // Rebuilds the eight record lists for the view, as Update does before it
    // uploads them, with or without a scene: a picture that draws the
    // overlays itself reads them here. True when any record came.
    bool Collect(const CollectView& view);
    // The last rebuild's records of a kind: GetRecordCount records of
    // RecordWords floats each.
    const float* GetRecords(Kind kind) const { return m_lists[kind].data(); }
    static uint32_t RecordWords(Kind kind);
    // The render origin moved: the node moves with it until the next update.
    void OnRenderOriginMoved(const Zel::Vector3& offset);

    // The registries: objects add and remove themselves.
    std::set<JunctionOverlayLever*>& Levers() { return m_levers; }
    std::set<JunctionOverlayTurntable*>& Turntables() { return m_turntables; }
    std::set<JunctionOverlayCoupling*>& Couplings() { return m_couplings; }
    std::set<JunctionOverlayVehicle*>& Vehicles() { return m_vehicles; }
    std::set<JunctionOverlayTrigger*>& Triggers() { return m_triggers; }

    // The script native's icon scale, kept in 0.5..1.
    void SetHelperIconScale(float scale);
    float GetHelperIconScale() const { return m_iconScale; }
    // The route editor's trackside tool shows trigger areas.
    void SetTracksideDisplay(bool on) { m_tracksideDisplay = on; }
    // Seconds; the pulse and the spin follow it.
    void SetClock(std::function<double()> clock) { m_clock = std::move(clock); }

    // What the last update counted per kind (before the empty kinds' one
    // zero instance).
    uint32_t GetRecordCount(Kind kind) const { return m_counts[kind]; }
    uint64_t GetInstanceCount(Kind kind) const { return m_instances[kind]; }
    bool IsInScene() const { return m_inScene; }
    bool IsMoved() const { return m_moved; }
    ClientGeometryNode* GetNode() const { return m_node.Get(); }
    ClientMesh* GetMesh() const { return m_mesh.Get(); }
    ClientMaterial* GetMaterial(Kind kind) const { return m_materials[kind].Get(); }
    ClientChunk* GetChunk(Kind kind) const { return m_chunks[kind].Get(); }

private:
    struct Bounds
    {
        bool empty = true;
        Zel::Vector3 min, max;
        void Grow(const Zel::Vector3& p);
        void GrowCube(const Zel::Vector3& centre, float half);
    };
    void Upload(Kind kind, uint32_t count);
    float* Append(Kind kind);

    W2WorldState* m_world;
    std::set<JunctionOverlayLever*> m_levers;
    std::set<JunctionOverlayTurntable*> m_turntables;
    std::set<JunctionOverlayCoupling*> m_couplings;
    std::set<JunctionOverlayVehicle*> m_vehicles;
    std::set<JunctionOverlayTrigger*> m_triggers;
    // Per kind, words of records; m_counts the records of this frame.
    std::array<std::vector<float>, kKinds> m_lists;
    std::array<uint32_t, kKinds> m_counts{};
    Bounds m_bounds; // the last rebuild's
    std::array<CXAutoReference<ClientChunk>, kKinds> m_chunks;
    std::array<CXAutoReference<ClientMaterial>, kKinds> m_materials;
    // The material names its uniform buffer by handle only: the buffer of
    // each kind's latest upload is kept here until the next replaces it.
    std::array<CXAutoReference<ClientUniformBuffer>, kKinds> m_uniforms;
    CXAutoReference<ClientLOD> m_lod;
    CXAutoReference<ClientMesh> m_mesh;
    CXAutoReference<ClientGeometryNode> m_node;
    ClientScene* m_scene = nullptr;
    bool m_inScene = false;
    bool m_moved = false;
    std::array<uint64_t, kKinds> m_instances{};
    E2::VertexDecl* m_decl = nullptr;
    float m_iconScale = 1.0f;
    bool m_tracksideDisplay = false;
    std::function<double()> m_clock;
};
