/*
 * Turns the configuration of sound assets into fields that other code can read. A script is filled
 * in two steps: Init stores the owner, accessor and folder, then ReadScript appends one entry per
 * child container. SoundSetSpec runs both from its constructor, while the engine and horn specs
 * read their tags straight into public fields.
 */
#include "kinds/SoundSpecs.h"

#include "files/HolvarAssetAccessor.h"
#include "system/VoskLog.h"

namespace soundspecs {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

} // namespace soundspecs

// The owner pointer and owner KUID stay as they were in the target, so a copy takes over the
// entries but not the owner.
SoundScript& SoundScript::operator=(const SoundScript& other)
{
    if (&other == this)
        return *this;
    m_accessor = other.m_accessor;
    m_folder = other.m_folder;
    m_entries = other.m_entries;
    return *this;
}

SoundScript::~SoundScript()
{
    Clear();
}

// The owner and its KUID are read out before the reference is released. A null spec gives a
// default KUID, and a null folder becomes an empty one.
void SoundScript::Init(SpecReference spec, HolvarAssetAccessor* accessor, const char* folder)
{
    m_owner = spec.Get();
    m_ownerKUID = spec ? spec->GetKUID() : KUID();
    m_accessor = CXAutoReference<HolvarAssetAccessor>::Share(accessor);
    m_folder = folder ? folder : "";
    spec.Release();
}

void SoundScript::Clear()
{
    m_entries.clear();
}

// Entries are appended without clearing, so a second read adds to the first unless Clear runs in
// between.
void SoundScript::ReadScript(const TagContainer& container, float build)
{
    using soundspecs::Tag;
    if (!m_accessor)
        return;
    const bool filesAsValues = HolvarBaseSpec::BuildHundredths(build) >= 250;
    const uint64_t count = container.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const TagContainer child = container.GetSoupAt(i);
        SoundScriptEntry entry;
        entry.trigger = child.GetString(Tag("trigger"));
        std::vector<float> values;
        child.GetFloatArray(Tag("repeat-delay"), values);
        // One number serves as both ends and two give minimum and maximum: 5 reads as 5 to 5, and
        // 2, 8 as 2 to 8.
        if (values.size() == 1)
            entry.repeatDelayMin = entry.repeatDelayMax = values[0];
        else if (values.size() >= 2)
            entry.repeatDelayMin = values[0], entry.repeatDelayMax = values[1];
        entry.attachment = child.GetString(Tag("attachment"));
        values.clear();
        if (child.GetFloatArray(Tag("distance"), values) && values.size() >= 2)
            entry.distanceReference = values[0], entry.distanceMaximum = values[1];
        entry.priority = child.GetInt(Tag("priority"), 1);
        values.clear();
        if (child.GetFloatArray(Tag("value-range"), values) && values.size() >= 2)
            entry.valueLow = values[0], entry.valueHigh = values[1];
        entry.volume = child.GetFloat(Tag("volume"), 1.0f);
        entry.positioned = child.GetFloat(Tag("ambient"), 0.0f) == 0.0f;
        entry.noStartDelay = child.GetBool(Tag("nostartdelay"), false);
        const TagContainer sounds = child.GetSoup(Tag("sound"));
        const uint64_t files = sounds.GetTagCount();
        for (uint64_t j = 0; j < files; ++j) {
            const Zel::PString name = sounds.GetTagName(j);
            const Zel::PString value = sounds.GetString(name);
            // A tag "a" with the value "hum.wav" yields "hum.wav" at build 2.60 and "a" at build
            // 2.40. From 2.50 on, an empty value still falls back to the tag name.
            entry.sounds.push_back(filesAsValues && value.Length() != 0 ? value : name);
        }
        // The entry is stored all the same, with an empty sound list, so readers of the entries
        // must allow for that.
        if (files == 0)
            VoskLog::LogToCurrent(2, "! SoundScript::ReadScript> No sounds selected");
        m_entries.push_back(std::move(entry));
    }
}

// Init has to come first, because ReadScript returns at once while no accessor is set.
SoundSetSpec::SoundSetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : HolvarBaseSpec(kuid, accessor, config)
{
    // The folder of a sound set is the asset's own.
    SoundScript::Init(SpecReference(this), accessor, MakeFilePath("").Text());
    ReadScript(config.GetSoup(soundspecs::Tag("soundscript")), GetBuild());
}

EngineSoundSpec::EngineSoundSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : HolvarBaseSpec(kuid, accessor, config)
{
    using soundspecs::Tag;
    style = config.GetInt(Tag("style"), 0);
    isRamping = config.GetBool(Tag("isramping"), true);
    isFading = config.GetBool(Tag("isfading"), false);
    speedUp = config.GetFloat(Tag("speedup"), 1.0f);
    powerStrokes = config.GetInt(Tag("number-power-strokes"), GetBuild() < 2.8f ? 1 : 2);
    cylinders = config.GetInt(Tag("number-cylinders"), 2);
    slowSounds = config.GetInt(Tag("number-slow-sounds"), 4);
    rampDuration = config.GetFloat(Tag("engine-sound-ramp-duration"), 1.5f);
    config.GetFloatArray(Tag("engine-sound-ramp-up-durations"), rampUpDurations);
    config.GetFloatArray(Tag("engine-sound-ramp-down-durations"), rampDownDurations);
}

HornSoundSpec::HornSoundSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : HolvarBaseSpec(kuid, accessor, config)
{
    threePart = config.GetBool(soundspecs::Tag("three-part"), false);
    // Three parts win when both tags are set, so the two flags are never true together.
    twoPart = config.GetBool(soundspecs::Tag("two-part"), false) && !threePart;
}
