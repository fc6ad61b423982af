#pragma once

#include "graph/JunctionBase.h"
#include "graph/JunctionMutexPermits.h"
#include "overlays/JunctionOverlayManager.h"
#include "trackside/MOTrackside.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CXStream;
class MOJunctionAssetSpec;

// The junction lever: a trackside object beside a switch that owns the
// junction logic of the nearer end vertex of its stretch (the start vertex
// up to half the stretch's length, the end vertex beyond). A vertex that
// another lever or scenery junction controls leaves it without one: it then
// shows no direction and is no trigger. With a vertex it is a trigger whose
// detector posts "Junction" messages, the vertex's searches report it, and
// it follows the vertex's direction: the one seen from its own stretch, or
// from the trunk when its stretch is a branch (left and right swapped when
// the branch runs against the trunk). Its mesh choice follows that
// direction: left shows mesh 0, right the last mesh, anything else mesh 1.
//
// Saved data is the trackside record; the junction's direction goes in the
// world's junction-direction stream (LoadJunctionDirectionData):
//
//   i32 code 100: u8 direction
//   i32 code 101: u8 pending direction, u8 direction
//   i32 code 102: the junction's state record (8 bytes, JunctionStateRecord)
//
// In a list the lever shows its arrows, spot and lock in the world's
// junction overlays, and a click on it throws the junction.
//
// Its script object is its own game object: the "JunctionBase" natives
// reach its junction through it (bound for the lever's life), so a script
// holding the lever ("Junction", which derives from "Trackside" and
// "JunctionBase") throws, sets and asks its junction, and a user's click
// runs the script's "UserRequestToggle()".
//
// Permits on the junction (a script's "RequestPermit") are made on a game
// mutex of the lever's own, in the world cel's mutex list with its permit
// host, keyed (list key, id, 1) once the lever is in a list (sub 0 is the
// lever's own replication node, and a mutex's node is named by its key);
// the mutex and its permits go when the lever leaves its list (a junction
// they held is then free again, as when the last permit ends). While a
// permit is granted the junction keeps its direction of that moment and
// returns to it when the last one goes (CaptureDirection /
// ApplyCapturedDirection); both tell the signals watching the lever.
//
// World thread only; no lock.
class MOJunction : public MOTrackside, public JunctionBase, public JunctionOverlayLever
{
public:
    static constexpr uint32_t kClassId = 0x6A6E4F62; // "jnOb"
    static constexpr uint32_t kCategoryJunction = 0x20;
    static constexpr float kPickRadius = 4.0f;

    MOJunction(MapKindWorld* world, SpecReference spec);
    ~MOJunction() override;

    uint32_t GetClassId() const override { return kClassId; }
    uint32_t GetCategoryMask() const override { return MOTrackside::GetCategoryMask() | kCategoryJunction; }
    std::string GetDefaultName() const override;
    const char* GetTriggerMessageName() const override { return "Junction"; }
    void UpdateTrackAttachment() override;
    void CreateTrigger() override;
    void OnCreated() override;
    bool RemapIds(const LayerOperation& operation) override;
    // Classes derived from "Junction".
    static bool AcceptScriptClass(const GSRuntime::GSClass* cls);
    bool AcceptsKindScriptClass(const GSRuntime::GSClass* cls) const override { return AcceptScriptClass(cls); }

    // Finds (or keeps) its vertex; the vertex id, -1 without one.
    int32_t FindVertex();
    void RefreshLeverState();
    void RefreshMeshChoice();

    int32_t GetWayCount() const { return m_wayCount; }
    bool IsLeverReversed() const { return m_leverReversed; }
    int32_t GetLeverDirection() const { return m_leverDirection; }
    // The mesh shown: 0, 1 or the last of the spec's meshes (the one the
    // embedded mesh object shows, the others hidden).
    int32_t GetShownMesh() const { return m_shownMesh; }
    int32_t GetRequestedDirection() const { return m_requestedDirection; }
    double GetRequestTime() const { return m_requestTime; }

    // A direction asked through this lever (recorded for the overlay), then
    // set or sent to the server by the junction.
    bool RequestDirection(int32_t direction);
    // A user's click: toggles when there is more than one way.
    bool OnUserActivate();
    bool OnUserClick(const Zel::Ray& ray) override;
    // The lever joins the world's junction overlays while in a list.
    void OnAddToList() override;
    void OnRemoveFromList() override;
    // The tooltip key of why the junction cannot be thrown, or empty.
    std::string GetHintKey() const;
    // A ray from origin along the unit direction passing within 4 m of the
    // lever nearer than best: best becomes that distance, true.
    bool IntersectRay(const float origin[3], const float direction[3], float& best) const;

    // The overlay's arrows for a pulse in [0, 1] and a size.
    struct Arrow
    {
        int32_t direction = 0;
        float colour[3] = {0, 0, 0};
        float alpha = 0.0f;
        float size = 0.0f;
    };
    // visibility and scale come from the camera (the caller's projection).
    std::vector<Arrow> GetOverlayArrows(float pulse, float size, float scale, float visibility,
                                        bool cameraTargetActive, double now, double latency) const;

    // How an overlay icon at a distance from the camera is seen: its
    // visibility (0 beyond about 333 m, fading under 100 m) and its scale
    // (0.6 to 0.8).
    struct OverlayView
    {
        float visibility = 0.0f;
        float scale = 0.6f;
    };
    static OverlayView ViewAtDistance(float distance);

    // The overlays' face: the lever's render position, its arrows from the
    // camera's position (directions 0, 2, 1 as GetOverlayArrows gives them,
    // 1.4 m above the lever, turned by its orientation), its junction's ways
    // and lock.
    Zel::Vector3 GetOverlayPosition() override;
    Step ArrowStep(float pulse, float iconScale, const Zel::Vector3& camera, JunctionOverlayData* records) override;
    int32_t GetBranchCount() override { return m_wayCount; }
    bool IsLockedForUser() override { return JunctionBase::IsLockedForUser(); }

    // The junction's own step, then the lever's track-graph observers learn
    // that it changed.
    void CaptureDirection() override;
    void ApplyCapturedDirection() override;
    // (list key, id, kPermitSub); null while the lever is in no list.
    static constexpr uint8_t kPermitSub = 1;
    MapKindReplicationId GetPermitKey() const;
    // The junction's game mutex; null until a permit was asked for.
    GameMutex* GetPermitMutex() const { return m_services.permits ? m_services.permits->GetGameMutex() : nullptr; }
    // Makes the permit mutex when the lever has a key and its cel a permit
    // host (joining a list does); false when it has none.
    bool EnsurePermitMutex();
    // A camera follows the lever's own camera target.
    bool IsCameraTargetActive() override;

    // The junction-direction stream.
    void LoadJunctionDirectionData(CXStream& stream) override;
    void SaveJunctionDirectionData(CXStream& stream) override;

    // Replication through the junction; an accepted record refreshes the lever.
    bool SetLeverReplicationData(uint32_t source, uint32_t channel, CXStream& stream);
    MapKindReplicationId GetReplicationId() const;

private:
    // What the junction asks of the world, through the lever.
    class Services : public JunctionServices
    {
    public:
        explicit Services(MOJunction* lever) : lever(lever) {}
        bool HasAuthority() const override;
        bool IsJoinedClient(uint32_t peer) const override;
        void PostMessage(const char* major, const char* minor) override;
        void SendToServer(const char* major, const char* minor, int32_t dir) override;
        void MarkDirty() override;
        double Now() const override;
        bool RunUserToggleScript() override;
        uint32_t CreatePermit(uint32_t requesterNode, int32_t mask) override;
        void ReleasePermit(uint32_t permit, bool force) override;
        bool CreateOwnPermit(int32_t mask) override;
        void ReleaseOwnPermit() override;
        GamePermit* MakePermit(uint32_t requesterNode, int32_t mask) override;
        // The junction's permits with their mutex made; null without a
        // permit host or while the lever is in no list.
        JunctionMutexPermits* Permits();
        MOJunction* lever;
        std::unique_ptr<JunctionMutexPermits> permits;
    };

    int32_t DirectionSeenFrom(int32_t stretch);
    void OnToggled();
    int32_t CountMeshes() const;
    void OnMeshObjectEmbedded() override { ShowChosenMesh(); }
    void ShowChosenMesh();

    void LeaveOverlays();
    // The mutex's key named the list entry: it goes with its permits, and a
    // junction they held is free again.
    void DropPermits();

    Services m_services{this};
    JunctionOverlayManager* m_overlays = nullptr;
    MOJunctionAssetSpec* m_spec = nullptr;
    int32_t m_vertexId = -1;
    int32_t m_wayCount = 0;
    bool m_leverReversed = false;
    int32_t m_leverDirection = kDirectionNone;
    int32_t m_requestedDirection = kDirectionNone;
    double m_requestTime = 0.0;
    int32_t m_shownMesh = 1;
};
