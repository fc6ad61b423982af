#pragma once

#include "spec/MeshObjectSpecMixin.h"
#include "kinds/SpecKinds.h"
#include "overlays/JunctionOverlayManager.h"
#include "overlays/LabelOverlay.h"
#include "scenery/MOSceneryWithTrack.h"
#include "scenery/MOSceneryWithTrackSpecParams.h"

#include <string>
#include <vector>

namespace GSRuntime {
class GSStack;
} // namespace GSRuntime

// How a turntable's deck moves between its stops: by angle (radians) or
// along its animation (keyframe values), in a ring when looping.
struct MOTurntableParams
{
    static constexpr int32_t kAngleStops = 0;
    static constexpr int32_t kKeyframeStops = 1;
    static constexpr int32_t kNoStops = 2;
    int32_t stopMode = kNoStops;
    bool looping = false;
    float wrap = 1.0f;
    float speed = 30.0f;
};

// The spec of turntables ("turntable"):
//
//   angle 0,90,180,270     stops in degrees (speed 0.1 rad/s, a ring of 2 pi)
//   keyframes 0,10,20      stops along the deck animation ("angle" absent)
//   looping 1              the stops form a ring (default 1)
//   frame-rate 30          keyframe units per second
//   keyframes-limit 40     the ring's length in keyframe mode
//
// A looping keyframe ring without a positive "keyframes-limit" cannot wrap:
// it is read as not looping, with a warning. Assets without a "mesh-table"
// below build 3.0 get two meshes from "mode0" (the pit, "default", shown) and
// "mode1" (the deck, "turntable"): "<text>/<text>.im" each.
class MOTurntableAssetSpec final : public MOTurntableSpec, public MeshObjectSpecMixin, public MOSceneryWithTrackSpecParams
{
public:
    MOTurntableAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    void Init() override;
    // The mesh table's specs as well as the base spec's.
    bool LinkSpecs() override
    {
        const bool base = MOTurntableSpec::LinkSpecs();
        const bool own = LinkMeshObjectSpecs();
        return base && own;
    }
    void PrecacheNow() override { PrecacheNowLogged(); }
    // The legacy meshes made the mesh table; without them the map-object
    // legacy table, its "night" mesh too.
    void LoadDefaultMeshes() override;
    // Older assets without attached track derive it from their meshes.
    bool PrecacheKindData(MeshPrecacheSubject& subject) override;
    using MOTurntableSpec::GetKUID;
    void SetDefaultScript() override { SetCoreScript("turntable.gsl", "Turntable"); }
    HolvarBaseSpec& GetBaseSpec() override { return *this; }
    MapKindBase* ConstructObject(MapKindWorld* world) override;

    const MOTurntableParams& GetTurntableParams() const { return m_params; }
    const std::vector<float>& GetStops() const { return m_stops; }

    struct DefaultMesh
    {
        std::string name;
        // Empty when the text is no file of the asset (absolute, a drive, "..").
        std::string file;
        bool autoShow = false;
    };
    // The two legacy meshes; none when the asset has a mesh table or is of
    // build 3.0 or later.
    const std::vector<DefaultMesh>& GetDefaultMeshes() const { return m_defaultMeshes; }

private:
    void ReadStops(const TagContainer& config);
    void ReadDefaultMeshes(const TagContainer& config);

    MOTurntableParams m_params;
    std::vector<float> m_stops;
    std::vector<DefaultMesh> m_defaultMeshes;
};

// A turntable: its deck carries track between stops and joins the pit's
// radial track at rest. The host moves it (the shorter way to a stop; next
// and previous always forward and backward on a ring); clients ask the host
// ("Turntable", "GoTo" with the stop) and follow its replicated stop. Stop
// indices from scripts, peers and records are checked against the stops.
//
// Saved data is the scenery-with-track record: a loaded deck is at position
// 0, stop 0. Replication record (type 1, sources 0x1001 and 0x1003): i32 stop.
//
// In a list it shows two arrows in the world's junction overlays (previous
// to its left, next to its right), and a click near one of the two targets
// beside it sends it to the previous or the next stop.
//
// World thread only; no lock.
class MOTurntable final : public MOSceneryWithTrack, public JunctionOverlayTurntable
{
public:
    static constexpr uint32_t kClassId = 0x74744F62; // "ttOb"
    static constexpr float kMoving = 0.001f;

    MOTurntable(MapKindWorld* world, SpecReference spec);
    ~MOTurntable() override;

    uint32_t GetClassId() const override { return kClassId; }
    std::string GetDefaultName() const override;

    const MOTurntableParams& GetParams() const { return m_params; }
    size_t CountStops() const { return m_stops.size(); }
    float GetPosition() const { return m_position; }
    float GetRemainingTravel() const { return m_remaining; }
    int32_t GetTargetStop() const { return m_target; }
    bool IsMoving() const { return m_remaining > kMoving || m_remaining < -kMoving; }
    bool CanMoveToNextStop() const;
    bool CanMoveToPrevStop() const;

    void MoveToNextStop();
    void MoveToPrevStop();
    void MoveToStop(int32_t stop);
    void StartMoveToStop(int32_t stop);
    // Signed travel to the stop; 0 for a stop it does not have.
    float GetStopDelta(int32_t stop) const;
    void UpdateMotion(float step);
    void JoinAtStop();

    // A peer's message; the host honours ("Turntable", "GoTo").
    void HandleReplicationMessage(const char* major, const char* minor, int32_t stop);
    bool WriteReplicationData(uint32_t source, uint32_t type, CXStream& stream) const;
    bool SetReplicationData(uint32_t source, uint32_t type, CXStream& stream);
    int32_t GetRequestedStop() const { return m_requestedStop; }
    double GetRequestTime() const { return m_requestTime; }
    // On a client: a request that way not answered within 1.5 latencies.
    bool IsForwardRequestPending() const;
    bool IsBackwardRequestPending() const;

    // The click targets lie 10 interface units left (previous) and right
    // (next) of the centre, 3 up; a ray passing within 3 m of one picks it,
    // the nearer to the ray's origin when both (next on a tie); true when
    // one was. Any click brings the driver's camera to the turntable.
    bool OnUserClick(const Zel::Ray& ray) override;
    // In a list it is one of the world's turntables and gives its name label;
    // its arrows show in the junction overlays while it is also in view: in
    // a world that shows meshes, while its leaf is shown.
    void OnAddToList() override;
    void OnRemoveFromList() override;
    void OnEnterView(MeshObject& object) override;
    void OnLeaveView(MeshObject& object) override;
    bool IsInJunctionOverlays() const { return m_overlays != nullptr; }

    // The two arrows at size x and an overlay opacity: previous (0) and next
    // (1), green while moving their way, amber while a request their way is
    // pending, else red; false, with nothing filled, below opacity 0.001.
    bool BuildArrowOverlays(float x, float opacity, JunctionOverlayData records[2]) const;
    // Its name label over the world (its display name, white): drawn only
    // while its render position lies less than about 333 m ahead of the
    // camera (1 / depth q above 0.003); the size factor f is a third from
    // 100 to 200 m, grows nearer (to 1 within about 13 m) and shrinks
    // farther (to a fifth at 333 m, where the label has faded out from
    // 200 m); it stands 5 + 3 f s
    // over the turntable (s the world's interface scale) in text of size
    // f s, its opacity times the overlay's. False when nothing was drawn
    // (too far, behind the camera, off the view or no world).
    bool DrawNameLabel(const LabelOverlay& overlay, LabelCanvas& canvas, const W2Quaternion& camera,
                       float opacity) const;
    using MapKindBase::DrawNameLabel;
    // Its label is its own (above), not the editor's name label.
    bool DrawsOwnLabel() const override { return true; }
    // The overlays' face: the opacity fades out between 200 and 333 m from
    // the camera.
    bool ArrowStep(const Zel::Vector3& camera, float iconScale, JunctionOverlayData* records) override;

    // Script natives of "Turntable".
    static void RegisterNatives();
    void NativeIsMoving(GSRuntime::GSStack* stack);
    void NativeGetStopPosition(GSRuntime::GSStack* stack);
    void NativeMoveToNextStop(GSRuntime::GSStack* stack);
    void NativeMoveToPrevStop(GSRuntime::GSStack* stack);
    void NativeMoveToStop(GSRuntime::GSStack* stack);
    void NativeCanMoveToNextStop(GSRuntime::GSStack* stack);
    void NativeCanMoveToPrevStop(GSRuntime::GSStack* stack);

private:
    class ListNode : public WorldUpdateNode
    {
    public:
        explicit ListNode(MOTurntable* owner) : owner(owner) {}
        bool UpdateNode(float step) override
        {
            owner->UpdateMotion(step);
            return true;
        }
        MOTurntable* owner;
    };
    // Its name label in the world's label overlay, drawn with the camera
    // the overlay projects with and the full overlay opacity.
    class LabelNode : public LabelProvider
    {
    public:
        explicit LabelNode(MOTurntable* owner) : owner(owner) {}
        void DrawLabels(LabelCanvas& canvas, const W2Vec3& cameraPosition) override;
        MOTurntable* owner;
    };

    bool HasAuthority() const;
    bool HasMeshes() const;
    bool IsRequestPending(bool forward) const;
    // The deck mesh of the embedded mesh object shows the position: turned by
    // it about the vertical (angle stops) or at it along its animation
    // (keyframe stops).
    void ShowDeckPosition();
    void OnMeshObjectEmbedded() override
    {
        ShowDeckPosition();
        MOSceneryWithTrack::OnMeshObjectEmbedded();
        // Its new leaf is not in view yet.
        LeaveArrows();
    }
    void OnMeshObjectRemoved() override { JoinArrows(); }
    // The arrows of the junction overlays: joined while in a list and in
    // view (always without a leaf).
    void JoinArrows();
    void LeaveArrows();
    // A point of the object's own frame in render space.
    Zel::Vector3 ToRender(const Zel::Vector3& local) const;
    void LeaveOverlays();
    bool IsStop(int32_t stop) const { return stop >= 0 && size_t(stop) < m_stops.size(); }
    void Request(int32_t stop);
    void Started(int32_t stop, float travel);

    MOTurntableParams m_params;
    std::vector<float> m_stops;
    float m_remaining = 0.0f;
    int32_t m_target = 0;
    float m_position = 0.0f;
    int32_t m_requestedStop = 0;
    double m_requestTime = 0.0;
    ListNode m_listNode{this};
    JunctionOverlayManager* m_overlays = nullptr;
    LabelNode m_labelNode{this};
    bool m_inList = false;
    LabelOverlay* m_labels = nullptr;
    int32_t m_labelKey = 0;
};
