#pragma once

#include "SoundManager.h"
#include "kinds/SoundSpecs.h"
#include "spec/SpecReference.h"

#include <cstdint>
#include <set>
#include <vector>

class W2AttachmentPoint;
class W2RenderWorld;

// What a sound script's player needs of its owner's mesh: the owner's own
// attachment point and its named ones. Map objects and cab interiors are
// owners; a player without one plays every entry unpositioned.
class SoundScriptOwner
{
public:
    virtual ~SoundScriptOwner() = default;
    virtual W2AttachmentPoint* GetAttachmentPoint() = 0;
    // Null when the mesh has no point of that name.
    virtual W2AttachmentPoint* FindAttachmentPoint(const char* name) = 0;
};

// Plays one sound script for one owner: an entry's sound starts when its
// trigger event arrives or, for continuous entries, while the owner's value
// lies in the entry's range; entries repeat after a random delay counted
// from the moment their sound stopped, or loop when they have no delay.
// Runs on its owner's thread (the world thread, or the main thread for the
// interface); it holds its spec in use while bound.
class SoundScriptObject : public SoundManager::Observer
{
public:
    struct EntryState
    {
        // Global clock seconds; while a sound plays, the delay still to add.
        double nextTime = 0.0;
        SoundHandle<SoundManager::Sound> sound;
    };

    SoundScriptObject() = default;
    ~SoundScriptObject() override;
    SoundScriptObject(const SoundScriptObject&) = delete;
    SoundScriptObject& operator=(const SoundScriptObject&) = delete;

    // Binds only a script with entries.
    void Init(SoundManager* manager, W2RenderWorld* world, int32_t category, SoundScriptOwner* owner,
              const SoundScript* script);
    // "/name" stops the entries of that trigger; true when any matched.
    bool TriggerEvent(const Zel::PString& name);
    // Stores the value and plays the continuous entries.
    void SetValue(float value);
    // The owner's time update: the continuous entries whose repeat delay
    // has passed play again (at the value last stored).
    void Update() { SetValue(m_value); }
    // Unbinds: every sound fades out over 500 ms.
    void Clear();
    void CollectActiveTriggers(std::set<Zel::PString>& out) const;
    void OnSoundStopped(SoundManager::Sound* sound, int32_t flag) override;

    bool IsBound() const { return m_script != nullptr; }
    const std::vector<EntryState>& GetStates() const { return m_states; }

private:
    void PlayEntry(const SoundScriptEntry& entry, EntryState& state);
    void DropSound(EntryState& state, int32_t fadeOutMs);

    float m_value = 0.0f;
    SoundManager* m_manager = nullptr;
    W2RenderWorld* m_world = nullptr;
    SpecReference m_spec;
    const SoundScript* m_script = nullptr;
    SoundScriptOwner* m_owner = nullptr;
    std::vector<EntryState> m_states;
    int32_t m_category = 0;
};
