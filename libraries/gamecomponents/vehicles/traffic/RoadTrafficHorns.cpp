/*
 * Turns one honk into one started sound, looking up the asset's files first and the manager
 * second, and gives up silently at the first step that yields nothing.
 */
#include "traffic/RoadTrafficHorns.h"

#include "SoundManager.h"
#include "files/HolvarAssetAccessor.h"
#include "world/VehicleSoundManagerSounds.h"

RoadTrafficHorns::RoadTrafficHorns(ManagerLookup manager, AccessorLookup accessors)
    : m_manager(std::move(manager)), m_accessors(std::move(accessors))
{
}

void RoadTrafficHorns::Honk(const CarObject&, const WorldCoordinate& at, const char* file)
{
    const CXAutoReference<HolvarAssetAccessor> files =
        m_accessors ? m_accessors(kSoundAsset) : VehicleSoundManagerSounds::FindAssetAccessor(kSoundAsset);
    // A null or empty name stops here too, before m_manager is called, since that call may start a
    // manager.
    if (!files.Get() || !file || !*file)
        return;
    SoundManager* manager = m_manager ? m_manager() : nullptr;
    if (!manager)
        return;
    SoundHandle<SoundManager::Sound> sound = manager->CreateSound(true, VOSK_SOUND_HERE);
    if (!sound)
        return;
    // World objects' volume category.
    sound->SetCategory(0);
    sound->QueueSample(manager->GetSample(files.Get(), file));
    // Distance and position are set before Play, so the sound is already placed when it starts.
    sound->SetDistance(kReferenceDistance, kMaximumDistance);
    sound->SetWorldPosition(at);
    sound->Play();
    // The handle goes here; the sound plays to its end in the manager's list.
}
