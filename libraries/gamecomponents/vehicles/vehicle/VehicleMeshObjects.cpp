#include "VehicleMeshObjects.h"

#include "MeshObject.h"
#include "MeshObjectWorld.h"
#include "animation/AnimationCache.h"
#include "animation/AnimationResource.h"
#include "oBogey.h"
#include "spec/MeshObjectAssetSpec.h"
#include "specs/BogeyAssetSpec.h"
#include "specs/MOVehicleAssetSpec.h"
#include "specs/PantographAssetSpec.h"
#include "vehicle/MOVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

struct VehicleMeshObjects::Bogey
{
    oBogey* bogey = nullptr;
    // The bogey may go first, with its vehicle.
    CXSafePointer<oBogey> alive;
    Zel::Vector3 point;
    std::unique_ptr<MeshObjectAssetSpec> spec;
    std::unique_ptr<MeshObject> mesh;
};

struct VehicleMeshObjects::Pantograph
{
    int32_t index = 0;
    std::unique_ptr<MeshObjectAssetSpec> spec;
    std::unique_ptr<MeshObject> mesh;
    // -1 until first raised or lowered.
    int8_t up = -1;
};

VehicleMeshObjects::VehicleMeshObjects(MOVehicle& vehicle, MeshObjectWorld& world)
    : m_vehicle(vehicle), m_world(world), m_bell(MeshTableSpecMixin::kNoMesh), m_default(MeshTableSpecMixin::kNoMesh),
      m_night{MeshTableSpecMixin::kNoMesh, MeshTableSpecMixin::kNoMesh, MeshTableSpecMixin::kNoMesh}
{
    // Without a table of its own, its default mesh or its alias's meshes.
    m_body = Make(vehicle.Spec(), m_bodySpec, vehicle.Spec().MeshConfig());
    if (!m_body)
        return;
    m_default = m_bodySpec->FindMeshIndex(Zel::PString("default"));
    const char* const nights[3] = {"default-night", "default-night-forward", "default-night-backward"};
    for (int i = 0; i < 3; ++i)
        m_night[i] = m_bodySpec->FindMeshIndex(Zel::PString(nights[i]));
    m_bell = m_bodySpec->FindMeshIndex(Zel::PString("bell"));
    if (m_bell != MeshTableSpecMixin::kNoMesh) {
        // Still until it rings.
        m_body->SetAnimationsEnabled(true);
        m_body->SetMeshAnimationSpeed(m_bell, 1.0f);
        m_body->StopMeshAnimation(m_bell);
    }
    // The points the bogeys hang from are the body's first mesh's.
    CXAutoReference<HolvarIndexedMeshDefinition> level;
    for (uint32_t i = 0; i < m_bodySpec->GetMeshCount() && !level; ++i)
        if (MeshTableEntry* entry = m_bodySpec->GetEntry(i))
            level = entry->resource.GetLOD(0);
    // Its steam effect points, which its whistle and safety valves sound from.
    std::vector<std::string> names;
    if (level)
        for (const auto& point : level->attachmentPoints)
            names.emplace_back(point.first.TextOrEmpty());
    vehicle.SetEffectPoints(MOVehicle::EffectPoints::From(names));
    const std::vector<oBogey*>& bogeys = vehicle.GetBogeys();
    for (size_t i = 0; i < bogeys.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "a.bog%zu", i);
        const auto point = level ? level->attachmentPoints.find(Zel::PString(name)) : decltype(level->attachmentPoints.end()){};
        if (!level || point == level->attachmentPoints.end()) {
            // Past the points: those bogeys stand at the vehicle's origin.
            for (size_t j = std::max<size_t>(i, 2); j < bogeys.size(); ++j)
                bogeys[j]->SetPivotFromAttachment(nullptr);
            break;
        }
        auto made = std::make_unique<Bogey>();
        made->bogey = bogeys[i];
        made->alive = bogeys[i];
        made->point = Zel::Vector3{point->second.position[0], point->second.position[1], point->second.position[2]};
        // The first two keep the pivots cached with the spec; the others
        // are known only from the mesh.
        if (i >= 2)
            bogeys[i]->SetPivotFromAttachment(&made->point);
        made->mesh = Make(bogeys[i]->Spec(), made->spec, bogeys[i]->Spec().MeshConfig());
        if (!made->mesh)
            continue;
        made->mesh->SetAnimationsEnabled(true);
        m_body->AddChild(made->mesh.get());
        // A bogey is a script object of its own ("Bogey" isclass MeshObject),
        // of its asset's class; its mesh object is made from a copy of the
        // asset's mesh table, so the asset's spec names the class.
        made->mesh->JoinScripts(bogeys[i]->GetSpecReference());
        bogeys[i]->OnMeshesCreated();
        m_bogeys.push_back(std::move(made));
    }
    auto* pantograph = vehicle.HasPantographs() ? vehicle.Spec().GetPantographSpec().As<PantographAssetSpec>() : nullptr;
    for (int32_t j = 0; pantograph && level && j < std::min(vehicle.Spec().GetPantographCount(), 2); ++j) {
        char name[32];
        std::snprintf(name, sizeof name, "a.pant%d", j);
        const auto point = level->attachmentPoints.find(Zel::PString(name));
        if (point == level->attachmentPoints.end())
            continue;
        auto made = std::make_unique<Pantograph>();
        made->index = j;
        made->mesh = Make(*pantograph, made->spec, pantograph->MeshConfig());
        if (!made->mesh)
            continue;
        made->mesh->SetAnimationsEnabled(true);
        made->mesh->SetLocalTransform(
            Zel::Vector3{point->second.position[0], point->second.position[1], point->second.position[2]},
            Zel::Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
        m_body->AddChild(made->mesh.get());
        m_pantographs.push_back(std::move(made));
    }
    // Its digits and lights are drawn afresh on the new meshes.
    vehicle.OnMeshesMade();
    Place();
    // Its scripts drive its body, what they asked before now made.
    vehicle.LendMeshObject(m_body.get());
    // Its loads show on it.
    m_kinds = vehicle.GetMapKindWorld();
    if (m_kinds)
        for (size_t i = 0; i < vehicle.CountQueues(); ++i)
            if (ProductQueue* queue = vehicle.GetQueue(i))
                m_kinds->LinkProductQueue(vehicle, *queue);
}

VehicleMeshObjects::~VehicleMeshObjects()
{
    // The loads leave the body before it goes, whether or not the vehicle stands.
    if (m_kinds && m_body)
        m_kinds->UnlinkProductQueuesOn(*m_body);
    for (auto& b : m_bogeys) {
        // Its rolling sound goes with its meshes.
        if (oBogey* bogey = b->alive.Get())
            bogey->OnMeshesDestroyed();
        if (m_body)
            m_body->RemoveChild(b->mesh.get());
    }
    m_bogeys.clear();
    for (auto& p : m_pantographs)
        if (m_body)
            m_body->RemoveChild(p->mesh.get());
    m_pantographs.clear();
    m_body.reset();
}

std::unique_ptr<MeshObject> VehicleMeshObjects::Make(const MarrowinSpec& spec, std::unique_ptr<MeshObjectAssetSpec>& meshes,
                                                     const TagContainer& config)
{
    if (config.GetSoup(TagContainer::MakeTagName("mesh-table")).GetTagCount() == 0)
        return nullptr;
    meshes = std::make_unique<MeshObjectAssetSpec>(spec.GetKUID(), spec.GetAccessor(), config);
    meshes->Init();
    // A body the vegetation plug-in draws whole collides with particles only when asked.
    if (const auto* vehicle = dynamic_cast<const MOVehicleAssetSpec*>(&spec);
        vehicle && vehicle->HasFlagBit(MapKindBase::kBitPluginDrawn))
        meshes->SetParticleCollisions(config.GetBool(TagContainer::MakeTagName("enable-pfx-collisions"), false));
    meshes->LinkMeshes();
    if (meshes->GetMeshCount() == 0)
        return nullptr;
    // Loaded now: a vehicle is drawn from its first frame. Its copy of the
    // table has no precache facts, so an animation's frames are counted here
    // (a pantograph runs its animation to the last of them).
    for (uint32_t i = 0; i < meshes->GetMeshCount(); ++i)
        if (MeshTableEntry* entry = meshes->GetEntry(i)) {
            entry->resource.LoadResource();
            if (entry->animationFrameCount <= 0 && !entry->animationFile.IsNull() && spec.GetAccessor())
                if (const CXAutoReference<AnimationResource> animation =
                        GetAnimationResource(spec.GetAccessor(), CXString(entry->animationFile.TextOrEmpty())))
                    entry->animationFrameCount = int32_t(animation->GetFrameCount());
        }
    auto object = std::make_unique<MeshObject>(SpecReference(meshes.get()), &m_world, false);
    object->ShowAutoCreateMeshes();
    object->LockMeshes(1);
    return object;
}

MeshObject* VehicleMeshObjects::GetBogey(size_t index) const
{
    return index < m_bogeys.size() ? m_bogeys[index]->mesh.get() : nullptr;
}

MeshObject* VehicleMeshObjects::GetPantograph(size_t index) const
{
    return index < m_pantographs.size() ? m_pantographs[index]->mesh.get() : nullptr;
}

void VehicleMeshObjects::Place()
{
    if (!m_body)
        return;
    const WorldCoordinate at = m_vehicle.GetOwnPosition();
    const float x = float(int32_t(at.cellX) - m_world.renderOriginX) * WorldCoordinate::kCellSize + at.x;
    const float y = float(int32_t(at.cellY) - m_world.renderOriginY) * WorldCoordinate::kCellSize + at.y;
    m_body->SetLocalTransform(Zel::Vector3{x, y, at.z}, m_vehicle.GetOwnOrientation());
    // A derailed vehicle reads back a body moved by something else from here.
    m_vehicle.NoteBodyPlaced(*m_body);
    // Under the body each bogey takes its turn against the body's.
    for (auto& b : m_bogeys) {
        const float* local = b->bogey->GetLocalPosition();
        b->mesh->SetLocalTransform(Zel::Vector3{b->point.x + local[0], b->point.y + local[1], b->point.z + local[2]},
                                   b->bogey->GetLocalOrientation());
        MeshObjectSpecMixin& spec = *b->spec;
        for (uint32_t i = 0; i < spec.GetMeshCount(); ++i)
            if (const MeshTableEntry* entry = spec.GetEntry(i); entry && !entry->animationFile.IsNull())
                b->mesh->SetMeshAnimationFrame(i, b->bogey->GetWheelFrame(), 0.0f);
    }
    if (m_bell != MeshTableSpecMixin::kNoMesh && m_vehicle.IsBellRinging() != m_bellSwinging) {
        m_bellSwinging = !m_bellSwinging;
        if (m_bellSwinging)
            m_body->StartMeshAnimationLoop(m_bell);
        else
            m_body->StopMeshAnimation(m_bell);
    }
    for (auto& p : m_pantographs) {
        const bool up = m_vehicle.IsPantographUp(p->index);
        if (p->up == int8_t(up))
            continue;
        p->up = int8_t(up);
        for (uint32_t i = 0; i < p->spec->GetMeshCount(); ++i)
            if (const MeshTableEntry* entry = p->spec->GetEntry(i); entry && !entry->animationFile.IsNull())
                p->mesh->SetMeshAnimationState(i, up);
    }
    ShowLights();
    m_body->UpdatePlacement();
}

bool VehicleMeshObjects::ShowEffect(MeshObject& object, const MeshObjectAssetSpec& spec, const std::string& name,
                                    bool shown)
{
    const MeshTableSpecMixin::EffectRef ref = spec.FindEffect(Zel::PString(name.c_str()));
    switch (ref.kind) {
    case 1: // attachment
        if (const MeshAttachmentEffect* entry = spec.GetAttachmentEffect(ref.index)) {
            object.SetFXAttachmentAt(ref.index, shown ? entry->attachedSpec : SpecReference());
            return true;
        }
        return false;
    case 2: // corona
        if (const MeshCoronaEffect* entry = spec.GetCoronaEffect(ref.index)) {
            object.SetCoronaTextureAt(ref.index, shown ? entry->texture : KUID::Null());
            return true;
        }
        return false;
    case 4: // animation
        object.SetEffectAnimationStateAt(ref.index, shown);
        return true;
    default:
        return false;
    }
}

void VehicleMeshObjects::ShowLights()
{
    if (m_vehicle.GetRunningNumberGeneration() != m_numberGeneration || !m_numberDrawn) {
        m_numberGeneration = m_vehicle.GetRunningNumberGeneration();
        m_numberDrawn = true;
        if (m_default != MeshTableSpecMixin::kNoMesh)
            for (const auto& [slot, glyph] : m_vehicle.GetTextureReplacements())
                m_body->ReplaceTexture(Zel::PString(slot.c_str()), m_vehicle.GetDigitTexture(glyph), int32_t(m_default));
    }
    const MOVehicle::NightMeshes& night = m_vehicle.GetNightMeshes();
    const bool wanted[3] = {night.night, night.forward, night.backward};
    for (int i = 0; i < 3; ++i)
        if (m_night[i] != MeshTableSpecMixin::kNoMesh && m_nightShown[i] != int8_t(wanted[i])) {
            m_nightShown[i] = int8_t(wanted[i]);
            m_body->SetMeshVisible(m_night[i], wanted[i], kNightFade);
        }
    const auto follow = [&](const std::vector<bool>& states, std::vector<int8_t>& shown, auto effectOf) {
        shown.resize(states.size(), -1);
        for (size_t i = 0; i < states.size(); ++i)
            if (shown[i] != int8_t(states[i])) {
                shown[i] = int8_t(states[i]);
                ShowEffect(*m_body, *m_bodySpec, effectOf(i), states[i]);
            }
    };
    const MOVehicleAssetSpec& spec = m_vehicle.Spec();
    follow(m_vehicle.GetTailLightStates(), m_tailShown, [&](size_t i) { return i < spec.GetTailLights().size() ? spec.GetTailLights()[i].effect : std::string(); });
    follow(m_vehicle.GetClassificationStates(), m_classificationShown,
           [&](size_t i) {
               return i < spec.GetClassificationSignals().size() ? spec.GetClassificationSignals()[i].effect
                                                                  : std::string();
           });
}
