#pragma once

#include "PFXObjectEffects.h"
#include "SoundScriptObject.h"
#include "objects/MapKindBase.h"
#include "products/ProductQueue.h"
#include "system/WorldItemFactory.h"
#include "containers/TagContainer.h"
#include "init/DelayedInitClient.h"

#include <memory>
#include <string>
#include <vector>

class CXStream;
class Ground;
class HolvarScriptContext;
class MapObjectAssetSpec;
class W2WorldState;
namespace GSRuntime {
class GSMessage;
}

// The full placed object of plain scenery whose spec is not simple: the
// base's placement and layers, the spec's params (bit 31 marks a full object),
// the name the script knows it by and the script's property soup. Its record:
//
//   u32 version (4 when written), u32 0, u8 has properties,
//   the soup in binary form (only with that byte 1), the base record, the name.
//
// Versions 0 (no word, byte or soup), 1 (no word), 2 and 4 (all) and 3 (the
// word only) read; any other version reads nothing further and leaves the
// object as it was made. A soup read here is kept and written back while no
// script has taken it, so a route loaded and saved loses none of it.
//
// In a world that shows meshes it embeds a mesh object of its spec, as a
// stub does (MapObjectMeshes), which follows its placement and heading.
//
// Its script starts once it is in a list of a world with a script context:
// an object that needs no start-up (NeedsScriptStart) has its three stages
// marked done there; the others are queued in the context, whose delayed
// initialisation (each script step, and the world's RunDelayedInits) makes
// the script instance of the spec's class in stage 2 (a class deriving from
// "MapObject" and not from "Trackside") and in stage 3 joins the router
// under the script name, runs the script's Init with the asset, hands it the
// property soup the object carries and handles what Init posted. A script
// that cannot start (no class although the asset names one, a refused
// class, a failed Init) logs one line and gets no further calls; the object
// stays placed. While the script runs, the soup saved is the script's.
//
// World thread only; no lock.
class MapObject : public MapKindBase, public DelayedInitClient
{
public:
    static constexpr uint32_t kClassId = WorldItemFactory::ClassIdOf("mOBJ");
    static constexpr uint32_t kRecordVersion = 4;
    static constexpr int kBitFullObject = 31;
    static constexpr int kBitFloating = 4;
    // The spec's "dighole": placed, the object digs its hole in the ground
    // under it (Ground::UpdateDigHole, the spec's two sizes), moves it with
    // every move and takes it away when it is deleted.
    static constexpr int kBitDigHole = 7;

    // A null spec is allowed (a missing asset); the object then answers CanBeStub.
    MapObject(MapKindWorld* world, SpecReference spec);
    // Its mesh object goes first, its emitters with its meshes.
    ~MapObject() override;

    uint32_t GetClassId() const override { return kClassId; }
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    bool KeepsName() const override { return true; }
    // Its asset, and with a script instance the KUIDs the script adds to a
    // new list handed to kAppendDependenciesCall.
    void CollectDependencies(KUIDSet& set, uint32_t mask) override;
    static constexpr const char* kAppendDependenciesCall = "$void@MapObject::AppendDependencies(KUIDList)";
    // The mesh table's radius around the position; 16000 m for a backdrop, 2 m without a spec.
    void GetBounds(WorldBox& box) const override;

    // True for an object without a name of its own and without a spec or with
    // a simple one: a stub stands in for it (a stub keeps no name).
    bool CanBeStub() const;
    const MapObjectAssetSpec* GetAssetSpec() const;
    // With a linked interior the object's interior camera target stands from
    // its creation on (GetInteriorCameraTarget), so an interior seen from
    // outside is there with it. With a spec, the colour of its collated
    // meshes is drawn: hue, saturation and brightness each uniformly between
    // the spec's "random-color-low-hsb" and "random-color-high-hsb" (white
    // without them), packed as the render back end packs colours.
    void OnCreated() override;
    // The packed collate colour; 0xFFFF0000 until drawn, and without a
    // render back end to pack it.
    static constexpr uint32_t kInitialCollateColour = 0xFFFF0000u;
    uint32_t GetCollateColour() const { return m_collateColour; }
    // Its mesh object draws the spec's collated mesh in it.
    bool GetOwnerCollateColour(uint32_t& packed) override
    {
        packed = m_collateColour;
        return true;
    }

    // Placement as the editor and scripts change it, each followed by the
    // placing of the object. Position only when movable (bit 6), snapped by the
    // spec's snap mode (1 nearest grid point, 2 grid-cell centre); yaw only
    // when rotatable (bit 2), rounded to the spec's step (a tenth of it when
    // fine); roll only with bit 3, stepped and kept in the spec's range; height
    // offset with bit 5 or force, rounded to centimetres and kept in the
    // spec's range. Orientation is stored as given.
    void SetPosition(const WorldCoordinate& position);
    void SetPositionAndYaw(const WorldCoordinate& position, float yaw);
    void SetOrientation(float roll, float yaw);
    void SetYaw(float yaw, bool fine);
    void SetRoll(float roll);
    void SetHeightOffset(float offset, bool force);
    // The object's copy of another's position, angles, offset and layer (an asset replaced).
    void CopyPlacementFrom(const MapKindBase& other);
    // The mesh object's "datum" text: the object's geographic position, its
    // offset from origin (null: the world-origin marker's position) taken from
    // the world's geographic origin; empty when there is no origin. Placing
    // the object writes it again, and moving the marker rewrites every one.
    void UpdateDatumText(const WorldCoordinate* origin);

    // Its session profile record is every kind's (MapKindBase::LoadProfileData),
    // carrying the property soup it keeps.

    // One product queue per record of the spec's "queues" (a child container
    // named by its tag), made by the world from its record (plain queues
    // without a world), in that order; they go with the object. In a list
    // they join the world's replication under its id, queue i as sub i + 1.
    size_t CountQueues() const override { return m_queues.size(); }
    ProductQueue* GetQueue(size_t index) const override;
    int32_t FindQueue(const std::string& name) const override;

    // Its emitters, the "pfx" switches and its sound script are every
    // kind's (MapKindBase::OnMeshesCreated).

    // The property soup the object carries (null when none).
    const TagContainer& GetProperties() const { return m_properties; }
    // Also hands the soup to a running script.
    void SetProperties(const TagContainer& properties);

    // False for an object without a spec, and for one whose asset names no
    // script of its own, that has no script name and no interior, is of none
    // of the kinds that run scripts (flag bits 0, 12, 14, 17, 18, 21) and
    // whose mesh object shows no "datum" text.
    bool NeedsScriptStart() const;
    // The script instance exists, Init ran and nothing failed.
    bool IsScriptRunning() const;
    bool HasScriptFailed() const { return m_scriptFailed; }
    // Queued in, or started by, this context (null before either).
    HolvarScriptContext* GetScriptContext() const { return m_scriptContext; }

    // Afloat, as last placed on loaded ground (false until then).
    bool IsAfloat() const { return m_afloat; }
    // The owner's share of its mesh object's time update: an object afloat
    // keeps the updater while its leaf is shown or queued for showing; shown
    // or not, its sound script plays as every kind's does.
    bool UpdateOwnerTime(MeshObject& object, float step) override;

    void OnAddToList() override;
    void OnRemoveFromList() override;
    void DelayedInitStage2() override;
    void DelayedInitStage3() override;
    TagContainer& ProfileProperties() override { return m_properties; }
    void ReadProfilePropertiesFromScript() override;
    void HandProfilePropertiesToScript() override;

private:
    // Logs "MapObject::<where>> <asset> <what>" once and stops the script.
    void FailScript(const char* where, const char* what);
    bool CallScriptInit();
    // Places the object from its own position and angles, standing at its
    // height offset above the loaded ground under it (its height kept where
    // no loaded ground is); a floating one (bit 4, with a spec) at the spec's
    // "floating" height above the water or the ground, whichever is higher.
    // Placed on ground, a floating one is afloat (IsAfloat) while its height
    // is positive or the water is above the ground, and its mesh object's
    // time updater is registered then.
    void OnTransformChanged() override;
    float SnappedYaw(float yaw, bool fine) const;
    WorldCoordinate SnappedPosition(const WorldCoordinate& position) const;

    TagContainer m_properties;
    std::vector<std::unique_ptr<ProductQueue>> m_queues;
    std::vector<std::string> m_queueNames;
    HolvarScriptContext* m_scriptContext = nullptr;
    bool m_scriptFailed = false;
    bool m_afloat = false;
    // The ground holding the object's dig hole (null: none made); a world's
    // ground outlives its objects.
    Ground* m_digHoleGround = nullptr;
    uint32_t m_collateColour = kInitialCollateColour;
};
