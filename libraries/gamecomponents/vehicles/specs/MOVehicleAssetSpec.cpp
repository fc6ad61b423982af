/*
 * Reads a traincar's configuration, resolves the specs it names, measures its mesh and builds
 * vehicles from the result. The constructor reads the number fonts, Init reads the other settings
 * and the cached ".traincar" figures, and LinkSpecs then checks engine, bogeys and alias and works
 * out the tractive effort. Precache measures the mesh through an installed source and writes the
 * figures that a later ReadTraincarData picks up. CreateVehicle relies on all of this, as the
 * cached bogey count decides how many bogeys a vehicle gets. Bogey, sound and interior references
 * are shared under one mutex, m_lazyLock.
 */
#include "specs/MOVehicleAssetSpec.h"
#include "specs/PantographAssetSpec.h"

#include "assetapi/KOBAssetData.h"
#include "manager/KOBSpecLookup.h"
#include "manager/MWSpecFactory.h"
#include "manager/SpecsManager.h"
#include "results/VoskLogContext.h"
#include "specs/VehicleEngineFigures.h"
#include "specs/VehicleMeshSource.h"
#include "table/MeshTableSpecMixin.h"
#include "world/VehicleEffects.h"
#include "spec/EngineSpecCache.h"
#include "vehicle/MOVehicle.h"
#include "vehicle/oBogey.h"
#include "world/VehicleWorld.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace MOVehicleAssetSpecLocal {

constexpr double kPi = 3.14159265358979323846;

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// A list of exactly three numbers on 0..255 as a colour, else the default.
void ReadColour(const TagContainer& config, const char* name, float out[4], const float fallback[4])
{
    std::vector<float> values;
    // A list of another length is ignored as a whole, so a colour never mixes configured and
    // default components.
    if (config.GetFloatArray(Tag(name), values) && values.size() == 3) {
        // Values are scaled, then clamped: 51 gives 0.2 and 300 gives 1.0. A NaN becomes 0,
        // because fmax returns its other argument.
        for (int i = 0; i < 3; ++i)
            out[i] = std::fmin(std::fmax(values[size_t(i)] / 255.0f, 0.0f), 1.0f);
        out[3] = 1.0f;
        return;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = fallback[i];
}

// The listed values, then the default; a plain number fills slot 0.
void ReadBeams(const TagContainer& config, const char* name, float fallback, float (&out)[20])
{
    for (float& v : out)
        v = fallback;
    std::vector<float> values;
    const Zel::PString tag = Tag(name);
    if (config.GetTagKind(tag) != 0 && config.GetFloatArray(tag, values) && !values.empty()) {
        // Entries after the twentieth are dropped, which keeps a long list inside the array. A
        // list of two values sets slots 0 and 1 and leaves the default in the other 18.
        for (size_t i = 0; i < values.size() && i < 20; ++i)
            out[i] = values[i];
    } else {
        out[0] = config.GetFloat(tag, fallback);
    }
}

// Atomic because Precache may load it on one thread while another installs a source. While it is
// null, Precache does nothing.
std::atomic<MOVehicleAssetSpec::MeshSource> g_meshSource{nullptr};

// One token of a running-number list: 2 to 8 digits.
bool ReadToken(const char*& p, int32_t& value)
{
    int length = 0;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        ++p;
        ++length;
        // Stopping at the ninth digit keeps accepted values at 99999999 or less, so the narrowing
        // to int32_t below cannot lose anything.
        if (length > 8)
            return false;
    }
    if (length < 2)
        return false;
    value = int32_t(v);
    // A number must be followed by the end, a comma or a dash, so "12a" and "12 ,13" make the
    // whole list invalid.
    return *p == '\0' || *p == ',' || *p == '-';
}

// Walks the list; calls visit(first, last) per item. False for an invalid list.
template <typename Visit>
bool WalkRunningNumbers(const char* text, Visit&& visit)
{
    if (!text || !*text)
        return false;
    const char* p = text;
    for (;;) {
        int32_t a = 0;
        if (!ReadToken(p, a))
            return false;
        int32_t b = a;
        if (*p == '-') {
            ++p;
            // A range must rise and have just two ends: "20-10", "10-10" and "10-20-30" are all
            // refused.
            if (!ReadToken(p, b) || b <= a || *p == '-')
                return false;
        }
        // A visitor that returns false ends the walk with success, and the rest of the text is not
        // checked. A caller that stops early must have validated the list beforehand.
        if (!visit(a, b))
            return true;
        if (*p == '\0')
            return true;
        // After a comma another number is required, so a trailing comma as in "12," fails in the
        // next ReadToken.
        ++p; // ','
    }
}

} // namespace MOVehicleAssetSpecLocal

// Finds the mesh table in order of preference: the spec's own, then that of the vehicle its alias
// names, then a single entry made from a file stem. The plain configuration comes back, still
// without a table, when the alias cannot be resolved or the stem is empty.
TagContainer MOVehicleAssetSpec::MeshConfig() const
{
    using MOVehicleAssetSpecLocal::Tag;
    const TagContainer& config = GetConfig();
    const Zel::PString tableTag = Tag("mesh-table");
    if (config.GetSoup(tableTag).GetTagCount() != 0)
        return config;
    SpecReference aliased;
    const MOVehicleAssetSpec* source = this;
    const KUID alias = config.GetAsKUID(Tag("alias"), KUID::Null());
    if (!alias.IsNull()) {
        KUID wanted = alias;
        KOBGetSpecFromAsset(aliased, nullptr, wanted, &IsVehicleSpec, true, false);
        source = aliased.As<MOVehicleAssetSpec>();
        if (!source)
            return config;
    }
    TagContainer table = TagContainer::MakeNew();
    const TagContainer theirs = source->GetConfig().GetSoup(tableTag);
    if (source != this && theirs.GetTagCount() != 0) {
        table.CopyFrom(theirs);
    } else {
        // With the stem "wagon" the entry names "wagon_body/wagon_body.pm".
        const std::string stem = source->GetFileNameBase().Text() ? source->GetFileNameBase().Text() : "";
        if (stem.empty())
            return config;
        TagContainer entry = TagContainer::MakeNew();
        entry.SetString(Tag("mesh"), Zel::PString((stem + "_body/" + stem + "_body.pm").c_str()));
        entry.SetInt(Tag("auto-create"), 1);
        table.SetSoup(Tag("default"), entry);
    }
    // Mesh paths taken from the aliased vehicle are relative to that asset. Each entry that names
    // no asset therefore gets the source's KUID; without it GetBodyMeshFile would look for the
    // file in this spec's own asset.
    if (source != this)
        for (uint64_t i = 0; i < table.GetTagCount(); ++i)
            if (TagContainer entry = table.GetSoupAt(i); entry.IsAssigned() && !entry.HasTag(Tag("mesh-asset")))
                entry.SetKUID(Tag("mesh-asset"), source->GetKUID());
    TagContainer copy = TagContainer::MakeNew();
    copy.CopyFrom(config);
    copy.SetSoup(tableTag, table);
    return copy;
}

// Uses the "default" entry, or the first one when the table has no "default". On failure both
// outputs are left untouched.
bool MOVehicleAssetSpec::GetBodyMeshFile(KUID& asset, std::string& file) const
{
    using MOVehicleAssetSpecLocal::Tag;
    const TagContainer table = MeshConfig().GetSoup(Tag("mesh-table"));
    TagContainer entry = table.GetSoup(Tag("default"));
    if (!entry.IsAssigned() && table.GetTagCount() != 0)
        entry = table.GetSoupAt(0);
    const Zel::PString mesh = entry.IsAssigned() ? entry.GetString(Tag("mesh")) : Zel::PString();
    if (mesh.Length() == 0)
        return false;
    // An entry without a "mesh-asset" means a file of this asset.
    asset = entry.GetAsKUID(Tag("mesh-asset"), KUID::Null());
    if (asset.IsNull())
        asset = GetKUID();
    file = mesh.TextOrEmpty();
    return true;
}

// The same answer for a vehicle known only by its KUID. It is false as well when no vehicle spec
// is found for it.
bool MOVehicleAssetSpec::BodyMeshFileOf(const KUID& vehicle, KUID& asset, std::string& file)
{
    SpecReference found;
    KUID wanted = vehicle;
    KOBGetSpecFromAsset(found, nullptr, wanted, &IsVehicleSpec, false, false);
    const auto* spec = found.As<MOVehicleAssetSpec>();
    return spec && spec->GetBodyMeshFile(asset, file);
}

bool IsVehicleSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const MOVehicleAssetSpec*>(spec) != nullptr;
}

// Adds up the items: "12,20-24" counts 1 + 5 = 6. Numbers listed twice count twice, so "10-12,11"
// gives 4. An invalid list, or a total too large for int32_t, gives 0; the sum is kept in 64 bits
// so that the limit can be tested.
int32_t MOVehicleAssetSpec::CountRunningNumbers(const char* text)
{
    int64_t count = 0;
    const bool ok = MOVehicleAssetSpecLocal::WalkRunningNumbers(text, [&](int32_t a, int32_t b) {
        count += int64_t(b) - a + 1;
        return true;
    });
    return ok && count <= INT32_MAX ? int32_t(count) : 0;
}

int32_t MOVehicleAssetSpec::PickRunningNumber(const char* text, int32_t index)
{
    // Counting walks the complete list first, so an error near its end is found even though the
    // walk below stops at the chosen item.
    if (index < 0 || index >= CountRunningNumbers(text))
        return -1;
    int32_t found = -1;
    int64_t left = index;
    // Skips whole items until the index falls inside one. For index 3 in "12,20-24" the first item
    // leaves 2, which lies within the five numbers of the second, so the result is 20 + 2 = 22.
    MOVehicleAssetSpecLocal::WalkRunningNumbers(text, [&](int32_t a, int32_t b) {
        const int64_t n = int64_t(b) - a + 1;
        if (left < n) {
            found = int32_t(a + left);
            return false;
        }
        left -= n;
        return true;
    });
    return found;
}

MOVehicleAssetSpec::MOVehicleAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : MOVehicleSpec(kuid, accessor, config)
{
    using MOVehicleAssetSpecLocal::Tag;
    // The same defaults that ReadLights falls back to, so GetBeamValue has usable figures before
    // Init has run.
    for (float& v : m_lowBeam)
        v = 2.0f;
    for (float& v : m_highBeam)
        v = 1.0f;
    m_disableExtraTrackSounds = config.GetInt(Tag("disable-extra-track-sounds"), 0) != 0;
    ReadFonts(config);
    SetFlagBit(kBitVehicleKind, true);
}

MOVehicleAssetSpec::~MOVehicleAssetSpec() = default;

// Gives each digit of each font a file path and, where the path is valid, a glyph source. It runs
// from the constructor, so it takes the configuration as an argument and needs nothing that Init
// sets.
void MOVehicleAssetSpec::ReadFonts(const TagContainer& config)
{
    using MOVehicleAssetSpecLocal::Tag;
    const int32_t fonts = config.GetInt(Tag("fonts"), -1);
    std::string path = config.GetString(Tag("fonts-path")).TextOrEmpty();
    // Assets older than build 2.5 may leave out "fonts-path" and are then looked up under their
    // file stem. Newer ones without it use the bare "_alpha_numbers" folder.
    if (path.empty() && IsBuildBelow(2.5f))
        path = GetFileNameBase().Text() ? GetFileNameBase().Text() : "";
    // A missing, zero or negative count means no fonts. A larger count is cut to kMaxFonts, which
    // also bounds the glyph index used below.
    m_fontCount = fonts <= 0 ? 0 : (fonts > int32_t(kMaxFonts) ? kMaxFonts : uint32_t(fonts));
    const bool legacy = !IsBuildAtLeastHundredths(390);
    for (uint32_t f = 0; f < m_fontCount; ++f)
        for (uint32_t d = 0; d < 10; ++d) {
            char file[64];
            // A single font has no letter in its file names: digit 7 is "alphanumber_7.tga". With
            // several fonts the second one's 7 is "alphanumber_7b.tga".
            if (fonts == 1)
                std::snprintf(file, sizeof file, "alphanumber_%u.tga", d);
            else
                std::snprintf(file, sizeof file, "alphanumber_%u%c.tga", d, char('a' + f));
            const std::string relative = path + "_alpha_numbers/" + file;
            // A fonts path that leaves the asset names no file of it.
            const CXString full = MakeFilePath(relative.c_str());
            // Ten slots per font, so digit 7 of the second font goes to slot 17.
            m_glyphPaths[f * 10 + d] = full;
            if (!full.IsEmpty())
                m_glyphs[f * 10 + d].SetSource(GetAccessor(), full, legacy);
        }
}

// Fills the bogey list either from the "bogeys" table or, only when that is empty, from the
// numbered tags. An entry's position is the bogey number by which CreateVehicle asks for it, so
// the order must be kept.
void MOVehicleAssetSpec::ReadBogeys(const TagContainer& config)
{
    using MOVehicleAssetSpecLocal::Tag;
    m_bogeys.clear();
    const TagContainer list = config.GetSoup(Tag("bogeys"));
    if (list.GetTagCount() != 0) {
        for (uint64_t i = 0; i < list.GetTagCount(); ++i) {
            const TagContainer b = list.GetSoupAt(i);
            VehicleBogeyEntry e;
            // An entry without a bogey is still added, as leaving it out would shift the numbers
            // of those after it.
            e.kuid = b.GetAsKUID(Tag("bogey"), KUID::Null());
            e.reversed = b.GetInt(Tag("reversed"), 0) != 0;
            e.sideplayPermitted = b.GetInt(Tag("sideplay-permitted"), 0) != 0;
            e.rotationPermitted = b.GetInt(Tag("rotation-permitted"), 1) != 0;
            m_bogeys.push_back(e);
        }
        return;
    }
    // The first missing number ends the list: "bogey", "bogey-1" and "bogey-3" give two entries.
    for (int i = 0;; ++i) {
        char name[32];
        if (i == 0)
            std::snprintf(name, sizeof name, "bogey");
        else
            std::snprintf(name, sizeof name, "bogey-%d", i);
        VehicleBogeyEntry e;
        e.kuid = config.GetAsKUID(Tag(name), KUID::Null());
        // A reversed bogey is named by the same tag with "-r" added, such as "bogey-r" or
        // "bogey-2-r". It is tried only when the plain tag names nothing.
        if (e.kuid.IsNull()) {
            std::strncat(name, "-r", sizeof name - std::strlen(name) - 1);
            e.kuid = config.GetAsKUID(Tag(name), KUID::Null());
            e.reversed = true;
        }
        if (e.kuid.IsNull())
            break;
        m_bogeys.push_back(e);
    }
}

void MOVehicleAssetSpec::ReadLights(const TagContainer& config)
{
    using MOVehicleAssetSpecLocal::Tag;
    m_tailLights.clear();
    const TagContainer tails = config.GetSoup(Tag("tail-lights"));
    for (uint64_t i = 0; i < tails.GetTagCount(); ++i) {
        const TagContainer t = tails.GetSoupAt(i);
        m_tailLights.push_back(
            {t.GetString(Tag("effect")).TextOrEmpty(), t.GetInt(Tag("light-is-on-front-end"), 0) != 0});
    }
    m_signals.clear();
    const TagContainer signals = config.GetSoup(Tag("classification-signals"));
    for (uint64_t i = 0; i < signals.GetTagCount(); ++i) {
        const TagContainer s = signals.GetSoupAt(i);
        VehicleClassificationSignal c;
        c.effect = s.GetString(Tag("effect")).TextOrEmpty();
        const std::string type = s.GetString(Tag("type")).TextOrEmpty();
        // An unknown type is taken as timetabled.
        c.type = type == "extra" ? 1 : (type == "following" ? 2 : 0);
        std::vector<float> window;
        // The window is taken only as a complete pair; otherwise both times keep the entry's
        // initial values.
        if (s.GetFloatArray(Tag("display-time"), window) && window.size() == 2) {
            c.displayTimeStart = window[0];
            c.displayTimeEnd = window[1];
        }
        m_signals.push_back(c);
    }
    const float white[4] = {1, 1, 1, 1};
    const float ditch[4] = {1, 0.8f, 0.8f, 1};
    MOVehicleAssetSpecLocal::ReadColour(config, "light_color", m_lightColor, white);
    MOVehicleAssetSpecLocal::ReadColour(config, "ditch_color", m_ditchColor, ditch);
    MOVehicleAssetSpecLocal::ReadBeams(config, "low_beam_value", 2.0f, m_lowBeam);
    MOVehicleAssetSpecLocal::ReadBeams(config, "high_beam_value", 1.0f, m_highBeam);
    m_flashScale = config.GetFloat(Tag("flash_scale"), 1.0f);
}

// Reads the suspension figures from the engine's configuration and then from the vehicle's. It
// needs m_engineSpecKUID, so Init must have set that before the call.
void MOVehicleAssetSpec::ReadSuspension(const TagContainer& config)
{
    using MOVehicleAssetSpecLocal::kPi;
    using MOVehicleAssetSpecLocal::Tag;
    // Each tag falls back to the value already held, so a second reading changes only what it
    // names. The limits are stored in radians but configured in degrees: 3 is stored as about
    // 0.0524, and the held value is turned back into degrees to serve as the default.
    auto readFrom = [&](const TagContainer& c) {
        m_suspensionStiffness = c.GetFloat(Tag("suspension-stiffness"), m_suspensionStiffness);
        m_suspensionDamping = c.GetFloat(Tag("suspension-damping"), m_suspensionDamping);
        m_suspensionPitchLimit =
            float(c.GetFloat(Tag("suspension-pitch-limit"), float(m_suspensionPitchLimit / kPi * 180.0)) * kPi / 180.0);
        m_suspensionRollLimit =
            float(c.GetFloat(Tag("suspension-roll-limit"), float(m_suspensionRollLimit / kPi * 180.0)) * kPi / 180.0);
    };
    if (std::shared_ptr<EngineSpec> engine = GetEngineSpec())
        readFrom(VehicleEngineFigures::Of(*engine).config);
    // Read last, so that the vehicle's own tags win over the engine's.
    readFrom(config);
}

void MOVehicleAssetSpec::Init()
{
    using MOVehicleAssetSpecLocal::Tag;
    MOVehicleSpec::Init();
    const TagContainer& config = GetConfig();
    // Each vehicle makes its meshes from the table; the spec keeps only
    // whether the vegetation plug-in draws them all (bit 39). Its legacy
    // table, "<stem>_body", has no plug-in and no "night" mesh.
    std::vector<KUID> plugins;
    const TagContainer table = config.GetSoup(Tag("mesh-table"));
    for (uint64_t i = 0; i < table.GetTagCount(); ++i)
        plugins.push_back(MeshTableSpecMixin::RenderPluginOf(table.GetSoupAt(i), *this));
    SetPluginDrawn(plugins);
    ReadTracksideTags(config);
    // Bit 26 is the one CreateVehicle tests before it gives a new vehicle a numbered name.
    for (int bit : {4, 11, 26, 35, 36})
        SetFlagBit(bit, true);
    std::vector<float> offset;
    if (config.GetFloatArray(Tag("tunnelcamoffset"), offset) && offset.size() == 3)
        for (int i = 0; i < 3; ++i)
            m_tunnelCameraOffset[i] = offset[size_t(i)];
    ReadBogeys(config);
    ReadLights(config);
    m_interiorLightTexture = config.GetString(Tag("interior-light-texture"));
    std::vector<float> interior;
    if (config.GetFloatArray(Tag("interior-light-color"), interior) && interior.size() == 3) {
        for (int i = 0; i < 3; ++i)
            m_interiorLightColor[i] = interior[size_t(i)];
        m_interiorLightColor[3] = 1.0f;
    }
    const TagContainer numbers = config.GetSoup(Tag("vehicle-running-numbers"));
    m_runningNumberList = numbers.GetString(Tag("running-numbers")).TextOrEmpty();
    // An invalid list leaves the count at 0 even though its text is kept.
    m_runningNumberCount = CountRunningNumbers(m_runningNumberList.c_str());
    // Presence is stored apart from the value, so that a configured increment of 0 can be told
    // from a missing tag.
    m_incrementFrontPresent = numbers.HasTag(Tag("multiple-unit-increment-front"));
    m_incrementFront = numbers.GetInt(Tag("multiple-unit-increment-front"), 0);
    m_incrementRearPresent = numbers.HasTag(Tag("multiple-unit-increment-rear"));
    m_incrementRear = numbers.GetInt(Tag("multiple-unit-increment-rear"), 0);
    m_pantographKUID = config.GetAsKUID(Tag("pantograph"), KUID::Null());
    m_engineSoundKUID = config.GetAsKUID(Tag("enginesound"), KUID::Null());
    m_hornSoundKUID = config.GetAsKUID(Tag("hornsound"), KUID::Null());
    m_cabinMuffle = config.GetFloat(Tag("cabin_muffle"), 0.4f);
    m_smoke.shade = config.GetFloat(Tag("smoke_shade"), 0.4f);
    m_smoke.random = config.GetFloat(Tag("smoke_random"), 2.0f);
    m_smoke.slowLife = config.GetFloat(Tag("smoke_slowlife"), 2.0f);
    m_smoke.fastLife = config.GetFloat(Tag("smoke_fastlife"), 0.5f);
    m_smoke.height = config.GetFloat(Tag("smoke_height"), 0.0f);
    m_smoke.fastSpeed = config.GetFloat(Tag("smoke_fastspeed"), 15.0f);
    // All four components of the start colour take the shade, while the fourth component of the
    // end colour is 0.
    for (int i = 0; i < 4; ++i) {
        m_smoke.color[i] = m_smoke.shade;
        m_smoke.endColor[i] = i < 3 ? m_smoke.shade : 0.0f;
    }
    // With the default randomness of 2.0 both cone sizes are 0.6.
    m_smoke.coneSize[0] = m_smoke.coneSize[1] = 0.3f * m_smoke.random;
    m_effectSpecs.Register(config, SpecReference(this), true);
    // The exhaust effect is built from m_smoke, so this has to come after every smoke field has
    // been set.
    m_exhaustSmokeSpecId =
        m_effectSpecs.Keep(CXAutoReference<PFXEmitterSpec>::Share(VehicleEffects::MakeExhaustSpec(m_smoke).Get()));
    m_isLocomotive = config.GetInt(Tag("engine"), -1) == 1;
    m_realEngine = config.GetInt(Tag("real-engine"), 1) == 1;
    // No vehicle is lighter than 1000, whatever its configuration says; a missing mass gives the
    // same figure.
    m_mass = std::fmax(config.GetFloat(Tag("mass"), 0.0f), 1000.0f);
    m_maxCompressionStress = config.GetFloat(Tag("max-coupler-compression-stress"), m_maxCompressionStress);
    m_maxExpansionStress = config.GetFloat(Tag("max-coupler-expansion-stress"), m_maxExpansionStress);
    m_maxCoupleVelocity = config.GetFloat(Tag("max-couple-velocity"), m_maxCoupleVelocity);
    m_cabinSway = config.GetFloat(Tag("cabinsway"), m_cabinSway);
    m_maxCouplerGap = config.GetFloat(Tag("max-coupler-gap"), m_maxCouplerGap);
    m_useCouplerSounds = config.GetInt(Tag("use-coupler-sounds"), m_useCouplerSounds ? 1 : 0) != 0;
    m_engineSpecKUID = config.GetAsKUID(Tag("enginespec"), KUID::Null());
    m_tender = config.GetInt(Tag("tender"), 0) != 0;
    // Has to follow the reading of "enginespec" above, by which the engine's suspension figures
    // are found.
    ReadSuspension(config);
    const KUID alias = config.GetAsKUID(Tag("alias"), KUID::Null());
    // Only a vehicle without an alias asks for its mesh to be measured, and only while no figures
    // are cached for it.
    if (alias.IsNull() && !KOBHasCachedAssetSoup(MOVehicleSpec::GetKUID(), ".traincar"))
        RequestPrecache();
    ReadTraincarData();
}

// Takes over the figures that PrecacheMesh cached. Without cached data the fields keep what they
// hold, so it can be called again later, as LinkSpecs does for a vehicle with an alias.
void MOVehicleAssetSpec::ReadTraincarData()
{
    using MOVehicleAssetSpecLocal::Tag;
    const TagContainer data = KOBGetCachedAssetSoup(MOVehicleSpec::GetKUID(), ".traincar", false);
    if (!data.IsAssigned() || data.IsNull())
        return;
    m_frontLength = data.GetFloat(Tag("frontlength"), m_frontLength);
    m_backLength = data.GetFloat(Tag("backlength"), m_backLength);
    m_frontPivot = data.GetFloat(Tag("frontpivot"), m_frontPivot);
    m_backPivot = data.GetFloat(Tag("backpivot"), m_backPivot);
    // The counts fall back to 0 rather than to the held value, so a cached table that lacks one
    // resets it.
    m_bogeyCount = data.GetInt(Tag("bogeycount"), 0);
    m_pantographCount = data.GetInt(Tag("pantographcount"), 0);
    m_outsideViewCount = data.GetInt(Tag("outsideviewcount"), 0);
    std::vector<float> centre;
    if (data.GetFloatArray(Tag("a.centerofmass"), centre) && centre.size() == 3)
        for (int i = 0; i < 3; ++i)
            m_centerOfMass[i] = centre[size_t(i)];
    m_dualCabs = data.GetInt(Tag("dual-cabs"), 0) != 0;
    // Keeps both half lengths at 0.5 or more, so that zero or negative cached figures cannot give
    // a vehicle without length.
    m_frontLength = std::fmax(m_frontLength, 0.5f);
    m_backLength = std::fmax(m_backLength, 0.5f);
}

void MOVehicleAssetSpec::SetDefaultScript()
{
    // Asks the configuration rather than m_isLocomotive, so the answer does not depend on Init
    // having run. The test is the same as the one Init makes.
    if (GetConfig().GetInt(MOVehicleAssetSpecLocal::Tag("engine"), -1) == 1)
        SetCoreScript("locomotive.gsl", "Locomotive");
    else
        SetCoreScript("vehicle.gsl", "Vehicle");
}

// Looks in the shared cache first and makes the spec from the asset's configuration only on a
// miss. The result is null when no engine is named or its configuration cannot be had, and callers
// must test for that.
std::shared_ptr<EngineSpec> MOVehicleAssetSpec::GetEngineSpec() const
{
    if (m_engineSpecKUID.IsNull())
        return nullptr;
    if (std::shared_ptr<EngineSpec> cached = EngineSpecCache::Find(m_engineSpecKUID))
        return cached;
    const TagContainer config = KOBGetAssetConfig(m_engineSpecKUID);
    if (!config.IsAssigned() || config.IsNull())
        return nullptr;
    return EngineSpecCache::Make(m_engineSpecKUID, config, KOBGetConfigBuild(config));
}

// Only a locomotive gets the default interior. Another vehicle that names none returns a null KUID
// with the flag false. The flag pointer may be null.
KUID MOVehicleAssetSpec::CabInteriorOf(const TagContainer& config, bool* substituted)
{
    using MOVehicleAssetSpecLocal::Tag;
    if (substituted)
        *substituted = false;
    const KUID own = config.GetAsKUID(Tag("interior"), KUID::Null());
    if (!own.IsNull() || config.GetInt(Tag("engine"), -1) != 1)
        return own;
    if (substituted)
        *substituted = true;
    return kDefaultInterior;
}

SpecReference MOVehicleAssetSpec::GetInteriorSpec() const
{
    // LinkSpecs stores the reference under the same lock, so the copy returned here is never half
    // written.
    std::lock_guard<std::mutex> hold(m_lazyLock);
    return m_interiorSpec;
}

// Resolves what the vehicle depends on, after Init has read the KUIDs. A missing engine, bogey or
// aliased vehicle makes it return false, as does a failure of the base class; a missing interior
// or pantograph does not.
bool MOVehicleAssetSpec::LinkSpecs()
{
    using MOVehicleAssetSpecLocal::Tag;
    m_interiorKUID = CabInteriorOf(GetConfig(), &m_usesDefaultInterior);
    if (m_usesDefaultInterior) {
        char text[160];
        std::snprintf(text, sizeof text, "MapObjectSpec::LinkSpecs> Locomotive %s is missing an interior",
                      MOVehicleSpec::GetKUID().ToString().TextOrEmpty());
        VoskLogContext::LogToCurrent(2, text, MOVehicleSpec::GetKUID());
    }
    if (!m_interiorKUID.IsNull()) {
        SpecReference interior;
        KUID wanted = m_interiorKUID;
        KOBGetSpecFromAsset(interior, nullptr, wanted, &SpecTypeTestFor<TrainInteriorSpec>, false, false);
        // The lookup above runs without the lock, which is held only to store the result. A spec
        // that is not a train interior is stored as an empty reference.
        std::lock_guard<std::mutex> hold(m_lazyLock);
        m_interiorSpec = interior.As<TrainInteriorSpec>() ? interior : SpecReference();
    }
    if (!MOVehicleSpec::LinkSpecs())
        return false;
    const std::shared_ptr<EngineSpec> engine = GetEngineSpec();
    if (!engine)
        return false;
    // Stays 1.0 when no bogey is driven directly, which leaves the steam formula below undivided.
    float diameter = 1.0f;
    for (VehicleBogeyEntry& entry : m_bogeys) {
        SpecReference spec;
        KUID wanted = entry.kuid;
        KOBGetSpecFromAsset(spec, nullptr, wanted, &IsBogeySpec, false, false);
        const BogeyAssetSpec* bogey = spec.As<BogeyAssetSpec>();
        if (!bogey)
            return false;
        if (bogey->IsDirectDrive()) {
            // The wheel's travel in one turn is its circumference, so an animdist of 4.4 gives a
            // diameter of about 1.4. The member keeps the first non-zero diameter, while the local
            // holds that of the last directly driven bogey for the steam formula.
            diameter = float(bogey->GetAnimDist() / MOVehicleAssetSpecLocal::kPi);
            if (m_drivingWheelDiameter == 0.0f)
                m_drivingWheelDiameter = diameter;
        }
    }
    const VehicleEngineFigures figures = VehicleEngineFigures::Of(*engine);
    // A standstill power of 150 gives 120000. This serves only as the default for a missing
    // "max-tractive-effort".
    const float characteristic = figures.standstillPower * 800.0f;
    m_maxTractiveEffort = GetConfig().GetFloat(Tag("max-tractive-effort"), characteristic);
    // Kept before the fallback below, so the configured figure can still be told from a
    // substituted one.
    m_configuredTractiveEffort = m_maxTractiveEffort;
    // Only a locomotive without a positive effort gets a substitute; other vehicles may stay at 0.
    if (m_maxTractiveEffort <= 0.0f && m_isLocomotive) {
        m_maxTractiveEffort = 120000.0f;
        // For steam the effort is worked out from the cylinders instead, and a "cabin_muffle" that
        // is not configured defaults to 1.0 in place of Init's 0.4.
        if (figures.steam) {
            m_cabinMuffle = GetConfig().GetFloat(Tag("cabin_muffle"), 1.0f);
            const double n = double(figures.pistonCount);
            // With two pistons, a low safety-valve pressure of 1000, a volume difference of 0.05
            // and a diameter of 1.5 this is 1000000 * 0.84 * 0.05 * 1.273 / 1.5, or about 35644.
            const double value = figures.safetyValveLowPressure * 1000.0 * (n * 0.42) *
                                 (figures.pistonVolumeMax - figures.pistonVolumeMin) * 1.273 / double(diameter);
            // A diameter of 0 makes the quotient infinite or NaN, which must not reach the
            // physics, so the effort becomes 0.
            m_maxTractiveEffort = std::isfinite(value) ? float(value) : 0.0f;
        }
    }
    m_currentTractiveEffortLimit = m_maxTractiveEffort;
    const KUID alias = GetConfig().GetAsKUID(Tag("alias"), KUID::Null());
    if (!alias.IsNull()) {
        SpecReference aliased;
        KUID wanted = alias;
        KOBGetSpecFromAsset(aliased, nullptr, wanted, &IsVehicleSpec, true, false);
        const MOVehicleAssetSpec* other = aliased.As<MOVehicleAssetSpec>();
        // An alias must lead straight to a vehicle that has no alias itself. Chains are refused,
        // which also rules out two vehicles naming each other.
        if (!other || !other->GetConfig().GetAsKUID(Tag("alias"), KUID::Null()).IsNull())
            return false;
        ReadTraincarData();
    }
    if (!m_pantographKUID.IsNull()) {
        KUID wanted = m_pantographKUID;
        KOBGetSpecFromAsset(m_pantographSpec, nullptr, wanted, &SpecTypeTestFor<PantographSpec>, false, false);
    }
    return true;
}

// Returns a copy of the entry with its spec looked up on first use. A number past the list uses
// entry 0, so a mesh with two bogey points and one listed bogey gets the same bogey twice. An
// empty list gives an entry without a spec.
VehicleBogeyEntry MOVehicleAssetSpec::GetBogeyEntry(uint32_t index)
{
    if (m_bogeys.empty())
        return VehicleBogeyEntry();
    if (index >= m_bogeys.size())
        index = 0;
    std::lock_guard<std::mutex> hold(m_lazyLock);
    VehicleBogeyEntry& entry = m_bogeys[index];
    // A failed lookup leaves the reference empty, so the next call tries again.
    if (!entry.spec) {
        KUID wanted = entry.kuid;
        KOBGetSpecFromAsset(entry.spec, nullptr, wanted, &IsBogeySpec, false, false);
    }
    return entry;
}

SpecReference MOVehicleAssetSpec::GetEngineSoundSpec()
{
    if (m_engineSoundKUID.IsNull())
        return SpecReference();
    // Test, lookup and copy share one hold of the lock, so two callers cannot fill the reference
    // at the same time. GetHornSoundSpec works in the same way.
    std::lock_guard<std::mutex> hold(m_lazyLock);
    if (!m_engineSoundSpec) {
        KUID wanted = m_engineSoundKUID;
        KOBGetSpecFromAsset(m_engineSoundSpec, nullptr, wanted, &SpecTypeTestFor<EngineSoundSpec>, false, false);
    }
    return m_engineSoundSpec;
}

SpecReference MOVehicleAssetSpec::GetHornSoundSpec()
{
    if (m_hornSoundKUID.IsNull())
        return SpecReference();
    std::lock_guard<std::mutex> hold(m_lazyLock);
    if (!m_hornSoundSpec) {
        KUID wanted = m_hornSoundKUID;
        KOBGetSpecFromAsset(m_hornSoundSpec, nullptr, wanted, &SpecTypeTestFor<HornSoundSpec>, false, false);
    }
    return m_hornSoundSpec;
}

float MOVehicleAssetSpec::GetBeamValue(uint32_t index, bool high) const
{
    // Coronas past the table use its last value; a value that cannot divide is the default.
    const float value = (high ? m_highBeam : m_lowBeam)[index < kBeamValues ? index : kBeamValues - 1];
    // A configured 0 therefore reads as 2.0 for the low beam and 1.0 for the high one, and index
    // 25 reads slot 19.
    return value > 0.0f && std::isfinite(value) ? value : (high ? 1.0f : 2.0f);
}

// Compares the track groups of both assets. An asset that cannot be found, or that is not marked
// "istrack", is never compatible.
bool MOVehicleAssetSpec::IsCompatibleWithTrack(const KUID& track)
{
    SpecReference spec;
    KUID wanted = track;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, false);
    HolvarBaseSpec* trackSpec = spec.As<HolvarBaseSpec>();
    if (!trackSpec || trackSpec->GetConfig().GetInt(MOVehicleAssetSpecLocal::Tag("istrack"), 0) == 0)
        return false;
    KUIDSet own, theirs;
    CollectGroupsInGroup(kTrackGroupRoot, own);
    trackSpec->CollectGroupsInGroup(kTrackGroupRoot, theirs);
    // Groups restrict only when both sides have some; if either has none, the two fit.
    if (own.Size() == 0 || theirs.Size() == 0)
        return true;
    for (const KUID& g : own)
        if (theirs.Contains(g))
            return true;
    return false;
}

// Measures the vehicle from the named points of its mesh and caches the result for
// ReadTraincarData. When either end point is missing it logs a warning and returns false before
// anything is cached, though fields have already changed by then.
bool MOVehicleAssetSpec::PrecacheMesh(const VehicleMeshPoints& mesh)
{
    float front = 0.0f, back = 0.0f;
    const bool haveFront = mesh.GetPointY("a.limfront", front);
    const bool haveBack = mesh.GetPointY("a.limback", back);
    // The front lies towards negative y, so a point at -8.5 gives a front length of 8.5.
    if (haveFront)
        m_frontLength = -front;
    if (haveBack)
        m_backLength = back;
    float y = 0.0f;
    // Pivots are positive towards the front: "a.bog0" at -6 gives 6 and "a.bog1" at 6 gives -6.
    // Without its point a pivot sits at that end of the vehicle, so the lengths have to be settled
    // first.
    m_frontPivot = mesh.GetPointY("a.bog0", y) ? -y : m_frontLength;
    m_backPivot = mesh.GetPointY("a.bog1", y) ? -y : -m_backLength;
    // Counts from 0 up to the first missing number: points 0, 1 and 3 count as two. The limit ends
    // the search for meshes with very many points.
    auto countPoints = [&](const char* format, int limit) {
        int n = 0;
        char name[32];
        for (;; ++n) {
            std::snprintf(name, sizeof name, format, n);
            if (n >= limit || !mesh.HasPoint(name))
                return n;
        }
    };
    m_bogeyCount = countPoints("a.bog%d", 1000);
    m_pantographCount = countPoints("a.pant%d", 2);
    m_outsideViewCount = countPoints("a.outsideview%d", 1000);
    if (!haveFront || !haveBack) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "MOVehicleSpec::PrecacheMesh> Train data was not cached for '%s' - problems found with asset",
                      GetDescription().Text());
        VoskLogContext::LogToCurrent(2, text, MOVehicleSpec::GetKUID());
        return false;
    }
    float minimum[3], maximum[3];
    // A mesh without bounds, or without any width along the first axis, keeps the centre of mass
    // already held.
    if (mesh.GetBounds(minimum, maximum) && maximum[0] > minimum[0]) {
        m_centerOfMass[0] = (minimum[0] + maximum[0]) / 2.0f;
        m_centerOfMass[1] = (minimum[1] + maximum[1]) / 2.0f + 0.3f * (maximum[1] - minimum[1]) / 2.0f;
        m_centerOfMass[2] = maximum[2] / 4.0f;
    }
    m_dualCabs = mesh.HasPoint("a.cabback");
    using MOVehicleAssetSpecLocal::Tag;
    // The tag names have to match those in ReadTraincarData, since that is how the figures come
    // back without the mesh being measured again.
    TagContainer data = TagContainer::MakeNew();
    data.SetFloat(Tag("frontlength"), m_frontLength);
    data.SetFloat(Tag("backlength"), m_backLength);
    data.SetFloat(Tag("frontpivot"), m_frontPivot);
    data.SetFloat(Tag("backpivot"), m_backPivot);
    data.SetInt(Tag("bogeycount"), m_bogeyCount);
    data.SetInt(Tag("pantographcount"), m_pantographCount);
    data.SetInt(Tag("outsideviewcount"), m_outsideViewCount);
    data.SetBool(Tag("dual-cabs"), m_dualCabs);
    data.SetFloatArray(Tag("a.centerofmass"), m_centerOfMass, 3);
    KOBMergeCachedAssetSoup(MOVehicleSpec::GetKUID(), ".traincar", data);
    return true;
}

float MOVehicleAssetSpec::RestrictMeshRadius(float radius) const
{
    // Written as a negated comparison so that a NaN is also raised to 0.05; a plain less-than test
    // would let it through.
    if (!(radius >= 0.05f))
        radius = 0.05f;
    // A radius of 80 is logged and cut to 50.
    if (radius > 50.0f) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "MOVehicleSpec::RestrictMeshRadius> restricting oversized traincar radius from %f to 50.0m",
                      double(radius));
        VoskLogContext::LogToCurrent(2, text, MOVehicleSpec::GetKUID());
        radius = 50.0f;
    }
    return radius;
}

void MOVehicleAssetSpec::SetMeshSource(MeshSource source)
{
    MOVehicleAssetSpecLocal::g_meshSource.store(source);
}

void MOVehicleAssetSpec::Precache(W2WorldState* world)
{
    // The source may also return no mesh, in which case the held and cached figures stay as they
    // are. The points are owned here and freed once they have been measured.
    if (MeshSource source = MOVehicleAssetSpecLocal::g_meshSource.load())
        if (std::unique_ptr<VehicleMeshPoints> mesh = source(*this, world))
            PrecacheMesh(*mesh);
}

// Makes a bare vehicle, without the bogeys and engine that CreateVehicle adds. A world that is not
// a VehicleWorld gets null.
MapKindBase* MOVehicleAssetSpec::ConstructObject(MapKindWorld* world)
{
    auto* vehicles = dynamic_cast<VehicleWorld*>(world);
    return vehicles ? new MOVehicle(vehicles, SpecReference(this)) : nullptr;
}

// Builds a complete vehicle, or returns null. Flag 1 asks for a numbered name, flag 4 keeps the
// vehicle and its bogeys out of saves, and any of 2, 4 and 8 keeps it off the world's object list.
// Flags of 5 thus give a named, unsaved vehicle that is not on that list.
MOVehicle* MOVehicleAssetSpec::CreateVehicle(VehicleWorld* world, uint32_t flags)
{
    if (!IsValid() || !world)
        return nullptr;
    // Checked before the vehicle is made, so a missing engine leaves nothing to undo.
    const std::shared_ptr<EngineSpec> engine = GetEngineSpec();
    if (!engine)
        return nullptr;
    auto* vehicle = new MOVehicle(world, SpecReference(this));
    vehicle->OnCreated();
    vehicle->SetSavedFlag((flags & 4) == 0);
    if ((flags & 1) && HasFlagBit(26))
        vehicle->AssignNumberedName();
    // The cached count from the mesh sets the number of bogeys, not the length of the configured
    // list. A bogey whose spec cannot be found is left out, and the others keep their numbers.
    for (int32_t i = 0; i < m_bogeyCount; ++i) {
        VehicleBogeyEntry entry = GetBogeyEntry(uint32_t(i));
        if (BogeyAssetSpec* bogeySpec = entry.spec.As<BogeyAssetSpec>())
            if (oBogey* bogey = bogeySpec->CreateObject(*vehicle, (flags & 4) != 0)) {
                bogey->SetReversed(entry.reversed);
                bogey->SetSideplayPermitted(entry.sideplayPermitted);
                bogey->SetRotationPermitted(entry.rotationPermitted);
                // The first two pivots are the cached "a.bog0" and "a.bog1"
                // points' (the others' come with the meshes' points).
                if (i == 0)
                    bogey->SetPivotOffset(GetFrontPivot());
                else if (i == 1)
                    bogey->SetPivotOffset(GetBackPivot());
            }
    }
    if (!vehicle->SetEngineSpec(engine)) {
        // Nothing else holds it: it leaves the world's vehicle list as it goes.
        delete vehicle;
        return nullptr;
    }
    // Comes after the engine has been accepted, so a vehicle deleted above was never on the object
    // list.
    if ((flags & 0xE) == 0)
        world->AddToObjects(*vehicle);
    // Its script starts with the world's next delayed initialisation (a
    // world without scripts starts none).
    vehicle->JoinWorldScripts();
    return vehicle;
}

namespace MOVehicleAssetSpecLocal {

// One factory for all the spec kinds here: the type argument picks the class to build and the
// constructor's text names the kind it serves.
template <typename Spec>
class VehicleKindFactory final : public MWSpecFactory
{
public:
    explicit VehicleKindFactory(const char* kind) : MWSpecFactory(kind) {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        // The non-throwing form returns null when there is no memory for the spec, so the caller
        // sees a failed creation instead of an allocation exception.
        return new (std::nothrow) Spec(kuid, accessor, config);
    }
};

} // namespace MOVehicleAssetSpecLocal

// Ties each kind name to its spec class. It has to run before assets of these kinds are loaded
// through the manager.
void RegisterVehicleSpecFactories(SpecsManager& manager)
{
    InstallVehicleMeshSource();
    manager.RegisterFactory(new MOVehicleAssetSpecLocal::VehicleKindFactory<MOVehicleAssetSpec>("traincar"));
    manager.RegisterFactory(new MOVehicleAssetSpecLocal::VehicleKindFactory<BogeyAssetSpec>("bogey"));
    manager.RegisterFactory(new MOVehicleAssetSpecLocal::VehicleKindFactory<PantographAssetSpec>("pantograph"));
}
