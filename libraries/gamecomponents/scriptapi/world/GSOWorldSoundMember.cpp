/*
 * Turns requests naming an asset and a file into sounds of the one SoundManager owned here. Play
 * and PlayLooping get the asset's file accessor through its spec, then the manager through
 * GetStartedManager, which starts it on first need, and then set up a sound and start it. The
 * world drives the same manager through Call, with its 3D switch, frame update, volumes and stop.
 * The flags m_started and m_stopped join the two paths, so that after a stop no later request
 * starts the manager again.
 */
#include "world/GSOWorldSoundMember.h"

#include "SoundScriptObject.h"
#include "context/GSGameObject.h"
#include "files/HolvarAssetAccessor.h"
#include "manager/KOBSpecLookup.h"
#include "objects/MapKindBase.h"
#include "renderables/W2AttachmentPointSnapshot.h"
#include "spec/HolvarBaseSpec.h"
#include "state/W2WorldState.h"
#include "text/CXString.h"

namespace GSOWorldSoundMemberLocal {

// The files of the asset's installed copy; null when no spec of it loads.
CXAutoReference<HolvarAssetAccessor> AccessorOf(const KUID& asset)
{
    SpecReference spec;
    KUID wanted = asset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, false);
    // The spec reference ends with this function, so the caller is given a reference to the
    // accessor itself.
    if (HolvarBaseSpec* found = spec.As<HolvarBaseSpec>())
        return CXAutoReference<HolvarAssetAccessor>::Share(found->GetAccessor());
    return CXAutoReference<HolvarAssetAccessor>();
}

// The point a sound of the target is placed at: the named one, else the
// object's own.
W2AttachmentPoint* PointOf(SoundScriptOwner& owner, const std::string& name)
{
    // A name the object lacks falls back to its own point just as an empty name does. The result
    // is null when there is no point at all, and Play then makes the sound without a position.
    W2AttachmentPoint* point = name.empty() ? nullptr : owner.FindAttachmentPoint(name.c_str());
    return point ? point : owner.GetAttachmentPoint();
}

} // namespace GSOWorldSoundMemberLocal

GSOWorldSoundMember::GSOWorldSoundMember(W2WorldState& world) : m_world(world) {}

GSOWorldSoundMember::~GSOWorldSoundMember()
{
    // Runs also after Stop or when no sound was ever made, so Shutdown has to bear a repeated call
    // and a manager that never started.
    m_manager.Shutdown();
}

void GSOWorldSoundMember::Call(W2MemberCall call, float step, int32_t frame)
{
    switch (call) {
    case W2MemberCall::Set3D:
        m_3d = frame != 0;
        if (m_started)
            m_manager.Set3DEnabled(m_3d);
        break;
    case W2MemberCall::Update:
        // Leaving here also skips the frame count, so m_frame counts updates since the start and
        // not the world's frames: when the first sound comes after 100 updates, the next update
        // flips as frame 1.
        if (!m_started)
            break;
        // The points first, so the sound thread's next steps read this frame.
        W2AttachmentPointSnapshot::FlipAll(GetRenderWorld(), ++m_frame);
        m_manager.Update();
        break;
    case W2MemberCall::SetGroupVolume:
        if (m_started)
            m_manager.SetCategoryVolume(frame, step);
        break;
    case W2MemberCall::Stop:
        m_manager.Shutdown();
        m_started = false;
        m_stopped = true;
        break;
    default:
        break;
    }
}

SoundManager* GSOWorldSoundMember::GetStartedManager()
{
    // Tested first, because Stop clears m_started too and the block below would otherwise start
    // the manager again.
    if (m_stopped)
        return nullptr;
    if (!m_started) {
        m_manager.Start();
        m_manager.Set3DEnabled(m_3d);
        m_started = true;
    }
    return &m_manager;
}

// Serves as an identity: Update flips the point snapshots under it and Play places sounds under
// it, so both have to use the same value.
W2RenderWorld* GSOWorldSoundMember::GetRenderWorld()
{
    // Only compared, never read through.
    return reinterpret_cast<W2RenderWorld*>(this);
}

GSOWorldSoundMember* GSOWorldSoundMember::Find(const W2WorldState& world)
{
    return dynamic_cast<GSOWorldSoundMember*>(world.GetMember(W2WorldMemberKind::WorldSound));
}

bool GSOWorldSoundMember::IsInstalled(const KUID& asset)
{
    return GSOWorldSoundMemberLocal::AccessorOf(asset).Get() != nullptr;
}

GSOWorldSounds::TargetKind GSOWorldSoundMember::ClassifyTarget(GSRuntime::GSGameObject& target)
{
    auto* owner = dynamic_cast<SoundScriptOwner*>(&target);
    if (owner && owner->GetAttachmentPoint())
        return TargetKind::Mesh;
    return dynamic_cast<MapKindBase*>(&target) ? TargetKind::MapObjectWithoutMesh : TargetKind::NotMesh;
}

bool GSOWorldSoundMember::HasAttachmentPoint(GSRuntime::GSGameObject& target, const char* name)
{
    auto* owner = dynamic_cast<SoundScriptOwner*>(&target);
    // Unlike PointOf, this does not fall back to the object's own point, so a null, empty or
    // unknown name gives false.
    return owner && name && *name && owner->FindAttachmentPoint(name) != nullptr;
}

std::string GSOWorldSoundMember::DescribeTarget(GSRuntime::GSGameObject& target)
{
    auto* object = dynamic_cast<MapKindBase*>(&target);
    return object ? std::string(object->GetAssetKUID().ToString().TextOrEmpty()) : std::string();
}

bool GSOWorldSoundMember::HasFile(const KUID& asset, const std::string& path)
{
    CXAutoReference<HolvarAssetAccessor> files = GSOWorldSoundMemberLocal::AccessorOf(asset);
    return files.Get() && !path.empty() && files->FileExists(CXString(path.c_str()));
}

bool GSOWorldSoundMember::Play(const Sound& sound)
{
    CXAutoReference<HolvarAssetAccessor> files = GSOWorldSoundMemberLocal::AccessorOf(sound.asset);
    SoundManager* manager = GetStartedManager();
    if (!files.Get() || !manager)
        return false;
    W2AttachmentPoint* point = nullptr;
    if (sound.target)
        if (auto* owner = dynamic_cast<SoundScriptOwner*>(sound.target))
            point = GSOWorldSoundMemberLocal::PointOf(*owner, sound.attachment);
    SoundHandle<SoundManager::Sound> made = manager->CreateSound(point != nullptr, VOSK_SOUND_HERE);
    if (!made)
        return false;
    // World objects' volume category.
    made->SetCategory(0);
    if (point) {
        made->SetPosition(GetRenderWorld(), point, "", Zel::Vector3{0, 0, 0});
        made->SetDistance(sound.referenceDistance, sound.referenceDistance);
    }
    made->QueueSample(manager->GetSample(files.Get(), sound.path.c_str()));
    made->SetVolume(sound.volume);
    made->Play();
    // The handle goes; the sound plays out in the manager's list.
    return true;
}

SoundHandle<SoundManager::Sound> GSOWorldSoundMember::PlayLooping(const KUID& asset, const char* file, float volume,
                                                                 int32_t fadeInMs)
{
    CXAutoReference<HolvarAssetAccessor> files = GSOWorldSoundMemberLocal::AccessorOf(asset);
    // Checked before the manager is asked for, so a missing file does not start the sound back
    // end.
    if (!files.Get() || !file || !files->FileExists(CXString(file)))
        return {};
    SoundManager* manager = GetStartedManager();
    SoundHandle<SoundManager::Sound> made = manager ? manager->CreateSound(false, VOSK_SOUND_HERE) : SoundHandle<SoundManager::Sound>();
    if (!made)
        return {};
    made->SetCategory(0);
    made->SetLooping(true);
    made->SetFadeIn(fadeInMs);
    made->QueueSample(manager->GetSample(files.Get(), file));
    made->SetVolume(volume);
    made->Play();
    // A looping sound does not end by itself, so the caller needs this handle to end or change it.
    return made;
}
