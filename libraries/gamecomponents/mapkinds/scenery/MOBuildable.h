#pragma once

#include "spec/MeshObjectSpecMixin.h"
#include "kinds/SpecKinds.h"
#include "products/ProductQueue.h"
#include "scenery/MOSceneryWithTrack.h"
#include "scenery/MOSceneryWithTrackSpecParams.h"

#include <memory>
#include <string>
#include <vector>

namespace GSRuntime {
class GSStack;
} // namespace GSRuntime

// The buildable part of a spec: the stages a build shows, as mesh-table
// indices (-1 where the mesh is absent): "potential", then "building-0",
// "building-1", ... as far as they run unbroken, then "default". An asset
// without a "potential" mesh is not buildable (no stages). The build takes
// "building-cost" { duration } seconds. Its product queues, buildable or not:
// "queues" { <name> { size 10 product-kuid <kuid> } }.
class MOBuildableSpecParams : public MOSceneryWithTrackSpecParams
{
public:
    struct QueueDef
    {
        std::string name;
        int32_t size = 0;
        KUID product = KUID::Null();
    };

    void ReadBuildTags(const TagContainer& config);
    float GetBuildDuration() const { return m_buildDuration; }
    const std::vector<int32_t>& GetStageMeshes() const { return m_stageMeshes; }
    const std::vector<QueueDef>& GetQueues() const { return m_queues; }
    // The "queues" container the queue definitions were read from.
    const TagContainer& GetQueueRecords() const { return m_queueRecords; }

private:
    float m_buildDuration = 0.0f;
    std::vector<int32_t> m_stageMeshes;
    std::vector<QueueDef> m_queues;
    TagContainer m_queueRecords;
};

// The spec of buildable scenery ("buildable").
class MOBuildableAssetSpec final : public MOBuildableSpec, public MeshObjectSpecMixin, public MOBuildableSpecParams
{
public:
    MOBuildableAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    void Init() override;
    // The map-object legacy table, its "night" mesh too.
    void LoadDefaultMeshes() override { LoadMapObjectDefaultMeshes(*this); }
    // The mesh table's specs as well as the base spec's.
    bool LinkSpecs() override
    {
        const bool base = MOBuildableSpec::LinkSpecs();
        const bool own = LinkMeshObjectSpecs();
        return base && own;
    }
    void PrecacheNow() override { PrecacheNowLogged(); }
    bool PrecacheKindData(MeshPrecacheSubject&) override
    {
        // Both run, whatever the first answers.
        const bool scenery = BuildSceneryCachedData();
        const bool object = PrecacheMapObjectData();
        return scenery && object;
    }
    using MOBuildableSpec::GetKUID;
    void SetDefaultScript() override { SetCoreScript("buildable.gsl", "Buildable"); }
    HolvarBaseSpec& GetBaseSpec() override { return *this; }
    MapKindBase* ConstructObject(MapKindWorld* world) override;
};

// Scenery that is built during a session: state 0 not started (the outline
// shows), 1 building (the construction meshes follow the progress), 2
// complete (the finished mesh). The host advances the build; clients follow
// its replicated state. Posts "Build" "Started", "Cancelled", "Completed"
// to itself. A build of no duration completes on its first update.
//
// Record, after the scenery-with-track record: u32 version 1, f32 progress,
// u32 state, f32 rate, u8 user may start, u8 user may cancel, u8 paused
// (version 0: progress and state only). Replication (sources 0x1001 and
// 0x1003, data type 3): u32 state, u8 start, u8 cancel, u8 paused, f32 progress.
//
// World thread only; no lock.
class MOBuildable : public MOSceneryWithTrack
{
public:
    static constexpr uint32_t kClassId = 0x6D425549; // "mBUI"
    static constexpr uint32_t kRecordVersion = 1;
    static constexpr uint32_t kReplicationType = 3;
    static constexpr float kRelevantRange = 2500.0f;

    MOBuildable(MapKindWorld* world, SpecReference spec);
    ~MOBuildable() override;

    uint32_t GetClassId() const override { return kClassId; }
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    void OnCreated() override;
    bool OnTimeUpdate(float step) override;
    // In a list its product queues join the world's replication (queue i
    // under sub kQueueSubBase + i); they leave it with the list.
    void OnAddToList() override;
    void OnRemoveFromList() override;

    // The product queues the spec names, made by the world, in its order.
    size_t CountQueues() const override { return m_queues.size(); }
    ProductQueue* GetQueue(size_t i) const override { return i < m_queues.size() ? m_queues[i].get() : nullptr; }
    // The index of the spec's queue of that name, -1 for none.
    int32_t FindQueue(const std::string& name) const override;

    int32_t GetBuildState() const { return m_state; }
    float GetBuildProgress() const { return m_progress; }
    float GetBuildRate() const { return m_rate; }
    bool IsUserStartAllowed() const { return m_userMayStart; }
    bool IsUserCancelAllowed() const { return m_userMayCancel; }
    bool IsPaused() const { return m_paused; }
    // The stage shown (an index into the spec's stages), -1 for none.
    int32_t GetShownStage() const { return m_shownStage; }
    // The mesh-table index of the stage shown, -1 for none: the one stage
    // mesh the embedded mesh object shows, the other stages' hidden.
    int32_t GetShownMesh() const;

    // True (nothing done) unless not started; false once started.
    bool StartBuild();
    // True when a running build was cancelled.
    bool CancelBuild();
    void SetBuildState(int32_t state);
    void SetBuildProgress(float progress);
    void SetPaused(bool paused);
    void EnableUserStart(bool allowed);
    void EnableUserCancel(bool allowed);

    // The driver's context menu: build and cancel (as the user may, each
    // with a separator after it), always "view-details", "get-out" with a
    // driver inside; what a chosen item does.
    std::vector<ContextMenuItem> GetContextMenuItems(bool driverInside) const override;
    bool HasContextMenu(bool driverInside) const override { return !GetContextMenuItems(driverInside).empty(); }
    bool OnContextMenuItem(const std::string& id) override;

    bool IsRelevantTo(const WorldCoordinate* receiver) const;
    bool WriteReplicationState(uint32_t source, uint32_t type, CXStream& stream) const;
    bool ReadReplicationState(uint32_t source, uint32_t type, CXStream& stream);

    static void RegisterNatives();
    void NativeGetBuildingState(GSRuntime::GSStack* stack);
    void NativeGetBuildingProgress(GSRuntime::GSStack* stack);
    void NativeSetBuildingState(GSRuntime::GSStack* stack);
    void NativeSetBuildingProgress(GSRuntime::GSStack* stack);
    void NativeSetBuildingPaused(GSRuntime::GSStack* stack);
    void NativeStartBuild(GSRuntime::GSStack* stack);
    void NativeCancelBuild(GSRuntime::GSStack* stack);
    void NativeEnableUserStartBuild(GSRuntime::GSStack* stack);
    void NativeEnableUserCancelBuild(GSRuntime::GSStack* stack);

protected:
    const MOBuildableSpecParams* GetBuildSpec() const { return m_buildSpec; }
    bool HasAuthority() const;

    void OnMeshObjectEmbedded() override
    {
        ShowStageMesh();
        MOSceneryWithTrack::OnMeshObjectEmbedded();
    }

    std::vector<std::unique_ptr<ProductQueue>> m_queues;

private:
    void ShowStage();
    void ChooseStage();
    void ShowStageMesh();
    void MarkDirty();
    void Complete();
    size_t CountStages() const { return m_buildSpec ? m_buildSpec->GetStageMeshes().size() : 0; }

    const MOBuildableSpecParams* m_buildSpec = nullptr;
    int32_t m_state = 2;
    float m_progress = 1.0f;
    float m_rate = 0.0f;
    bool m_userMayStart = true;
    bool m_userMayCancel = true;
    bool m_paused = false;
    int32_t m_shownStage = -1;
};
