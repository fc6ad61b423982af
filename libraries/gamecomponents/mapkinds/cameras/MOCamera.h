#pragma once

#include "coordinates/WorldCoordinate.h"
#include "math/ZelQuaternion.h"
#include "objects/MapKindBase.h"

#include <cstdint>
#include <vector>

class CXStream;

// A camera a route author places: its own position and a point it looks
// at, static (its view keeps toward that point, within a cone of 0.5 rad to
// each side) or tracking (its scene camera follows the train). The driver
// interface views the world through the nearest placed camera that sees the
// train; while chosen (active) the camera has a scene camera of the world's
// camera manager (MapKindWorld::CreateSceneCamera).
//
// Record, after the map object's: u32 version 0, i16 look-at cell x, i16
// cell y, 3 x f32 offsets (normalised first), i32 mode.
//
// World thread only; no lock.
class MOCamera : public MapKindBase
{
public:
    static constexpr uint32_t kClassId = 0x636D4F62; // "cmOb"
    static constexpr int kBitPlacedCamera = 28;
    static constexpr float kHalfCone = 0.5f;

    MOCamera(MapKindWorld* world, SpecReference spec, int32_t mode);
    ~MOCamera() override;

    uint32_t GetClassId() const override { return kClassId; }
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    void OnCreated() override;

    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t mode);
    const WorldCoordinate& GetLookAt() const { return m_lookAt; }
    void SetLookAt(const WorldCoordinate& point);
    // The camera and its look-at point move together.
    void SetPosition(const WorldCoordinate& target);
    void OnTransformChanged() override;
    WorldCoordinate UpdatePlacement(bool keepMeshes);
    void UpdateViewBasis();
    const WorldCoordinate::Vector& GetViewRight() const { return m_right; }
    const WorldCoordinate::Vector& GetViewUp() const { return m_up; }
    const WorldCoordinate::Vector& GetViewForward() const { return m_forward; }
    Zel::Quaternion GetViewOrientation() const;
    // The marker mesh shown: the mesh-table index of "static" or "tracking", -1 for none.
    int32_t GetShownMesh() const { return m_shownMesh; }

    // Whether the point is within the maximum distance and, for a static
    // camera, inside its view cone; distance gets the distance to it.
    bool IsVisibleFrom(const WorldCoordinate& point, float& distance, float maximum) const;

    // The driver's view through the nearest placed camera that sees its
    // train: tracking cameras are asked about the current vehicle's
    // position, static ones about each vehicle's; the maximum distance
    // starts at kChoiceReach and falls to each distance found, so the
    // camera that saw the train nearest is chosen (the first of those as
    // near). Null when none sees it. Cameras may be null.
    static constexpr float kChoiceReach = 200.0f;
    static MOCamera* ChooseForTrain(const std::vector<MOCamera*>& cameras, const WorldCoordinate& current,
                                    const std::vector<WorldCoordinate>& vehicles);
    // Makes chosen the active camera: the one active before is let go of
    // (its scene camera deleted) unless it is the one chosen; active
    // becomes chosen (null: no placed camera is active).
    static void SwitchActive(MOCamera*& active, MOCamera* chosen);

    // The driver chose (or let go of) this camera.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    int32_t GetSceneCamera() const { return m_sceneCamera; }
    // The camera manager destroyed a scene camera.
    void OnSceneCameraDestroyed(int32_t camera);

private:
    void ShowMarker();

    WorldCoordinate m_lookAt{0, 0, 0.0f, 0.0f, 0.0f, true};
    WorldCoordinate::Vector m_right{1, 0, 0};
    WorldCoordinate::Vector m_up{0, 1, 0};
    WorldCoordinate::Vector m_forward{0, 0, -1};
    int32_t m_sceneCamera = 0;
    int32_t m_mode = 0;
    int32_t m_shownMesh = -1;
    bool m_active = false;
};
