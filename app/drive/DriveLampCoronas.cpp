/*
 * Hangs coronas on mesh attachment points, runs them against a camera and describes them for the
 * picture. A corona is known by an id in m_lamps, where the lamp holds a reference to it, the
 * holder that hangs it on the point, and the asset and file of its texture. Removal goes through
 * the holder's destructor, whether the mesh or this class starts it, so the map and the attachment
 * tree stay in step. Until the first Update, View reports the coronas as they were set up; after
 * it, as the last pass left them.
 */
#include "DriveLampCoronas.h"

#include "DriveSession.h"
#include "MeshObject.h"
#include "coronas/FXCorona.h"
#include "files/HolvarAssetAccessor.h"
#include "table/MeshTableSpecMixin.h"
#include "textures/HolvarTextureResource.h"
#include "assetapi/KOBAssetHandle.h"

#include <algorithm>
#include <cmath>

namespace drive {

// A point of the corona's own under its owner's: going first (with its
// mesh), it takes the corona off before the point's teardown would delete
// it, and the lamp is forgotten.
class DriveLampCoronas::Holder final : public W2AttachmentPoint
{
public:
    // The holder keeps a reference to the owner's map, so the map has to outlive it; the owner's
    // destructor sees to that by removing its coronas first.
    Holder(std::map<uint64_t, Lamp>& lamps, uint64_t id) : m_lamps(lamps), m_id(id) {}
    ~Holder() override
    {
        const auto found = m_lamps.find(m_id);
        if (found == m_lamps.end())
            return;
        // The corona is detached while the lamp still holds its reference. Erasing first could
        // free the corona and leave RemoveChild with a dead pointer.
        if (FXCorona* corona = found->second.corona.Get())
            RemoveChild(corona);
        m_lamps.erase(found);
    }

private:
    std::map<uint64_t, Lamp>& m_lamps;
    uint64_t m_id;
};

DriveLampCoronas::DriveLampCoronas(EnvironmentWorld& world) : m_world(world) {}

DriveLampCoronas::~DriveLampCoronas()
{
    // Begin is read afresh each round because RemoveCorona erases that entry through its holder,
    // which would break a running iterator.
    while (!m_lamps.empty())
        RemoveCorona(m_lamps.begin()->first);
}

// An entry of 0 or more picks a texture from a group; a negative one picks a file of the asset.
// The file name is kept beside the corona because View needs it. The result is 0 when no corona
// could be made, which ViewEffects skips as none.
uint64_t DriveLampCoronas::CreateLightCorona(W2AttachmentPoint& point, const MeshLightCorona& setup)
{
    CXAutoReference<FXCorona> corona;
    std::string file = setup.file;
    if (setup.groupEntry >= 0) {
        corona = FXCorona::CreateFromTextureGroup(setup.asset, setup.groupEntry, m_world);
        file = DriveTextureGroupFile(setup.asset, setup.groupEntry);
    } else {
        KOBAssetHandle handle;
        CXAutoReference<HolvarAssetAccessor> accessor;
        // If the asset does not open, the accessor stays null and is passed on as such.
        if (KOBAssetHandle::Open(handle, setup.asset, kKOBOpenQuiet, nullptr))
            accessor = handle.GetAccessor();
        corona = FXCorona::CreateFromFile(accessor.Get(), CXString(setup.file.c_str()), m_world, setup.build);
    }
    // A missing texture group makes none.
    if (!corona)
        return 0;
    const uint64_t id = Hang(point, corona, setup.asset, std::move(file));
    FXCoronaParams params;
    params.maximumIntensity = setup.brightness;
    params.maximumDistance = setup.farDistance;
    params.minimumDistance = setup.nearDistance;
    params.objectSize = setup.sizes[0];
    params.maximumSizeMultiplier = setup.sizes[1];
    params.multiplyDistance = setup.sizes[2];
    params.frequency = setup.flash[0];
    params.waveShift = setup.flash[1];
    params.gain = setup.flash[2];
    std::copy(setup.colour, setup.colour + 4, params.colour);
    std::copy(setup.vector, setup.vector + 3, params.direction);
    params.flags = setup.flags;
    corona->Setup(params);
    return id;
}

uint64_t DriveLampCoronas::CreateCorona(W2AttachmentPoint& point, const MeshCoronaEffect& entry, const KUID& texture)
{
    // A null texture means no corona.
    if (texture.IsNull())
        return 0;
    CXAutoReference<FXCorona> corona = FXCorona::CreateFromTextureKUID(texture, m_world);
    FXCoronaParams params;
    params.maximumIntensity = entry.maxIntensity;
    params.maximumDistance = entry.maxDistance;
    params.minimumDistance = entry.minDistance;
    params.objectSize = entry.objectSize;
    params.maximumSizeMultiplier = entry.maxSizeFactor;
    params.multiplyDistance = entry.sizeDistance;
    params.frequency = entry.frequency;
    params.waveShift = entry.waveShift;
    params.gain = entry.gain;
    params.direction[2] = -1.0f;
    // The flags are carried over one by one, as the two sets are numbered separately; other bits
    // of the entry are dropped.
    params.flags = uint8_t(((entry.flags & MeshCoronaEffect::kDistanceFade) ? FXCoronaParams::kDistanceFade : 0) |
                           ((entry.flags & MeshCoronaEffect::kDirectional) ? FXCoronaParams::kDirectional : 0));
    corona->Setup(params);
    // What the manager's registration would look up on its thread (no
    // texture is loaded: the frame reads the file itself).
    corona->SetTexture(texture);
    // The lamp is hung with no asset or file; TakeTextureAsset fills both in from the texture just
    // set.
    const uint64_t id = Hang(point, corona, KUID::Null(), std::string());
    TakeTextureAsset(m_lamps[id], texture);
    return id;
}

void DriveLampCoronas::SetCoronaTexture(uint64_t corona, const KUID& texture)
{
    const auto found = m_lamps.find(corona);
    if (found == m_lamps.end())
        return;
    // The texture is set first, since TakeTextureAsset reads the file name from the resource the
    // corona then holds. An unknown id changes nothing.
    found->second.corona->SetTexture(texture);
    TakeTextureAsset(found->second, texture);
}

uint64_t DriveLampCoronas::Hang(W2AttachmentPoint& point, const CXAutoReference<FXCorona>& corona, const KUID& asset,
                                std::string file)
{
    // The lamp is entered before the holder is attached, so the holder's destructor can find it
    // from then on. The point holds the holder as its child; RemoveCorona deletes it earlier if
    // asked.
    const uint64_t id = ++m_next;
    auto* holder = new Holder(m_lamps, id);
    m_lamps[id] = Lamp{holder, corona, asset, std::move(file)};
    point.AddChild(holder);
    holder->AddChild(corona.Get());
    return id;
}

void DriveLampCoronas::TakeTextureAsset(Lamp& lamp, const KUID& texture)
{
    const HolvarTextureResource* resource = lamp.corona->GetTextureHolder().GetTextureResource();
    lamp.asset = texture;
    // Without a resource the file name is empty, and View then leaves the lamp out.
    lamp.file = resource ? std::string(resource->GetFileName().Text()) : std::string();
}

void DriveLampCoronas::SetCoronaBrightness(uint64_t corona, float brightness)
{
    const auto found = m_lamps.find(corona);
    // Written straight to the corona, without a new Setup. At 0 or below, View no longer reports
    // the lamp.
    if (found != m_lamps.end())
        found->second.corona->maximumIntensity = brightness;
}

void DriveLampCoronas::RemoveCorona(uint64_t corona)
{
    const auto found = m_lamps.find(corona);
    if (found == m_lamps.end())
        return;
    // The holder's going takes the corona off it and forgets the lamp.
    delete found->second.holder;
}

const FXCorona* DriveLampCoronas::Find(uint64_t corona) const
{
    // The pointer is borrowed: it is good only while the lamp stays in the map, unless the caller
    // takes a reference of its own.
    const auto found = m_lamps.find(corona);
    return found == m_lamps.end() ? nullptr : found->second.corona.Get();
}

// Fills out only when it returns true; on false the caller's view is untouched. Coronas without a
// texture file, disabled ones and dark ones are refused.
bool DriveLampCoronas::View(uint64_t id, int16_t originX, int16_t originY, DriveCoronaView& out) const
{
    const auto found = m_lamps.find(id);
    if (found == m_lamps.end() || found->second.file.empty())
        return false;
    const FXCorona& corona = *found->second.corona;
    // Written as a negated test so that a NaN intensity is refused too.
    if (!corona.IsEnabled() || !(corona.maximumIntensity > 0.0f))
        return false;
    // After a pass, what it drew: where the point stood, at the fade's alpha.
    if (m_passes && (!corona.IsVisible() || !(corona.currentColour[3] > 0.0f)))
        return false;
    const Zel::Vector3 p = m_passes ? Zel::Vector3{corona.drawnPosition[0], corona.drawnPosition[1],
                                                   corona.drawnPosition[2]}
                                    : corona.GetWorldPosition();
    out = DriveCoronaView();
    // The corona's position is relative to the origin cell, and the view wants it from cell 0.
    // With cells of 720 m, an origin of 2 and p.x of 100 give 1540.
    out.position[0] = p.x + float(originX) * WorldCoordinate::kCellSize;
    out.position[1] = p.y + float(originY) * WorldCoordinate::kCellSize;
    out.position[2] = p.z;
    out.brightness = std::min(m_passes ? corona.currentColour[3] : corona.maximumIntensity, 1.0f);
    out.textureAsset = found->second.asset;
    out.textureFile = found->second.file;
    // The corona keeps its distances squared, so 250000 comes out as 500. A far distance of 0
    // means no limit and becomes 1e6; a near one of 0 stays 0.
    out.farDistance = corona.maximumDistanceSquared > 0.0f ? std::sqrt(corona.maximumDistanceSquared) : 1e6f;
    out.nearDistance = corona.minimumDistanceSquared > 0.0f ? std::sqrt(corona.minimumDistanceSquared) : 0.0f;
    out.objectSize = corona.objectSize;
    out.maximumSizeMultiplier = corona.maximumSizeMultiplier;
    out.multiplyDistance = corona.multiplyDistance;
    for (int i = 0; i < 3; ++i)
        out.tint[i] = std::clamp(corona.colour[i], 0.0f, 1.0f);
    return true;
}

void DriveLampCoronas::ViewEffects(const MeshObject& mesh, int16_t originX, int16_t originY,
                                   std::vector<DriveCoronaView>& out) const
{
    // The walk ends at the first null record. A record whose id is 0 is passed over without ending
    // it.
    for (uint32_t i = 0; const MeshObject::CoronaRecord* record = mesh.GetCorona(i); ++i) {
        DriveCoronaView corona;
        if (record->corona && View(record->corona, originX, originY, corona))
            out.push_back(std::move(corona));
    }
    // Attached meshes carry coronas of their own, so the same walk goes down into them and adds
    // theirs after this mesh's.
    for (uint32_t i = 0; i < mesh.GetFXAttachmentCount(); ++i)
        if (const MeshObject* child = mesh.GetFXAttachmentAt(i))
            ViewEffects(*child, originX, originY, out);
}

DriveLampCoronas::PassCamera DriveLampCoronas::MakePassCamera(const WorldCoordinate& eye,
                                                              const WorldCoordinate& target, int16_t originX,
                                                              int16_t originY)
{
    auto inSpace = [&](const WorldCoordinate& at) {
        // Cells are subtracted as integers before the scaling, which keeps the floats small and
        // precise near the origin. With 720 m cells, cell 101, origin 100 and x 30 give 750.
        return Zel::Vector3{float(int32_t(at.cellX) - originX) * WorldCoordinate::kCellSize + at.x,
                            float(int32_t(at.cellY) - originY) * WorldCoordinate::kCellSize + at.y, at.z};
    };
    PassCamera camera;
    camera.eye = inSpace(eye);
    const Zel::Vector3 to = inSpace(target);
    Zel::Vector3 look{to.x - camera.eye.x, to.y - camera.eye.y, to.z - camera.eye.z};
    const float length = std::sqrt(look.x * look.x + look.y * look.y + look.z * look.z);
    // When eye and target coincide there is no direction to normalise, so the camera looks along
    // +Y and no division by zero occurs.
    camera.look = length > 1e-6f ? Zel::Vector3{look.x / length, look.y / length, look.z / length}
                                 : Zel::Vector3{0, 1, 0};
    camera.orientation.LookAlongNegZ(camera.look, Zel::Vector3{0, 0, 1});
    return camera;
}

void DriveLampCoronas::PassCorona(FXCorona& corona, float seconds, const PassCamera& camera)
{
    // A negative, infinite or NaN step counts as 0. The corona is still updated, so its
    // camera-dependent state follows even when no time passes.
    const float dt = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    corona.Update(dt, camera.eye, camera.orientation, camera.look);
}

void DriveLampCoronas::Update(float seconds, const WorldCoordinate& eye, const WorldCoordinate& target,
                              int16_t originX, int16_t originY)
{
    // Set even when there are no lamps, and from here on View trusts the drawn state. A corona
    // added after this pass is therefore judged by its own visible flag and alpha until the next
    // one.
    m_passes = true;
    const PassCamera camera = MakePassCamera(eye, target, originX, originY);
    for (auto& [id, lamp] : m_lamps)
        PassCorona(*lamp.corona, seconds, camera);
}

uint64_t DriveLampCoronas::Digest() const
{
    // FNV-1a over each lamp's id, visible bit and alpha.
    uint64_t digest = 14695981039346656037ull;
    // The fields are mixed one at a time, not as a struct, so padding bytes cannot alter the
    // result.
    auto mix = [&](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            digest = (digest ^ bytes[i]) * 1099511628211ull;
    };
    for (const auto& [id, lamp] : m_lamps) {
        const bool visible = lamp.corona->IsVisible();
        // A hidden corona counts as alpha 0, so a value left from when it was visible cannot
        // change the digest. Visible ones count by their exact bits, so the smallest fade step
        // shows. The map runs in id order, so equal states give equal digests.
        const float alpha = visible ? lamp.corona->currentColour[3] : 0.0f;
        mix(&id, sizeof id);
        mix(&visible, sizeof visible);
        mix(&alpha, sizeof alpha);
    }
    return digest;
}

} // namespace drive
