#include "world/VehicleSoundManagerSounds.h"

#include "MeshObject.h"
#include "SoundManager.h"
#include "files/HolvarAssetAccessor.h"
#include "manager/KOBSpecLookup.h"
#include "spec/HolvarBaseSpec.h"
#include "text/CXString.h"
#include "vehicle/MOVehicle.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace VehicleSoundManagerSoundsLocal {

// One vehicle sound as a sound of the manager. Letting it go releases the
// handle only: a sound that was started and does not loop plays out. A
// positional one asks for its vehicle's attachment again at each move,
// since the vehicle's meshes may have gone meanwhile (the vehicle, which
// holds its sounds, outlives them).
class ManagedVehicleSound final : public VehicleSound
{
public:
    ManagedVehicleSound(SoundHandle<SoundManager::Sound> sound, SoundManager& manager, W2RenderWorld* world,
                        MOVehicle* positionedOn, VehicleSoundManagerSounds::AttachmentLookup attachments,
                        VehicleSoundManagerSounds::AccessorLookup accessors)
        : m_sound(std::move(sound)), m_manager(manager), m_world(world), m_vehicle(positionedOn),
          m_attachments(std::move(attachments)), m_accessors(std::move(accessors))
    {
    }
    // A looping sound would never play out: it stops with its vehicle's hold on it.
    ~ManagedVehicleSound() override
    {
        if (m_looping)
            m_sound->Stop();
    }

    void QueueSample(const KUID& asset, const char* file) override
    {
        const CXAutoReference<HolvarAssetAccessor> accessor =
            m_accessors ? m_accessors(asset) : VehicleSoundManagerSounds::FindAssetAccessor(asset);
        if (!accessor.Get() || !file || !*file)
            return;
        m_sound->QueueSample(m_manager.GetSample(accessor.Get(), file));
    }
    void Play() override { m_sound->Play(); }
    void Stop() override { m_sound->Stop(); }
    void SetVolume(float volume) override { m_sound->SetVolume(std::clamp(volume, 0.0f, 1.0f)); }
    void SetPosition(const char* attachmentPoint) override
    {
        W2AttachmentPoint* point = m_vehicle && m_attachments ? m_attachments(*m_vehicle) : nullptr;
        if (!point)
            return;
        const char* name = attachmentPoint ? attachmentPoint : "";
        // A mesh object's named points are made when first asked for.
        if (auto* mesh = dynamic_cast<MeshObject*>(point); mesh && *name)
            if (W2AttachmentPoint* named = mesh->FindAttachmentPoint(Zel::PString(name))) {
                m_sound->SetPosition(m_world, named, "", Zel::Vector3{0, 0, 0});
                return;
            }
        m_sound->SetPosition(m_world, point, name, Zel::Vector3{0, 0, 0});
    }
    void SetDistances(float reference, float maximum) override { m_sound->SetDistance(reference, maximum); }
    void SetPriority(int32_t priority) override { m_sound->SetPriority(priority); }
    void SetLooping(bool looping) override
    {
        m_looping = looping;
        m_sound->SetLooping(looping);
    }
    void SetFrequency(int32_t hertz) override { m_sound->SetFrequency(hertz); }
    void FadeIn(int32_t milliseconds) override { m_sound->SetFadeIn(milliseconds); }
    void FadeOut(int32_t milliseconds) override { m_sound->FadeOut(milliseconds); }

private:
    SoundHandle<SoundManager::Sound> m_sound;
    SoundManager& m_manager;
    W2RenderWorld* m_world;
    // Null for a sound at the listener.
    MOVehicle* m_vehicle;
    VehicleSoundManagerSounds::AttachmentLookup m_attachments;
    VehicleSoundManagerSounds::AccessorLookup m_accessors;
    bool m_looping = false;
};

} // namespace VehicleSoundManagerSoundsLocal

VehicleSoundManagerSounds::VehicleSoundManagerSounds(SoundManager& manager, W2RenderWorld* world,
                                                     AttachmentLookup attachments, AccessorLookup accessors)
    : VehicleSoundManagerSounds([&manager] { return &manager; }, world, std::move(attachments), std::move(accessors))
{
}

VehicleSoundManagerSounds::VehicleSoundManagerSounds(ManagerLookup manager, W2RenderWorld* world,
                                                     AttachmentLookup attachments, AccessorLookup accessors)
    : m_manager(std::move(manager)), m_world(world), m_attachments(std::move(attachments)),
      m_accessors(std::move(accessors))
{
}

std::unique_ptr<VehicleSound> VehicleSoundManagerSounds::CreateSound(MOVehicle& vehicle, bool positional,
                                                                     const char* tag)
{
    W2AttachmentPoint* point = nullptr;
    if (positional) {
        point = m_attachments ? m_attachments(vehicle) : nullptr;
        if (!point)
            return nullptr;
    }
    // Asked only now: a world's first sound may start its manager.
    SoundManager* manager = m_manager ? m_manager() : nullptr;
    if (!manager)
        return nullptr;
    SoundHandle<SoundManager::Sound> sound = manager->CreateSound(positional, tag ? tag : "MOVehicle", 0);
    if (!sound)
        return nullptr;
    // World objects' volume category.
    sound->SetCategory(0);
    if (point)
        sound->SetPosition(m_world, point, "", Zel::Vector3{0, 0, 0});
    return std::make_unique<VehicleSoundManagerSoundsLocal::ManagedVehicleSound>(
        std::move(sound), *manager, m_world, positional ? &vehicle : nullptr, m_attachments, m_accessors);
}

bool VehicleSoundManagerSounds::HasFile(const KUID& asset, const char* file)
{
    if (!file || !*file)
        return false;
    const CXAutoReference<HolvarAssetAccessor> accessor = m_accessors ? m_accessors(asset) : FindAssetAccessor(asset);
    // Asked as a sample opens it: by its name in lower case.
    std::string name(file);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return accessor.Get() && accessor->HasReadableFile(CXString(name.c_str()));
}

CXAutoReference<HolvarAssetAccessor> VehicleSoundManagerSounds::FindAssetAccessor(const KUID& asset)
{
    SpecReference spec;
    KUID wanted = asset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, false);
    if (HolvarBaseSpec* found = spec.As<HolvarBaseSpec>())
        return CXAutoReference<HolvarAssetAccessor>::Share(found->GetAccessor());
    return CXAutoReference<HolvarAssetAccessor>();
}
