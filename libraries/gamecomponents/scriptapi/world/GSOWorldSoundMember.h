#pragma once

#include "SoundManager.h"
#include "state/W2WorldMembers.h"
#include "world/GSOWorldEnvironment.h"

#include <cstdint>
#include <string>

class W2RenderWorld;
class W2WorldState;

// The world's sound manager as a part of its world, and the sounds World's
// scripts play through it. The manager is started (its back end and its
// "SoundMgr" thread) when the first sound is made, so a world that plays
// nothing opens no sound device; once the world stops it, it stays stopped.
// Each frame, once started, the world's pass runs and the attachment points
// its positional sounds follow are captured for the sound thread.
//
// Script sounds: a file of an installed asset's folder, played once at a
// volume in [0, 1]; with a target, at an attachment point of the target's
// meshes (the object's own point without that name), else at the listener.
//
// World thread only (the manager's own threads are its business).
class GSOWorldSoundMember final : public W2WorldMember, public GSOWorldSounds
{
public:
    explicit GSOWorldSoundMember(W2WorldState& world);
    ~GSOWorldSoundMember() override;

    // Set3D (frame 0 or 1) is kept for the start; Update runs the pass and
    // captures the points; SetGroupVolume sets a volume category; Stop shuts
    // the manager down for good.
    void Call(W2MemberCall call, float step, int32_t frame) override;

    // The manager, started on the first call; null once the world stopped it.
    SoundManager* GetStartedManager();
    bool IsStarted() const { return m_started; }
    // The key the positional sounds' point snapshots are kept under.
    W2RenderWorld* GetRenderWorld();
    uint32_t GetFrame() const { return m_frame; }

    static GSOWorldSoundMember* Find(const W2WorldState& world);

    // A looping sound at the listener of an installed asset's file at the
    // volume, fading in, as the world's ambient sounds are; empty when the
    // asset has no such file or the manager is stopped.
    SoundHandle<SoundManager::Sound> PlayLooping(const KUID& asset, const char* file, float volume,
                                                 int32_t fadeInMs);

    // A spec of the asset loads.
    bool IsInstalled(const KUID& asset) override;
    // A map object whose meshes give it an attachment point is a mesh
    // target; one without (none made yet, or none to make) is a map object
    // without a mesh; anything else is no mesh.
    TargetKind ClassifyTarget(GSRuntime::GSGameObject& target) override;
    bool HasAttachmentPoint(GSRuntime::GSGameObject& target, const char* name) override;
    // The target's asset KUID as text.
    std::string DescribeTarget(GSRuntime::GSGameObject& target) override;
    // The asset's files hold the (canonical, relative) path.
    bool HasFile(const KUID& asset, const std::string& path) override;
    // Made, given the asset file's sample, volume and place, and started;
    // the sound plays to its end in the manager's list.
    bool Play(const Sound& sound) override;

private:
    W2WorldState& m_world;
    SoundManager m_manager;
    bool m_started = false;
    bool m_stopped = false;
    bool m_3d = true;
    uint32_t m_frame = 0;
};
