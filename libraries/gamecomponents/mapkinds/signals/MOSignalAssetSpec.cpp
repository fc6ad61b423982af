/*
 * Turns a signal asset's config into the light table, corona names and role marks that its signal
 * objects read. The constructor parses the signal tags from the container it is handed, and Init
 * later adds the mesh, plugin-drawn and trackside data. Lookups by state or light index check
 * their range and answer an empty value outside it, so callers need no test of their own.
 */
#include "signals/MOSignalAssetSpec.h"
#include "signals/MOSignal.h"

#include "containers/TagContainer.h"

#include <algorithm>
#include <cctype>

namespace MOSignalAssetSpecLocal {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// n values for a light list of n: those read (clamped when asked), the rest the default.
std::vector<float> PerLight(const TagContainer& entry, const char* tag, size_t n, float fallback, bool clamp)
{
    std::vector<float> read;
    entry.GetFloatArray(Tag(tag), read);
    // Sizing by n, not by what was read, keeps the lists of a set in step, so a position in lights
    // is valid in the others too. With n = 3 and "flash 1,0" the result is 1, 0, 0; surplus values
    // are dropped.
    std::vector<float> values(n, fallback);
    for (size_t i = 0; i < n && i < read.size(); ++i)
        values[i] = clamp ? std::clamp(read[i], 0.0f, 1.0f) : read[i];
    return values;
}

// GetLightSet returns a reference, so its out-of-range answer has to be an object that outlives
// the call.
const SignalLightSet kNoLights;

} // namespace MOSignalAssetSpecLocal

MOSignalAssetSpec::MOSignalAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : MOSignalSpec(kuid, accessor, config), MeshObjectSpecMixin(static_cast<HolvarBaseSpec&>(*this))
{
    SetFlagBit(MapKindBase::kBitReceivesClicks, true);
    SetFlagBit(kBitSignal, true);
    SetFlagBit(kBitCameraTarget, true);
    ReadSignalTags(config);
}

void MOSignalAssetSpec::Init()
{
    MOSignalSpec::Init();
    InitMeshObject(m_config);
    ReadPluginDrawn(*this, m_config);
    ReadTracksideTags(GetConfig());
}

CXString MOSignalAssetSpec::GetLightCoronaFile(size_t light) const
{
    if (light >= m_lightCoronas.size() || m_lightCoronas[light].empty())
        return CXString();
    return MakeFilePath(m_lightCoronas[light].c_str());
}

MapKindBase* MOSignalAssetSpec::ConstructObject(MapKindWorld* world)
{
    return new MOSignal(world, SpecReference(this));
}

const SignalLightSet& MOSignalAssetSpec::GetLightSet(int32_t state) const
{
    if (state < 0 || state >= kStateCount)
        return MOSignalAssetSpecLocal::kNoLights;
    return m_lightTable[size_t(state)];
}

int32_t MOSignalAssetSpec::StateIndexOf(const char* name)
{
    if (!name)
        return 0;
    const char* p = name;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + (*p - '0');
        // Values up to 1000000 go round again, so the sum never passes 10000009 and a long digit
        // string cannot overflow. The -1 or 40 returned here is then turned away by the range test
        // in ReadSignalTags.
        if (value > 1000000)
            return negative ? -1 : kStateCount; // far outside the table either way
    }
    return int32_t(negative ? -value : value);
}

void MOSignalAssetSpec::ReadSignalTags(const TagContainer& config)
{
    using namespace MOSignalAssetSpecLocal;
    m_lightCoronas.clear();
    const TagContainer signals = config.GetSoup(Tag("signals"));
    const uint64_t count = signals.IsNull() ? 0 : signals.GetTagCount();
    // In this branch "lights" is not read either, so a three-light signal has an empty corona
    // list.
    if (count == 0 || count > uint64_t(kStateCount)) {
        m_hasLightTable = 0;
    } else {
        m_hasLightTable = 1;
        for (uint64_t c = 0; c < count; ++c) {
            // A name without digits counts as state 0, and of two children with the same index the
            // later one replaces the earlier.
            const int32_t index = StateIndexOf(signals.GetTagName(c).TextOrEmpty());
            if (index < 0 || index >= kStateCount)
                continue;
            const TagContainer entry = signals.GetSoupAt(c);
            SignalLightSet set;
            std::vector<float> lights;
            entry.GetFloatArray(Tag("light"), lights);
            // Indices arrive as floats and the cast cuts the fraction: 2.9 becomes light 2.
            for (float f : lights)
                set.lights.push_back(int32_t(f));
            const size_t n = set.lights.size();
            set.flash = PerLight(entry, "flash", n, 0.0f, false);
            set.flashOffset = PerLight(entry, "flash-offset", n, 0.0f, true);
            set.flashDutyCycle = PerLight(entry, "flash-duty-cycle", n, 0.5f, true);
            m_lightTable[size_t(index)] = std::move(set);
        }
        const TagContainer lights = config.GetSoup(Tag("lights"));
        const uint64_t lightCount = lights.IsNull() ? 0 : lights.GetTagCount();
        for (uint64_t l = 0; l < lightCount; ++l) {
            const TagContainer light = lights.GetSoupAt(l);
            // A null child still adds an empty name, because a light finds its corona by position:
            // skipping child 1 would give light 1 the texture of light 2.
            m_lightCoronas.push_back(light.IsNull() ? std::string()
                                                    : std::string(light.GetString(Tag("corona")).TextOrEmpty()));
        }
    }
    m_isDistant = config.GetInt(Tag("distant"), 0);
    m_isHome = config.GetInt(Tag("home"), 0);
    m_isRepeater = config.GetInt(Tag("repeater"), 0);
}
