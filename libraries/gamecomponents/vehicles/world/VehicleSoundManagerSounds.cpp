/*
 * Turns a vehicle's and a train's requests for sound into sounds of a SoundManager, hung on the
 * attachments that a lookup callback finds for a vehicle. The Create methods check what a sound
 * needs and return null when it is lacking; otherwise they return a wrapper that holds its own
 * copies of the lookups and no link to the factory. Plain and train wrappers hold a manager sound
 * from the start, while the ramping and steam wrappers build theirs in Update once there is a
 * manager. Attachments can vanish between calls, so wrappers ask for them anew and use a
 * remembered pointer only for comparison until it is confirmed.
 */
#include "world/VehicleSoundManagerSounds.h"

#include "EngineSound.h"
#include "MeshObject.h"
#include "RampingSound.h"
#include "SoundManager.h"
#include "SoundManagerOpenAL.h"
#include "files/HolvarAssetAccessor.h"
#include "kinds/SoundSpecs.h"
#include "manager/KOBSpecLookup.h"
#include "spec/HolvarBaseSpec.h"
#include "text/CXString.h"
#include "train/TrainWorld.h"
#include "vehicle/MOVehicle.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace VehicleSoundManagerSoundsLocal {

// The point of a vehicle's attachment a sound hangs on: a mesh object's
// named point (made when first asked for), else the attachment with the
// name for the manager to look up.
std::pair<W2AttachmentPoint*, const char*> NamedPoint(W2AttachmentPoint* attachment, const char* name)
{
    // A point found here comes back with an empty name, since nothing is left to look up. The name
    // returned otherwise is the caller's own string, not a copy, so it must live until the pair
    // has been used.
    if (auto* mesh = dynamic_cast<MeshObject*>(attachment); mesh && name && *name)
        if (W2AttachmentPoint* named = mesh->FindAttachmentPoint(Zel::PString(name)))
            return {named, ""};
    return {attachment, name ? name : ""};
}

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
        // A lookup given by the owner replaces the search through the asset's spec altogether;
        // there is no second try when it finds nothing.
        const CXAutoReference<HolvarAssetAccessor> accessor =
            m_accessors ? m_accessors(asset) : VehicleSoundManagerSounds::FindAssetAccessor(asset);
        // An unknown asset or an empty file name queues nothing, and the samples already queued
        // stay as they are.
        if (!accessor.Get() || !file || !*file)
            return;
        m_sound->QueueSample(m_manager.GetSample(accessor.Get(), file));
    }
    void Play() override { m_sound->Play(); }
    void Stop() override { m_sound->Stop(); }
    void SetVolume(float volume) override { m_sound->SetVolume(std::clamp(volume, 0.0f, 1.0f)); }
    void SetPosition(const char* attachmentPoint) override
    {
        // A sound at the listener has no vehicle and so ignores the call. A positional one whose
        // vehicle has no attachment just now keeps its last place.
        W2AttachmentPoint* point = m_vehicle && m_attachments ? m_attachments(*m_vehicle) : nullptr;
        if (!point)
            return;
        const auto [at, name] = NamedPoint(point, attachmentPoint);
        m_sound->SetPosition(m_world, at, name, Zel::Vector3{0, 0, 0});
    }
    void SetDistances(float reference, float maximum) override { m_sound->SetDistance(reference, maximum); }
    void SetPriority(int32_t priority) override { m_sound->SetPriority(priority); }
    void SetLooping(bool looping) override
    {
        // Remembered here because the destructor decides by this flag whether to stop the sound.
        m_looping = looping;
        m_sound->SetLooping(looping);
    }
    void SetFrequency(int32_t hertz) override { m_sound->SetFrequency(hertz); }
    void FadeIn(int32_t milliseconds) override { m_sound->SetFadeIn(milliseconds); }
    void FadeOut(int32_t milliseconds) override { m_sound->FadeOut(milliseconds); }
    size_t GetQueuedSamples() const override
    {
        // Only the OpenAL sound can tell its queue's length; for another kind the caller gets
        // kQueueUnknown and must not take it for a count.
        const auto* openAL = dynamic_cast<const SoundManagerSoundOpenAL*>(m_sound.Get());
        return openAL ? openAL->GetQueuedSampleCount() : kQueueUnknown;
    }

private:
    SoundHandle<SoundManager::Sound> m_sound;
    // QueueSample fetches its samples through this reference, so the manager must still exist
    // whenever a sample is queued.
    SoundManager& m_manager;
    W2RenderWorld* m_world;
    // Null for a sound at the listener.
    MOVehicle* m_vehicle;
    VehicleSoundManagerSounds::AttachmentLookup m_attachments;
    VehicleSoundManagerSounds::AccessorLookup m_accessors;
    bool m_looping = false;
};

// A train's sound as a sound of the manager, on the attachment of the
// vehicle it was last put at (asked again at each move: the vehicle's
// meshes may have gone meanwhile). A looping one stops when let go; a
// one-shot plays out.
class ManagedTrainSound final : public TrainSound
{
public:
    // The loop flag given here only steers the destructor; the sound itself must have been set
    // looping to match, as CreateTrainSound does.
    ManagedTrainSound(SoundHandle<SoundManager::Sound> sound, W2RenderWorld* world,
                      VehicleSoundManagerSounds::AttachmentLookup attachments, bool looping)
        : m_sound(std::move(sound)), m_world(world), m_attachments(std::move(attachments)), m_looping(looping)
    {
    }
    ~ManagedTrainSound() override
    {
        if (m_looping)
            m_sound->Stop();
    }
    void SetVolume(float volume) override { m_sound->SetVolume(std::clamp(volume, 0.0f, 1.0f)); }
    void SetFrequency(int32_t hertz) override { m_sound->SetFrequency(hertz); }
    void AttachTo(TrainVehicle& vehicle) override
    {
        // A train vehicle that is not a MOVehicle, or has no attachment now, leaves the sound
        // where it was.
        auto* at = dynamic_cast<MOVehicle*>(&vehicle);
        W2AttachmentPoint* point = at && m_attachments ? m_attachments(*at) : nullptr;
        // Only compared: the old point may have gone.
        if (point && point != m_point) {
            m_sound->SetPosition(m_world, point, "", Zel::Vector3{0, 0, 0});
            m_point = point;
        }
    }
    void Play() override { m_sound->Play(); }
    void FadeOut(int32_t milliseconds) override { m_sound->FadeOut(milliseconds); }

    // Sets the first place without comparing, and records it so that a later AttachTo to the same
    // vehicle does not place the sound again.
    void Place(W2AttachmentPoint* point)
    {
        m_sound->SetPosition(m_world, point, "", Zel::Vector3{0, 0, 0});
        m_point = point;
    }

private:
    SoundHandle<SoundManager::Sound> m_sound;
    W2RenderWorld* m_world;
    VehicleSoundManagerSounds::AttachmentLookup m_attachments;
    W2AttachmentPoint* m_point = nullptr;
    bool m_looping;
};

// A sound whose level climbs and falls through thresholds. SetTarget only stores the wanted level;
// all the work happens in Update, which builds the ramp the first time the target reaches the
// lowest threshold, restarts it when the vehicle's attachment changes, and then passes the target
// on.
class ManagedRampingSound final : public VehicleRampingSound
{
public:
    ManagedRampingSound(MOVehicle& vehicle, const VehicleRampSetup& setup, CXAutoReference<HolvarAssetAccessor> accessor,
                        VehicleSoundManagerSounds::ManagerLookup manager, W2RenderWorld* world,
                        VehicleSoundManagerSounds::AttachmentLookup attachments)
        : m_vehicle(vehicle), m_setup(setup), m_accessor(std::move(accessor)), m_manager(std::move(manager)),
          m_world(world), m_attachments(std::move(attachments))
    {
        // The ramping sound keeps the table; its end mark is -100 or less.
        m_thresholds = m_setup.thresholds;
        // Thresholds of 0, 0.3 and 0.6, for example, become 0, 0.3, 0.6 and -100. The mark goes on
        // this copy alone, so m_setup.thresholds keeps just the real levels.
        m_thresholds.push_back(-100.0f);
    }

    void SetTarget(float target) override { m_target = target; }

    void Update(float dt) override
    {
        if (!m_ramp) {
            // This gate counts only until the ramp exists; later a target below the first
            // threshold still reaches it through SetValue. Written as a negated comparison, it
            // also holds back a target that is not a number.
            if (m_setup.thresholds.empty() || !(m_target >= m_setup.thresholds.front()))
                return;
            SoundManager* manager = m_manager ? m_manager() : nullptr;
            // Nothing has been built yet, so the next update simply tries again.
            if (!manager)
                return;
            if (m_setup.interpolated) {
                m_ramp = std::make_unique<InterpolatedRampingSound>(manager, m_world, true);
            } else {
                // Only this kind takes transitions, so they are set while the pointer still has
                // the derived type, before it moves into m_ramp.
                auto discrete = std::make_unique<DiscreetRampingSound>(manager, m_world);
                discrete->SetTransitions(m_setup.transitions);
                m_ramp = std::move(discrete);
            }
            // The set-up from here to the down lengths is done once in the ramp's life; a change
            // of attachment repeats only the thresholds, the value and the start.
            m_ramp->Init(m_accessor.Get(), m_setup.folder.c_str());
            m_ramp->SetDistance(m_setup.reference, m_setup.maximum);
            m_ramp->SetPriority(m_setup.priority);
            m_ramp->SetDefaultTransitionLength(m_setup.defaultLength);
            m_ramp->SetUpLengths(m_setup.upLengths);
            m_ramp->SetDownLengths(m_setup.downLengths);
        }
        W2AttachmentPoint* body = m_attachments ? m_attachments(m_vehicle) : nullptr;
        // m_body starts as null, so the first attachment found counts as a change and leads to the
        // first start. When the attachment goes, this same branch stops the ramp and leaves it
        // silent but built.
        if (body != m_body) {
            // Its sounds hang on the old attachment, which may have gone.
            m_ramp->Stop();
            m_body = body;
            if (m_body) {
                const auto [point, name] = NamedPoint(m_body, m_setup.point.c_str());
                m_ramp->SetThresholds(m_thresholds.data());
                // A first start rises from silence through the transitions; a
                // new attachment takes the level the sound had.
                m_ramp->SetValue(m_sounded ? m_target : -100.0f);
                m_ramp->Start(point, name);
                // Set only after a real start, so updates that pass without an attachment do not
                // use up the first rise from silence.
                m_sounded = true;
            }
        }
        if (!m_body)
            return;
        // On a first start with a target of 0.5 the value moves here from -100 to 0.5, which sets
        // off the rise. After a change of attachment it was already 0.5 before the start, so this
        // changes nothing.
        m_ramp->SetValue(m_target);
        m_ramp->Update(dt);
    }

private:
    MOVehicle& m_vehicle;
    VehicleRampSetup m_setup;
    // The ramp is handed a pointer into this vector, so it must not grow or be reassigned once the
    // constructor has filled it.
    std::vector<float> m_thresholds;
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    VehicleSoundManagerSounds::ManagerLookup m_manager;
    W2RenderWorld* m_world;
    VehicleSoundManagerSounds::AttachmentLookup m_attachments;
    std::unique_ptr<RampingSound> m_ramp;
    W2AttachmentPoint* m_body = nullptr;
    // Started on an attachment before.
    bool m_sounded = false;
    // With a first threshold of 0 or less the ramp starts at the first update that finds a
    // manager, even if no target was ever set.
    float m_target = 0.0f;
};

// The steam engine sound on the vehicle's attachment. The engine sound
// drops its loop handle without stopping it, so the loop is stopped here
// whenever the sound goes.
class ManagedSteamExhaust final : public VehicleSteamExhaust
{
public:
    ManagedSteamExhaust(MOVehicle& vehicle, SpecReference spec, VehicleSoundManagerSounds::ManagerLookup manager,
                        W2RenderWorld* world, VehicleSoundManagerSounds::AttachmentLookup attachments)
        : m_vehicle(vehicle), m_spec(std::move(spec)), m_manager(std::move(manager)), m_world(world),
          m_attachments(std::move(attachments))
    {
    }
    ~ManagedSteamExhaust() override { Drop(); }

    void Update(const SteamExhaustState& state) override
    {
        W2AttachmentPoint* body = m_attachments ? m_attachments(m_vehicle) : nullptr;
        if (body != m_body) {
            // Its sounds hang on the old attachment, which may have gone.
            Drop();
            // Recorded after the drop even when it is null, so an update without an attachment
            // drops the old sound once and then returns early until a new one appears.
            m_body = body;
        }
        if (!m_body)
            return;
        if (!m_sound) {
            // Asked for only when there is an attachment to play on. Without a manager the sound
            // stays unbuilt and the next update asks again.
            SoundManager* manager = m_manager ? m_manager() : nullptr;
            if (!manager)
                return;
            m_sound = std::make_unique<SteamEngineSound>(m_spec);
            m_sound->Init(manager);
        }
        // The caller's state is constant and does not decide the place: world and point are
        // overwritten in a copy. Only the point of the pair is used, so where "a.limfront" is not
        // found the sound sits on the attachment itself.
        SteamExhaustState placed = state;
        placed.world = m_world;
        placed.point = NamedPoint(m_body, "a.limfront").first;
        m_sound->Update(placed);
    }

private:
    void Drop()
    {
        // The loop is reached through the engine sound, so it has to be stopped before the reset.
        // With no sound built this does nothing, which lets both the destructor and Update call it
        // freely.
        if (m_sound && m_sound->GetLoop())
            m_sound->GetLoop()->Stop();
        m_sound.reset();
    }

    MOVehicle& m_vehicle;
    SpecReference m_spec;
    VehicleSoundManagerSounds::ManagerLookup m_manager;
    W2RenderWorld* m_world;
    VehicleSoundManagerSounds::AttachmentLookup m_attachments;
    std::unique_ptr<SteamEngineSound> m_sound;
    W2AttachmentPoint* m_body = nullptr;
};

} // namespace VehicleSoundManagerSoundsLocal

// Wraps the manager's address in a lookup, which the ramping and steam wrappers copy. The manager
// must therefore outlive them as well as this object.
VehicleSoundManagerSounds::VehicleSoundManagerSounds(SoundManager& manager, W2RenderWorld* world,
                                                     AttachmentLookup attachments, AccessorLookup accessors)
    : VehicleSoundManagerSounds([&manager] { return &manager; }, world, std::move(attachments), std::move(accessors))
{
}

// Any of the lookups may be empty. Without one for attachments no positional sound is made,
// without one for the manager no sound at all, and without one for accessors the asset's spec is
// searched instead.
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
        // A positional sound needs an attachment now, or none is made; a sound at the listener
        // skips the lookup and leaves the point null.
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
    // Placed at the attachment itself so that it has a position from the start; a named point
    // comes later through the wrapper's SetPosition.
    if (point)
        sound->SetPosition(m_world, point, "", Zel::Vector3{0, 0, 0});
    return std::make_unique<VehicleSoundManagerSoundsLocal::ManagedVehicleSound>(
        std::move(sound), *manager, m_world, positional ? &vehicle : nullptr, m_attachments, m_accessors);
}

std::unique_ptr<VehicleRampingSound> VehicleSoundManagerSounds::CreateRampingSound(MOVehicle& vehicle,
                                                                                   const VehicleRampSetup& setup)
{
    // A folder "engine" gives "engine/idle 1.wav", and an empty one "idle 1.wav" without a leading
    // slash. This one file decides whether the asset has a ramping sound.
    const std::string idle = setup.folder.empty() ? std::string("idle 1.wav") : setup.folder + "/idle 1.wav";
    if (setup.thresholds.empty() || !HasFile(setup.asset, idle.c_str()))
        return nullptr;
    // Not tested for null, because HasFile has just found the idle file through the same lookup.
    // The manager is not asked for here; the ramp does that when it first needs to sound.
    CXAutoReference<HolvarAssetAccessor> accessor = m_accessors ? m_accessors(setup.asset) : FindAssetAccessor(setup.asset);
    return std::make_unique<VehicleSoundManagerSoundsLocal::ManagedRampingSound>(vehicle, setup, std::move(accessor),
                                                                                m_manager, m_world, m_attachments);
}

std::unique_ptr<TrainSound> VehicleSoundManagerSounds::CreateTrainSound(const TrainSoundRequest& request, MOVehicle& at)
{
    W2AttachmentPoint* point = m_attachments ? m_attachments(at) : nullptr;
    // Checked before the manager is asked for, so a request that cannot be met does not start one.
    if (!point || !HasFile(request.asset, request.sample.c_str()))
        return nullptr;
    SoundManager* manager = m_manager ? m_manager() : nullptr;
    if (!manager)
        return nullptr;
    const CXAutoReference<HolvarAssetAccessor> accessor =
        m_accessors ? m_accessors(request.asset) : FindAssetAccessor(request.asset);
    SoundHandle<SoundManager::Sound> sound = manager->CreateSound(true, "TrainControls", 0);
    if (!sound || !accessor.Get())
        return nullptr;
    sound->SetCategory(0);
    sound->QueueSample(manager->GetSample(accessor.Get(), request.sample.c_str()));
    sound->SetDistance(request.nearDistance, request.farDistance);
    sound->SetPriority(request.priority);
    sound->SetVolume(std::clamp(request.volume, 0.0f, 1.0f));
    sound->SetLooping(request.loop);
    // Zero or less means the request names no frequency, and the sound's own is left alone.
    if (request.baseFrequency > 0)
        sound->SetFrequency(request.baseFrequency);
    auto made = std::make_unique<VehicleSoundManagerSoundsLocal::ManagedTrainSound>(std::move(sound), m_world,
                                                                                   m_attachments, request.loop);
    // The sound is returned placed but not playing; the caller starts it with Play.
    made->Place(point);
    return made;
}

std::unique_ptr<VehicleSteamExhaust> VehicleSoundManagerSounds::CreateSteamExhaust(MOVehicle& vehicle,
                                                                                  const SpecReference& engineSound)
{
    // A reference to another kind of spec, or to none, gives no steam sound, so the wrapper can
    // build its engine sound from the spec without testing it again.
    if (!engineSound.As<EngineSoundSpec>())
        return nullptr;
    return std::make_unique<VehicleSoundManagerSoundsLocal::ManagedSteamExhaust>(vehicle, engineSound, m_manager,
                                                                                m_world, m_attachments);
}

bool VehicleSoundManagerSounds::HasFile(const KUID& asset, const char* file)
{
    if (!file || !*file)
        return false;
    const CXAutoReference<HolvarAssetAccessor> accessor = m_accessors ? m_accessors(asset) : FindAssetAccessor(asset);
    // Asked as a sample opens it: by its name in lower case.
    std::string name(file);
    // The character is taken as unsigned because tolower is undefined for negative values, which
    // letters outside ASCII can have in a plain char. "Idle 1.WAV" is looked for as "idle 1.wav".
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return accessor.Get() && accessor->HasReadableFile(CXString(name.c_str()));
}

CXAutoReference<HolvarAssetAccessor> VehicleSoundManagerSounds::FindAssetAccessor(const KUID& asset)
{
    SpecReference spec;
    // The lookup gets a local copy, so the caller's id cannot be altered by it.
    KUID wanted = asset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, false);
    // When no spec of this type is found, the result is an empty reference rather than an error,
    // and the callers treat it as a missing file.
    if (HolvarBaseSpec* found = spec.As<HolvarBaseSpec>())
        return CXAutoReference<HolvarAssetAccessor>::Share(found->GetAccessor());
    return CXAutoReference<HolvarAssetAccessor>();
}
