#include "AppWorldEnvironment.h"

#include "environment/EnvironmentWorld.h"
#include "environment/FXEnvironmental.h"
#include "manager/KOBSpecLookup.h"
#include "persistence/W2EnvironmentFiles.h"
#include "spec/HolvarBaseSpec.h"
#include "state/W2WorldMembers.h"
#include "state/W2WorldState.h"
#include "world/GSOWorldEnvironment.h"
#include "world/GSOWorldSoundMember.h"

#include <memory>
#include <mutex>

namespace {

// The built-in asset of the environment's ambient sounds (rain, under water).
constexpr KUID kAmbientSounds{570470, 100003, 0};

// A looping sound of the world's sound manager: it stops when let go, unless
// it was fading out, which ends it.
class ManagedAmbientSound final : public EnvironmentSound
{
public:
    explicit ManagedAmbientSound(SoundHandle<SoundManager::Sound> sound) : m_sound(std::move(sound)) {}
    ~ManagedAmbientSound() override
    {
        if (!m_fading)
            m_sound->Stop();
    }
    void SetVolume(float volume) override { m_sound->SetVolume(volume); }
    void Stop() override { m_sound->Stop(); }
    void FadeOut(int32_t milliseconds) override
    {
        m_fading = true;
        m_sound->FadeOut(milliseconds);
    }

private:
    SoundHandle<SoundManager::Sound> m_sound;
    bool m_fading = false;
};

// The world's environment as a part of the world: its frame step, and the
// values World's natives read and set. The rain and snow levels are the
// environment's drifting weather, their rates the drifts' rates.
class WorldEnvironmentMember final : public W2WorldMember, public EnvironmentWorld, public GSOWorldEnvironment
{
public:
    explicit WorldEnvironmentMember(W2WorldState& world)
        : m_world(world), m_environment(std::make_unique<FXEnvironmental>(*this))
    {
    }
    // The environment leaves its world first.
    ~WorldEnvironmentMember() override { m_environment.reset(); }

    void Call(W2MemberCall call, float step, int32_t frame) override
    {
        if (call == W2MemberCall::UpdateInFence)
            m_environment->UpdateInFence(step, uint32_t(frame));
        else if (call == W2MemberCall::UpdateOutsideFence)
            m_environment->Update(step, uint32_t(frame));
    }

    // A world that runs no steps holds its time and weather.
    bool IsPaused() const override { return !m_world.IsSimulating(); }
    // The ambient sounds play through the world's sound manager.
    bool HasSoundAsset() const override
    {
        SpecReference spec;
        KUID wanted = kAmbientSounds;
        KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, false);
        return spec.As<HolvarBaseSpec>() != nullptr;
    }
    std::unique_ptr<EnvironmentSound> PlayAmbient(const char* file, float volume, int32_t fadeInMs) override
    {
        GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(m_world);
        SoundHandle<SoundManager::Sound> sound =
            sounds ? sounds->PlayLooping(kAmbientSounds, file, volume, fadeInMs) : SoundHandle<SoundManager::Sound>();
        return sound ? std::make_unique<ManagedAmbientSound>(std::move(sound)) : nullptr;
    }

    float GetTimeOfDay() const override { return m_environment->timeOfDay; }
    void SetTimeOfDay(float time) override { m_environment->SetTimeOfDay(time); }
    int64_t GetDate() const override { return m_environment->date; }
    void SetDate(int64_t date) override { m_environment->SetDate(date); }
    float GetSeason() const override { return m_environment->season; }
    void SetTimeRate(float rate) override { m_environment->timeRate = rate; }
    Ramp GetRain() const override { return Ramp{m_environment->rain.position, m_environment->rain.rate}; }
    Ramp GetSnow() const override { return Ramp{m_environment->snow.position, m_environment->snow.rate}; }
    void SetWeather(const Ramp& rain, const Ramp& snow) override
    {
        m_environment->rain.position = rain.level;
        m_environment->rain.rate = rain.rate;
        m_environment->snow.position = snow.level;
        m_environment->snow.rate = snow.rate;
    }

    FXEnvironmental& GetEnvironment() const { return *m_environment; }
    // The route's latitude, as its ground gives it: the season's hemisphere.
    float GetLatitude() const override { return m_latitude; }
    void SetLatitude(float latitude) { m_latitude = latitude; }
    // The world's sounds stop while a route's files are committed; a sound
    // manager not started is neither suspended nor resumed.
    void SuspendSounds()
    {
        GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(m_world);
        if (m_suspended || !sounds || !sounds->IsStarted() || !sounds->GetStartedManager())
            return;
        sounds->GetStartedManager()->Suspend();
        m_suspended = true;
    }
    void ResumeSounds()
    {
        GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(m_world);
        if (!m_suspended)
            return;
        m_suspended = false;
        if (SoundManager* manager = sounds ? sounds->GetStartedManager() : nullptr)
            manager->Resume();
    }

private:
    W2WorldState& m_world;
    std::unique_ptr<FXEnvironmental> m_environment;
    float m_latitude = 0.0f;
    bool m_suspended = false;
};

WorldEnvironmentMember* FindEnvironmentMember(const W2WorldState& world)
{
    return dynamic_cast<WorldEnvironmentMember*>(world.GetMember(W2WorldMemberKind::Environment));
}

// A session's environment block (its date, wind and snow line) written with
// the session and a saved game and read back with them; a world without
// an environment of ours leaves it to the services installed before.
class EnvironmentFiles final : public W2EnvironmentFiles
{
public:
    explicit EnvironmentFiles(W2EnvironmentFiles& inner) : m_inner(inner) {}

    void LoadState(W2WorldState& world, CXStream& stream) override
    {
        if (WorldEnvironmentMember* member = FindEnvironmentMember(world))
            member->GetEnvironment().LoadSessionData(stream);
        else
            m_inner.LoadState(world, stream);
    }
    void SaveState(W2WorldState& world, CXStream& stream) override
    {
        if (WorldEnvironmentMember* member = FindEnvironmentMember(world))
            member->GetEnvironment().SaveSessionData(&stream);
        else
            m_inner.SaveState(world, stream);
    }
    void UpdateSeason(W2WorldState& world, double latitude) override
    {
        WorldEnvironmentMember* member = FindEnvironmentMember(world);
        if (!member) {
            m_inner.UpdateSeason(world, latitude);
            return;
        }
        member->SetLatitude(float(latitude));
        member->GetEnvironment().UpdateSeason();
    }
    void SuspendStreaming(W2WorldState& world) override
    {
        if (WorldEnvironmentMember* member = FindEnvironmentMember(world))
            member->SuspendSounds();
        else
            m_inner.SuspendStreaming(world);
    }
    void ResumeStreaming(W2WorldState& world) override
    {
        if (WorldEnvironmentMember* member = FindEnvironmentMember(world))
            member->ResumeSounds();
        else
            m_inner.ResumeStreaming(world);
    }

private:
    W2EnvironmentFiles& m_inner;
};

// Makes the two parts and leaves every other part to the services wrapped.
class EnvironmentMemberServices final : public W2ChainedMemberServices
{
public:
    explicit EnvironmentMemberServices(W2WorldMemberServices* inner) : W2ChainedMemberServices(inner) {}

protected:
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world) override
    {
        if (kind == W2WorldMemberKind::Environment)
            return new WorldEnvironmentMember(world);
        if (kind == W2WorldMemberKind::WorldSound)
            return new GSOWorldSoundMember(world);
        return nullptr;
    }
};

} // namespace

void InstallWorldEnvironment()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static EnvironmentMemberServices members(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(&members);
        static EnvironmentFiles files(W2EnvironmentFiles::Get());
        W2EnvironmentFiles::Install(&files);
    });
}

FXEnvironmental* FindWorldEnvironment(const W2WorldState& world)
{
    WorldEnvironmentMember* member = FindEnvironmentMember(world);
    return member ? &member->GetEnvironment() : nullptr;
}

SoundManager* GetWorldSoundManager(const W2WorldState& world)
{
    GSOWorldSoundMember* member = GSOWorldSoundMember::Find(world);
    return member ? member->GetStartedManager() : nullptr;
}
