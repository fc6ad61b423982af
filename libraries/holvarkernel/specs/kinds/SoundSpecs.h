#pragma once

#include "files/HolvarAssetAccessor.h"
#include "memory/CXAutoReference.h"
#include "memory/CXSafePointer.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/SpecReference.h"

#include <cstdint>
#include <string>
#include <vector>

// One entry of a "soundscript" container: which files to play, when (on a
// trigger event, or whenever the owner's value lies in the range) and how.
struct SoundScriptEntry
{
    // Empty for a continuous entry.
    Zel::PString trigger;
    float repeatDelayMin = 0.0f;
    float repeatDelayMax = 0.0f;
    float valueLow = 0.0f;
    float valueHigh = 0.0f;
    // The owner's attachment point; empty for the owner's own point.
    Zel::PString attachment;
    float distanceReference = 50.0f;
    float distanceMaximum = 150.0f;
    float volume = 1.0f;
    bool positioned = true;
    bool noStartDelay = false;
    int32_t priority = 1;
    std::vector<Zel::PString> sounds;
};

// The parsed "soundscript" container of one asset: its entries, the spec
// that holds it (watched, not held), the asset's accessor and the folder of
// the sound files inside the asset.
class SoundScript
{
public:
    SoundScript() = default;
    SoundScript(const SoundScript& other) { *this = other; }
    SoundScript& operator=(const SoundScript& other);
    virtual ~SoundScript();

    // Watches the spec, takes the accessor and gives back the spec
    // reference it was handed.
    void Init(SpecReference spec, HolvarAssetAccessor* accessor, const char* folder);
    // One entry per child container; nothing without an accessor. Files
    // are listed as values from build 2.50 on, as tag names before.
    void ReadScript(const TagContainer& container, float build);
    void Clear();

    const std::vector<SoundScriptEntry>& GetEntries() const { return m_entries; }
    HolvarAssetAccessor* GetScriptAccessor() const { return m_accessor.Get(); }
    const std::string& GetFolder() const { return m_folder; }
    // The spec, or null once it has gone.
    MarrowinSpec* GetOwner() const { return m_owner.Get(); }
    const CXSafePointer<MarrowinSpec>& GetOwnerPointer() const { return m_owner; }
    const KUID& GetOwnerKUID() const { return m_ownerKUID; }

private:
    std::vector<SoundScriptEntry> m_entries;
    CXSafePointer<MarrowinSpec> m_owner;
    KUID m_ownerKUID;
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    std::string m_folder;
};

// "soundset": an asset whose content is one sound script.
class SoundSetSpec : public HolvarBaseSpec, public SoundScript
{
public:
    SoundSetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
};

// "enginesound": the files and transition lengths of an engine's sound.
class EngineSoundSpec : public HolvarBaseSpec
{
public:
    EngineSoundSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    int32_t style = 0;
    bool isRamping = true;
    bool isFading = false;
    float speedUp = 1.0f;
    int32_t powerStrokes = 2;
    int32_t cylinders = 2;
    int32_t slowSounds = 4;
    float rampDuration = 1.5f;
    std::vector<float> rampUpDurations;
    std::vector<float> rampDownDurations;
};

// "hornsound": a horn of three parts (start, loop, stop), two parts
// (start then loop) or one file.
class HornSoundSpec : public HolvarBaseSpec
{
public:
    HornSoundSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    bool threePart = false;
    bool twoPart = false;
};
