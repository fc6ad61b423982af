#pragma once

#include "kuid/KUID.h"
#include "memory/CXSafePointer.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/SpecReference.h"

#include <memory>
#include <vector>

// A spline drawn beside another one ("attached-splines"): its spec by KUID,
// a sideways offset, and a weak link to the spec last found for it.
struct AttachedSpline
{
    float lateralOffset = 0.0f;
    bool useSameDirection = true;
    bool followsSplineGradient = true;
    KUID splineKUID = KUID::Null();
    KUID linkedKUID = KUID::Null();
    CXSafePointer<MarrowinSpec> linked;

    // The linked spec, looked up again by KUID once its weak link cleared.
    SpecReference GetSpec();
};

// The base of every spec drawn along a spline (track, roads, fences, walls,
// tunnels, procedural rails): the flags and values common to all of them,
// read from the configuration when the spec is made.
class SplineBaseSpec : public HolvarBaseSpec
{
public:
    SplineBaseSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~SplineBaseSpec() override;

    // Finds every attached spline's spec; false at the first that is missing.
    bool LinkSpecs() override;
    virtual float GetTunnelRoofHeight() const { return 0.0f; }
    virtual bool AreMeshesReady() { return true; }
    // Loads the meshes it draws with now, on the caller's thread: a world
    // that paints its own picture loads them before its render server
    // starts, so that their materials' textures are never that server's
    // (it may stop before they go).
    virtual void LoadMeshesNow() {}
    virtual void SetResourceFactor(float) {}
    virtual void AddUse(int32_t) {}

    // False unless both are "istrack"; then whether the asset index lists a
    // shared asset for both (true when it lists none for either).
    bool IsCompatibleTrack(const SplineBaseSpec& other) const;

    bool plannerOnly = false;
    bool visibleOnMinimap = true;
    float colour[4] = {0, 0, 0, 0};
    std::vector<std::unique_ptr<AttachedSpline>> attachedSplines;
    bool isTrack = false;
    bool isRoad = false;
    bool bridge = false;
    bool splineMeshKind = false;
    bool procedural = false;
    bool isTunnel = false;
    bool structure = false;
    bool bridgeExtra = false;
    bool isSilent = false;
    float trackCondition = 0.5f;
    float furtherValue = 18.0f;
    bool isFreeway = false;
    float trafficSpeed = 10.0f;
    int32_t laneCount = 0;
    float carRate = 0.0f;

protected:
    static bool LinkList(std::vector<std::unique_ptr<AttachedSpline>>& list);
};

bool IsSplineBaseSpec(const MarrowinSpec* spec);
// The spline spec of an asset, with one use; empty when there is none.
SpecReference GetSplineSpecByKUID(const KUID& kuid);
// The same for legacy track specs only.
SpecReference GetTrackSpecByKUID(const KUID& kuid);
