/*
 * Turns a bogey asset's configuration into axle, drive and wheel-animation figures, and builds
 * bogeys from it for a vehicle. The constructor enters the asset's track-sound rules under the
 * spec's own address, and the destructor withdraws them by that same address. Init must run before
 * MeshConfig, which decides by the wheel distance Init has read whether looping animations are
 * taken out.
 */
#include "specs/BogeyAssetSpec.h"

#include "animation/AnimationCache.h"
#include "animation/AnimationResource.h"
#include "manager/KOBSpecLookup.h"
#include "specs/MOVehicleAssetSpec.h"
#include "specs/TrackSoundSpec.h"

#include <string>
#include "vehicle/MOVehicle.h"
#include "vehicle/oBogey.h"

bool IsBogeySpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const BogeyAssetSpec*>(spec) != nullptr;
}

BogeyAssetSpec::BogeyAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : BogeySpec(kuid, accessor, config)
{
    RegisterTrackSounds(config.GetSoup(TagContainer::MakeTagName("track-sound")), this);
}

BogeyAssetSpec::~BogeyAssetSpec()
{
    UnregisterTrackSounds(this);
}

void BogeyAssetSpec::Init()
{
    BogeySpec::Init();
    const TagContainer& config = GetConfig();
    m_animDist = config.GetFloat(TagContainer::MakeTagName("animdist"), 0.0f);
    m_directDrive = config.GetInt(TagContainer::MakeTagName("direct-drive"), 0) != 0;
    m_axleOffsets.clear();
    // An absent or empty list gives the two default axles, so the list is never empty once Init
    // has run.
    if (!config.GetFloatArray(TagContainer::MakeTagName("axle-offsets"), m_axleOffsets) || m_axleOffsets.empty())
        m_axleOffsets = {-2.5f, 2.5f};
    // Cleared first, so both figures stay 0 when the wheels do not turn or the animation cannot be
    // loaded.
    m_wheelFrames = m_wheelFramesPerSecond = 0;
    if (m_animDist != 0.0f && GetAccessor()) {
        const CXAutoReference<AnimationResource> wheels = GetAnimationResource(GetAccessor(), CXString("anim.kin"));
        if (wheels) {
            m_wheelFrames = wheels->GetFrameCount();
            m_wheelFramesPerSecond = wheels->GetFramesPerSecond();
        }
    }
}

TagContainer BogeyAssetSpec::MeshConfig() const
{
    const TagContainer& config = GetConfig();
    const Zel::PString table = TagContainer::MakeTagName("mesh-table");
    if (config.GetSoup(table).GetTagCount() == 0) {
        // The default mesh: the file stem of this spec, or of the vehicle its
        // alias names, with ".pm".
        CXString stem = GetFileNameBase();
        KUID alias = config.GetAsKUID(TagContainer::MakeTagName("alias"), KUID::Null());
        if (!alias.IsNull()) {
            SpecReference vehicle;
            // A failed lookup is not an error: the mesh then keeps this spec's own file stem.
            KOBGetSpecFromAsset(vehicle, nullptr, alias, &IsVehicleSpec, true, false);
            if (vehicle)
                stem = vehicle->GetFileNameBase();
        }
        TagContainer entry = TagContainer::MakeNew();
        const std::string file = std::string(stem.Text() ? stem.Text() : "") + ".pm";
        entry.SetString(TagContainer::MakeTagName("mesh"), Zel::PString(file.c_str()));
        entry.SetInt(TagContainer::MakeTagName("auto-create"), 1);
        TagContainer defaults = TagContainer::MakeNew();
        defaults.SetSoup(TagContainer::MakeTagName("default"), entry);
        TagContainer copy = TagContainer::MakeNew();
        copy.CopyFrom(config);
        copy.SetSoup(table, defaults);
        return copy;
    }
    // The build is in hundredths, so 2.19 compares as 219 and is converted, while 2.20 compares as
    // 220 and is not.
    if (m_animDist == 0.0f || GetBuildHundredths() >= 220)
        return config;
    const Zel::PString loop = TagContainer::MakeTagName("animation-loop-speed");
    TagContainer copy = TagContainer::MakeNew();
    copy.CopyFrom(config);
    const TagContainer meshes = copy.GetSoup(table);
    for (uint64_t i = 0; i < meshes.GetTagCount(); ++i) {
        TagContainer entry = meshes.GetSoupAt(i);
        // An entry without a loop speed keeps its "anim", since only looping animations clash with
        // wheels turned by the vehicle.
        if (!entry.IsAssigned() || entry.GetFloat(loop, 0.0f) == 0.0f)
            continue;
        entry.RemoveTag(TagContainer::MakeTagName("anim"));
        entry.SetFloat(loop, 0.0f);
    }
    return copy;
}

oBogey* BogeyAssetSpec::CreateObject(MOVehicle& vehicle, bool noSaveFlag)
{
    if (!IsValid())
        return nullptr;
    // The no-save choice is handed on from the caller, so a bogey can follow its vehicle in being
    // left out of saves.
    auto* bogey = new oBogey(SpecReference(this), vehicle);
    bogey->SetNoSave(noSaveFlag);
    return bogey;
}
