/*
 * Turns trigger events and a changing value into playing sounds, with one state per script entry
 * at the same index. TriggerEvent and SetValue pick the matching entries and hand them to
 * PlayEntry, which starts a sound, adjusts one already held or drops it. The stop notice comes
 * back through OnSoundStopped, which frees the handle and starts the repeat delay. Until Init has
 * bound a script, events are refused and a value is only stored.
 */
#include "SoundScriptObject.h"

#include "system/CXRandomGenerator.h"

#include <algorithm>
#include <string>

SoundScriptObject::~SoundScriptObject()
{
    Clear();
}

void SoundScriptObject::Init(SoundManager* manager, W2RenderWorld* world, int32_t category, SoundScriptOwner* owner,
                             const SoundScript* script)
{
    // Returns before Clear, so a null or empty script leaves an earlier binding as it was.
    if (!script || script->GetEntries().empty())
        return;
    Clear();
    m_manager = manager;
    m_world = world;
    m_category = category;
    m_spec = SpecReference::AcquireWatched(script->GetOwnerPointer());
    m_script = script;
    m_owner = owner;
    m_states.assign(script->GetEntries().size(), EntryState());
}

// A negative fadeOutMs stops the sound at once; zero or more fades it out. The observer is removed
// before the handle goes, so a dropped sound no longer reports here.
void SoundScriptObject::DropSound(EntryState& state, int32_t fadeOutMs)
{
    if (!state.sound)
        return;
    if (fadeOutMs >= 0)
        state.sound->FadeOut(fadeOutMs);
    else
        state.sound->Stop();
    state.sound->RemoveObserver(this);
    state.sound.Reset();
}

void SoundScriptObject::Clear()
{
    m_spec.Release();
    m_script = nullptr;
    m_owner = nullptr;
    m_world = nullptr;
    for (EntryState& state : m_states)
        DropSound(state, 500);
    m_states.clear();
}

void SoundScriptObject::CollectActiveTriggers(std::set<Zel::PString>& out) const
{
    out.clear();
    if (!m_script)
        return;
    const auto& entries = m_script->GetEntries();
    for (size_t i = 0; i < m_states.size() && i < entries.size(); ++i)
        if (m_states[i].sound)
            out.insert(entries[i].trigger);
}

void SoundScriptObject::OnSoundStopped(SoundManager::Sound* sound, int32_t flag)
{
    if (flag != 0 || !m_manager)
        return;
    const double now = m_manager->Now();
    for (EntryState& state : m_states) {
        if (state.sound.Get() != sound)
            continue;
        state.sound->RemoveObserver(this);
        state.sound.Reset();
        // nextTime held only the delay until now: 3.5 becomes 123.5 when the sound stops at 120
        // seconds.
        state.nextTime += now;
    }
}

void SoundScriptObject::PlayEntry(const SoundScriptEntry& entry, EntryState& state)
{
    float level = 1.0f;
    // Equal bounds mean no range and full level, which also avoids dividing by zero. For 10 to 20,
    // a value of 15 gives 0.5, 25 is held at 1, and 10 or less drops the sound. With the bounds
    // swapped the level rises as the value falls.
    if (entry.valueLow != entry.valueHigh) {
        level = (m_value - entry.valueLow) / (entry.valueHigh - entry.valueLow);
        if (level > 1.0f)
            level = 1.0f;
        // Written as a negation so that a NaN level drops the sound too.
        if (!(level > 0.0f)) {
            DropSound(state, 500);
            return;
        }
    }
    // A held sound is not restarted: a repeated event only sets its volume.
    if (state.sound) {
        state.sound->SetVolume(level * entry.volume);
        return;
    }
    const double now = m_manager->Now();
    if (now < state.nextTime || entry.sounds.empty())
        return;
    const Zel::PString& file = entry.sounds[size_t(CXRandomInt(0, int32_t(entry.sounds.size())))];
    const std::string& folder = m_script->GetFolder();
    const std::string path = folder.empty() ? std::string(file.TextOrEmpty())
                                            : folder + (folder.back() == '/' ? "" : "/") + file.TextOrEmpty();
    HolvarAssetAccessor* accessor = m_script->GetScriptAccessor();
    if (entry.positioned && m_owner) {
        state.sound = m_manager->CreateSound(true, VOSK_SOUND_HERE);
        state.sound->QueueSample(m_manager->GetSample(accessor, path.c_str()));
        state.sound->SetPriority(entry.priority);
        W2AttachmentPoint* point = entry.attachment.Length() != 0 ? m_owner->FindAttachmentPoint(entry.attachment.Text())
                                                                  : m_owner->GetAttachmentPoint();
        state.sound->SetPosition(m_world, point, "", Zel::Vector3{0, 0, 0});
        state.sound->SetDistance(entry.distanceReference, entry.distanceMaximum);
        if (!entry.noStartDelay)
            state.sound->SetStartDelay(CXRandomInt(0, 4000));
    } else {
        state.sound = m_manager->CreateSound(false, VOSK_SOUND_HERE);
        state.sound->QueueSample(m_manager->GetSample(accessor, path.c_str()));
    }
    if (state.sound) {
        state.sound->AddObserver(this);
        state.sound->SetVolume(level * entry.volume);
        state.sound->SetLooping(entry.repeatDelayMax <= 0.0f);
        state.sound->SetCategory(m_category);
        state.sound->Play();
    }
    state.nextTime = CXRandomFloat(entry.repeatDelayMin, entry.repeatDelayMax);
    // Without a sound no stop notice will come to add the clock time, so it is added here.
    if (!state.sound)
        state.nextTime += now;
}

bool SoundScriptObject::TriggerEvent(const Zel::PString& name)
{
    if (!m_script || !m_manager)
        return false;
    const char* text = name.TextOrEmpty();
    const bool stop = text[0] == '/';
    // "/horn" stops the entries of "horn". A lone "/" leaves an empty name, which matches nothing,
    // so events cannot reach the entries without a trigger.
    const Zel::PString wanted = stop ? Zel::PString(text + 1) : name;
    bool matched = false;
    const auto& entries = m_script->GetEntries();
    for (size_t i = 0; i < entries.size() && i < m_states.size(); ++i) {
        if (entries[i].trigger != wanted || wanted.Length() == 0)
            continue;
        matched = true;
        if (stop)
            DropSound(m_states[i], -1);
        else
            PlayEntry(entries[i], m_states[i]);
    }
    return matched;
}

void SoundScriptObject::SetValue(float value)
{
    // Stored even while unbound, and Clear leaves it alone, so a newly bound script starts from
    // the last value.
    m_value = value;
    if (!m_script || !m_manager)
        return;
    static const Zel::PString kCarz("carz");
    const auto& entries = m_script->GetEntries();
    for (size_t i = 0; i < entries.size() && i < m_states.size(); ++i)
        if (entries[i].trigger.Length() == 0 || entries[i].trigger == kCarz)
            PlayEntry(entries[i], m_states[i]);
}
