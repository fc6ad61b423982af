/*
 * Makes, finds and destroys the vehicles of a drive and holds each one it makes until it is
 * discarded or this object goes. Attach supplies the vehicle world first, since creating a vehicle
 * or a sound yields null without it. Creation looks up the asset's spec, reads the default mesh
 * when no cached traincar data exists, then has the spec build the vehicle. Steps that fail leave
 * their reason in a shared failure text, which success does not clear, so it means something only
 * right after a failure.
 */
#include "DriveTrainWorld.h"
#include "DriveInterfaceLink.h"
#include "train/TrainControls.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "chunks/IndexedMeshFile.h"
#include "files/HolvarAssetAccessor.h"
#include "graph/WorldCel.h"
#include "manager/KOBSpecLookup.h"
#include "persistence/W2WorldFileIO.h"
#include "specs/MOVehicleAssetSpec.h"
#include "streams/CXStreamHolvarAsset.h"
#include "train/TrainList.h"
#include "vehicle/MOVehicle.h"
#include "world/VehicleWorld.h"

#include <algorithm>
#include <cstring>

namespace drive {

namespace trainworld {

// The named points and the bounds of a vehicle's mesh file.
class MeshPoints final : public VehicleMeshPoints
{
public:
    // Keeps a reference, not a copy, so the mesh must outlive this adapter.
    explicit MeshPoints(const IndexedMeshFile& mesh) : m_mesh(mesh) {}
    bool GetPointY(const char* name, float& y) const override
    {
        for (const MeshAttachmentPoint& p : m_mesh.attachmentPoints)
            if (std::strcmp(p.name.TextOrEmpty(), name) == 0) {
                // Index 1 is the Y coordinate. The first point of that name wins, and y stays
                // untouched when none matches.
                y = p.position[1];
                return true;
            }
        return false;
    }
    bool HasPoint(const char* name) const override
    {
        float y = 0.0f;
        return GetPointY(name, y);
    }
    bool GetBounds(float minimum[3], float maximum[3]) const override
    {
        // Stays false until one whole vertex has been taken, so the first vertex overwrites
        // whatever the caller's arrays held. With vertices (1,5,2) and (-3,4,6) the minimum ends
        // as (-3,4,2) and the maximum as (1,5,6). Without a vertex the arrays are left as they
        // were and the result is false.
        bool any = false;
        for (const IndexedMeshChunk& chunk : m_mesh.chunks)
            for (size_t i = 0; i + 2 < chunk.geometry.positions.size(); i += 3)
                for (int c = 0; c < 3; ++c) {
                    const float v = chunk.geometry.positions[i + size_t(c)];
                    minimum[c] = any ? std::min(minimum[c], v) : v;
                    maximum[c] = any ? std::max(maximum[c], v) : v;
                    // Set only after the third component; setting it earlier would compare the
                    // first vertex's Y and Z with uninitialised bounds.
                    if (c == 2)
                        any = true;
                }
        return any;
    }

private:
    const IndexedMeshFile& m_mesh;
};

// The traincar data of a vehicle asset from its default mesh; false when the
// mesh cannot be read or has no limit points.
bool PrecacheFromMesh(MOVehicleAssetSpec& spec, std::string& failure)
{
    KUID asset;
    std::string file;
    if (!spec.GetBodyMeshFile(asset, file)) {
        failure = "the asset names no default mesh";
        return false;
    }
    // An aliased vehicle's mesh is a file of the asset it names.
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, asset, kKOBOpenQuiet, nullptr)) {
        failure = "the asset does not open";
        return false;
    }
    const CXAutoReference<HolvarAssetAccessor> accessor = handle.GetAccessor();
    const Zel::PString meshName(file.c_str());
    if (!accessor) {
        failure = "the asset does not open";
        return false;
    }
    // Declared before the buffer that wraps it, so the bytes are destroyed after the buffer.
    std::vector<uint8_t> bytes;
    if (!W2WorldFileIO::ReadWhole(*accessor, meshName.TextOrEmpty(), bytes)) {
        failure = std::string(meshName.TextOrEmpty()) + " does not open";
        return false;
    }
    Zel::MemoryBuffer buffer;
    buffer.Wrap(bytes.data(), uint32_t(bytes.size()));
    buffer.SetName(Zel::String(meshName.TextOrEmpty()));
    IndexedMeshFile mesh;
    if (!ReadIndexedMeshFile(buffer, mesh)) {
        failure = std::string(meshName.TextOrEmpty()) + " is not a mesh";
        return false;
    }
    // The temporary adapter lives only until this call returns, as does its view of the local
    // mesh.
    if (!spec.PrecacheMesh(MeshPoints(mesh))) {
        failure = std::string(meshName.TextOrEmpty()) + " has no limit points";
        return false;
    }
    return true;
}

// The result comes out of the caller's holder, so keep the holder in scope for as long as the spec
// is used. Callers must check for null.
MOVehicleAssetSpec* FindSpec(const KUID& kuid, SpecReference& holder)
{
    KUID wanted = kuid;
    KOBGetSpecFromAsset(holder, nullptr, wanted, &IsVehicleSpec, false, false);
    return holder.As<MOVehicleAssetSpec>();
}

} // namespace trainworld

DriveTrainWorld::DriveTrainWorld(WorldCel& cel) : m_cel(cel) {}

void DriveTrainWorld::MoveCameraFromEmptiedTrain(TrainControls& emptied, TrainControls& now)
{
    if (m_link)
        m_link->NoteEmptiedTrain(emptied.GetId(), now.GetId());
}

DriveTrainWorld::~DriveTrainWorld()
{
    // Runs in the destructor body, while the other members still exist.
    DeleteVehicles();
}

void DriveTrainWorld::Attach(VehicleWorld* vehicles, TrainList* trains)
{
    m_vehicles = vehicles;
    m_trains = trains;
}

void DriveTrainWorld::DeleteVehicles()
{
    m_made.clear();
}

bool DriveTrainWorld::HasVehicleSpec(const KUID& kuid) const
{
    // The holder is local, so only the yes or no outlasts the call. The mesh is not looked at, so
    // CreateVehicle can still fail after a true here.
    SpecReference holder;
    if (trainworld::FindSpec(kuid, holder))
        return true;
    m_failure = std::string(kuid.ToString().TextOrEmpty()) + " has no usable vehicle spec";
    return false;
}

TrainVehicle* DriveTrainWorld::CreateVehicle(const KUID& kuid, uint32_t flags)
{
    SpecReference holder;
    MOVehicleAssetSpec* spec = trainworld::FindSpec(kuid, holder);
    if (!spec || !m_vehicles) {
        m_failure = "no vehicle spec";
        return nullptr;
    }
    // The mesh is read only when the cache has no entry; in that case PrecacheFromMesh has already
    // written the failure text.
    if (!KOBHasCachedAssetSoup(kuid, ".traincar") && !trainworld::PrecacheFromMesh(*spec, m_failure))
        return nullptr;
    MOVehicle* vehicle = spec->CreateVehicle(m_vehicles, flags);
    if (!vehicle) {
        m_failure = "the spec made no vehicle (no engine spec?)";
        return nullptr;
    }
    vehicle->SetPhysicsModel(1);
    // The drive keeps its vehicles in no list, so a vehicle joins the world's
    // name labels here as a listed one does on joining its list; it leaves
    // them as it goes.
    if (vehicle->TakesPartInNameLabels())
        m_vehicles->JoinNameLabels(vehicle);
    // Ownership passes to the list here; callers get a plain pointer they must not delete.
    m_made.emplace_back(vehicle);
    return vehicle;
}

void DriveTrainWorld::DiscardVehicle(TrainVehicle* vehicle)
{
    // Erasing the entry destroys the vehicle, so the caller's pointer dangles afterwards. A
    // pointer that is not in the list changes nothing.
    m_made.erase(std::remove_if(m_made.begin(), m_made.end(),
                                [vehicle](const std::unique_ptr<MOVehicle>& v) {
                                    return static_cast<TrainVehicle*>(v.get()) == vehicle;
                                }),
                 m_made.end());
}

std::unique_ptr<TrainSound> DriveTrainWorld::CreateSound(const TrainSoundRequest& request, TrainVehicle& at)
{
    return m_vehicles ? m_vehicles->CreateTrainSound(request, at) : nullptr;
}

TrainVehicle* DriveTrainWorld::FindVehicle(uint32_t id) const
{
    // A linear search over the vehicles made here; an id from elsewhere gives null.
    for (const std::unique_ptr<MOVehicle>& v : m_made)
        if (v->GetVehicleId() == id)
            return v.get();
    return nullptr;
}

} // namespace drive
