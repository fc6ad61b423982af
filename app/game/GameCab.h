#pragma once

#include "DriveRenderer.h"
#include "DriveSession.h"
#include "cab/CabInteriorObject.h"
#include "cab/CabInteriorUse.h"
#include "containers/TagContainer.h"
#include "driver/DriverServices.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TrainControlsBase;

// The cab view of the game window's drive: a locomotive's cab interior
// (its asset's mesh table, its controls, its camera) seen from inside,
// drawn by the drive's frame over the world.
namespace game {

// What the cab reads of the installed assets: an asset's configuration
// (unassigned when it is not installed) and one of its files.
class GameCabAssets
{
public:
    virtual ~GameCabAssets() = default;
    virtual TagContainer Config(const KUID& kuid) = 0;
    // False when the asset or the file cannot be read.
    virtual bool ReadFile(const KUID& kuid, const std::string& name, std::vector<uint8_t>& bytes) = 0;
};

// The asset database's assets (KOBGetAssetConfig and the asset's accessor).
class GameInstalledCabAssets final : public GameCabAssets
{
public:
    TagContainer Config(const KUID& kuid) override;
    bool ReadFile(const KUID& kuid, const std::string& name, std::vector<uint8_t>& bytes) override;
};

// One vehicle's cab interior. The interior asset's mesh table is read once:
// entry 0 is "default" (the cab itself, in the vehicle's frame: the cab
// stands at the vehicle's own point), every other entry hangs at the point
// "att" of its "att-parent" mesh (the cab's own when not named) and may be a
// control ("kind"). While the cab is viewed a CabInteriorObject runs its
// controls; they follow the train's controls by name ("throttle",
// "reverser", "trainbrake"), as a locomotive's default cab script moves them,
// and a control turns its mesh about the mesh's upright through its point.
//
// In the vehicle's frame x is across, y along (its front towards -y) and z
// up, as its own mesh is drawn. The eye is the interior's default camera: its
// position in the cab, then a turn from straight ahead (radians, towards
// +x) and a pitch (radians, up positive).
//
// World thread only; no lock.
class GameCab final : public DrivingCabInterior, private CabInteriorHost
{
public:
    // Where a vehicle stands: its middle and heading (GameCab.cpp).
    struct Place;
    // The nearest distance a cab view draws.
    static constexpr float kNearest = 0.1f;
    // How far on the eye's target stands.
    static constexpr float kLookAhead = 60.0f;

    // The cab of the vehicle's asset: its "interior", or the built-in cab
    // for a locomotive that names none. Null for a wagon that names none,
    // and also when that interior is not installed or has no default mesh,
    // which sets missing.
    static std::unique_ptr<GameCab> Make(GameCabAssets& assets, const KUID& vehicle, bool& missing);
    ~GameCab() override;

    // DrivingCabInterior.
    void UserPressKey(const std::string& event) override;
    // A point of the cab's own mesh.
    bool HasAttachment(const std::string& name) const override;
    // Viewed: the interior's object is made with its controls, which take
    // the train's values at once; no longer viewed: it is dropped.
    void SetViewed(bool viewed) override;

    bool IsViewed() const { return m_object != nullptr; }
    const KUID& GetInteriorKUID() const { return m_interior; }
    // Whether the vehicle's own meshes show from inside ("outside-visible-from-cabin").
    bool IsOutsideVisible() const { return m_params.outsideVisibleFromCabin; }
    // The object while viewed (else null).
    CabInteriorObject* GetObject() const { return m_object.get(); }
    // The controls take the train's values (nothing while not viewed).
    void Follow(const TrainControlsBase& controls);
    // The turn about its upright a control has given an entry's mesh (radians).
    float GetMeshTurn(uint32_t index) const { return index < m_entries.size() ? m_entries[index].turn : 0.0f; }
    // The cab's meshes that show, where they stand with the vehicle where it is.
    std::vector<drive::DriveMeshView> Meshes(const drive::DriveVehicleView& vehicle) const;
    // The pointer's ray (from a point along a direction, metres of cell
    // (0, 0)'s frame) with the vehicle where it is: the nearest control
    // whose mesh's box it meets is hovered. Press, release and drags (in
    // pixels) go to the hovered control; nothing while not viewed.
    void Point(const drive::DriveVehicleView& vehicle, const float (&from)[3], const float (&along)[3]);
    CabinControl* GetHovered() const;
    void Press();
    void Release();
    void Drag(int32_t dx, int32_t dy);
    // A control the user set: its name and settled value (the train takes
    // "throttle", "reverser" and "trainbrake", as the default cab script would).
    using UserChange = std::function<void(const std::string& name, float value)>;
    void SetUserChange(UserChange change) { m_userChange = std::move(change); }
    // A cab command given by key while the cab is viewed (its name, as
    // "steam-regulator-up"), which the cab's script would act on.
    using UserKey = std::function<void(const std::string& event)>;
    void SetUserKey(UserKey key) { m_userKey = std::move(key); }

    // The view from the eye with the vehicle where it is, the look turned
    // and pitched further by the driver (radians): false when the vehicle
    // has no length to face along.
    bool Eye(const drive::DriveVehicleView& vehicle, drive::DriveView& view, float turn = 0.0f,
             float pitch = 0.0f) const;

private:
    struct Entry
    {
        std::string name;
        TagContainer config;
        std::string mesh;
        // Where the mesh hangs in the cab's frame (false: at the cab's point).
        bool attached = false;
        float at[3] = {0, 0, 0};
        // What a control set: a shift and a turn about the upright.
        float shift[3] = {0, 0, 0};
        float turn = 0.0f;
        bool visible = true;
        // The box round the mesh's vertices, in its own frame.
        bool hasBounds = false;
        float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    };
    GameCab(const KUID& interior, const TagContainer& config, std::vector<Entry> entries,
            std::vector<std::string> ownPoints);

    // CabInteriorHost.
    uint32_t GetMeshCount() const override { return uint32_t(m_entries.size()); }
    std::string GetMeshName(uint32_t index) const override;
    TagContainer GetMeshConfig(uint32_t index) const override;
    void SetMeshTransform(uint32_t index, float x, float y, float z, float zTurn) override;
    void SetMeshVisible(uint32_t index, bool visible, float fade) override;
    bool IsMeshVisible(uint32_t index) const override;
    bool IsMeshAttached(uint32_t index) const override;
    // The cab's own stand-in for its script: a user's change goes to the train.
    bool HasScriptInstance() const override { return true; }
    void CallUserSetControl(CabinControl& control, float value) override;
    void CallUserPressKey(const std::string& command) override
    {
        if (m_userKey)
            m_userKey(command);
    }
    bool Hit(const Place& place, uint32_t index, const float (&from)[3], const float (&along)[3], float& best) const;
    bool ParentIsVehicle() const override { return true; }
    bool ParentHasCarControlsAndTrain() const override { return true; }
    bool ParentTrainDrivenFromCab() const override { return true; }

    const KUID m_interior;
    const InteriorSpecParams m_params;
    std::vector<Entry> m_entries;
    const std::vector<std::string> m_ownPoints;
    std::unique_ptr<CabInteriorObject> m_object;
    UserChange m_userChange;
    UserKey m_userKey;
};

} // namespace game
