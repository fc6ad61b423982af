/*
 * Holds the state of a draw method and derives from it the defines, variant name and description
 * of a program. Configure, BindLight and Init change the light and shadow state; AddDefines and
 * GetVariantName then read that state to say how the program is built and what it is called.
 * Describe and ConfigureFromDescription convert the state to and from a ProgramDescription, with
 * light and shadow types stored as names instead of numbers. Subclasses add to these steps through
 * virtual overrides.
 */
#include "methods/DrawMethod.h"

#include "frame/DrawLightRecord.h"
#include "manager/RenderServerManager.h"
#include "methods/DefineList.h"
#include "methods/DrawMethodRegistry.h"
#include "options/RenderOptionsState.h"

#include <strings.h>

namespace E2 {

namespace {

// The order must follow LightType, because the enum value is used as the table index and the
// position found is returned as the type.
const char* const kDrawMethodLightTypes[] = {"Main", "Point", "Spot", "None"};
// Indexed by ShadowKind in the same way, for depth kinds as well as received shadows.
const char* const kDrawMethodShadowKinds[] = {"NoShadow", "StandardShadow", "PSSMShadow"};

// Returns the position of the name, or -1 for null or unknown text; the count must match the
// table's length.
int32_t DrawMethodFindName(const char* const* names, int32_t count, const char* text)
{
    if (!text)
        return -1;
    for (int32_t i = 0; i < count; ++i)
        if (strcasecmp(names[i], text) == 0)
            return i;
    return -1;
}

bool DrawMethodServerCapability(int32_t index)
{
    RenderServerManager* server = RenderServerManager::GetPublished();
    // With no published server, a capability counts as unsupported.
    return server && server->IsFeatureSupported(index);
}

} // namespace

const char* DrawMethod::LightTypeName(int32_t type)
{
    return type >= 0 && type < 4 ? kDrawMethodLightTypes[type] : "";
}

const char* DrawMethod::ShadowKindName(int32_t kind)
{
    return kind >= 0 && kind < 3 ? kDrawMethodShadowKinds[kind] : "";
}

int32_t DrawMethod::LightTypeFromName(const char* text)
{
    return DrawMethodFindName(kDrawMethodLightTypes, 4, text);
}

int32_t DrawMethod::ShadowKindFromName(const char* text)
{
    return DrawMethodFindName(kDrawMethodShadowKinds, 3, text);
}

// Program and registry index start out equal. The light type, depth kind and fog come from the
// member defaults: no light, no depth kind, fog on.
DrawMethod::DrawMethod(int32_t registryIndex, int32_t shadowType, bool depthWrite, bool depthTest, int32_t depthCompare)
    : m_depthWrite(depthWrite ? 1 : 0), m_depthTest(depthTest ? 1 : 0), m_depthCompare(depthCompare),
      m_shadowType(shadowType), m_programIndex(registryIndex), m_registryIndex(registryIndex)
{
    // A new method takes the server's current shadow options; those without
    // a setter start at 0.
    m_pcfFilter = GetFilteredShadows() ? 1 : 0;
    m_variableBias = GetVariableShadowBias() ? 1 : 0;
    m_variableCameraBias = GetCameraShadowBias() ? 1 : 0;
    m_variableDerivativeBias = GetDerivativeShadowBias() ? 1 : 0;
    m_showSplits = GetShowShadowSplits() ? 1 : 0;
    m_sampleCount = GetShadowSamples();
    m_splitCount = GetShadowSplitCount();
}

// Stores the types without touching the registry index; subclasses that depend on it choose it in
// their overrides.
void DrawMethod::Configure(int32_t shadowType, int32_t lightType)
{
    m_shadowType = shadowType;
    m_lightType = lightType;
}

// The registry index keeps the method's own place, while the program index may be redirected to a
// debug program: mode 1 gives 20 and mode 2 gives 21, the last of the 22 programs. The debug mode
// is read at this moment, so storing new options does not by itself move the program index.
void DrawMethod::SetRegistryIndex(int32_t index)
{
    m_registryIndex = index;
    m_programIndex = index;
    if (DrawMethodRegistry::IsDebugReplaceable(index) && (m_debugRenderMode == 1 || m_debugRenderMode == 2))
        m_programIndex = 19 + m_debugRenderMode;
}

Zel::PString DrawMethod::GetOutputName() const
{
    if (m_debugRenderMode == 1 && m_depthKind == kNoShadow)
        return Zel::PString("DebugOutput");
    return GetOutputSegmentName();
}

std::string DrawMethod::GetDisplayName() const
{
    // Joins type and variant, as in "AlphaDraw-MainLight-Main-Fog".
    return std::string(GetTypeName().TextOrEmpty()) + "-" + GetVariantName();
}

// Goes through the virtual Configure, so a subclass can choose a new index for the light. The
// pointer is kept without copying the record, which must therefore stay alive while the method is
// bound to it. A shadow texture with fewer than 2 layers means a standard shadow, and 2 or more
// mean PSSM.
void DrawMethod::BindLight(const DrawLightRecord* record, bool shadowsAllowed)
{
    m_light = record;
    // Without a record the method falls back to the main light and keeps its current shadow type.
    if (!record)
        Configure(m_shadowType, kLightMain);
    else if (record->shadowTexture && shadowsAllowed)
        Configure(record->shadowLayers < 2 ? kStandardShadow : kPSSMShadow, record->lightType);
    else
        Configure(kNoShadow, record->lightType);
}

// Leaves the depth comparison alone, unlike SetDepthWrite, which resets it.
void DrawMethod::SetDepthState(bool test, bool write)
{
    m_depthTest = test ? 1 : 0;
    m_depthWrite = write ? 1 : 0;
}

void DrawMethod::SetDepthWrite(bool write)
{
    m_depthWrite = write ? 1 : 0;
    m_depthTest = 1;
    m_depthCompare = 2;
}

DrawMethodOptions DrawMethod::GetOptions() const
{
    DrawMethodOptions o;
    o.splitCount = m_splitCount;
    o.pcfFilter = m_pcfFilter;
    o.variableShadowBias = m_variableBias;
    o.variableCameraShadowBias = m_variableCameraBias;
    o.variablePartialDerivativeShadowBias = m_variableDerivativeBias;
    o.shadowTexCoordsInFragment = m_texCoordsInFragment;
    o.showSplits = m_showSplits;
    // One member fills both mode fields; StoreOptions reads back only pssmMode.
    o.generationMode = m_pssmMode;
    o.pssmMode = m_pssmMode;
    o.pcfRandomOffset = m_pcfRandomOffset;
    o.shadowSampleCount = m_sampleCount;
    o.debugRenderMode = m_debugRenderMode;
    return o;
}

void DrawMethod::StoreOptions(const DrawMethodOptions& o)
{
    m_pcfFilter = o.pcfFilter;
    m_variableBias = o.variableShadowBias;
    m_variableCameraBias = o.variableCameraShadowBias;
    m_variableDerivativeBias = o.variablePartialDerivativeShadowBias;
    m_texCoordsInFragment = o.shadowTexCoordsInFragment;
    m_showSplits = o.showSplits;
    m_pssmMode = o.pssmMode;
    // The member is a single byte; AddDefines and GetVariantName act on the values 1 and 2.
    m_pcfRandomOffset = static_cast<uint8_t>(o.pcfRandomOffset);
    m_sampleCount = o.shadowSampleCount;
    m_splitCount = o.splitCount;
    m_debugRenderMode = o.debugRenderMode;
}

// Assigns the members directly instead of calling Configure, so the registry index stays as it
// was.
void DrawMethod::Init(int32_t lightType, int32_t depthKind, int32_t shadowType, const DrawMethodOptions& options)
{
    m_lightType = lightType;
    m_depthKind = depthKind;
    m_shadowType = shadowType;
    StoreOptions(options);
}

void DrawMethod::ConfigureFromDescription(const ProgramDescription& d)
{
    // Init is virtual, so a subclass override also receives the options. A name that is not in the
    // tables arrives as -1.
    Init(LightTypeFromName(d.lightTypeName.Text()), ShadowKindFromName(d.depthKindName.Text()),
         ShadowKindFromName(d.shadowTypeName.Text()), d.options);
}

void DrawMethod::Describe(ProgramDescription& d) const
{
    d.lightTypeName = Zel::PString(LightTypeName(m_lightType));
    d.depthKindName = Zel::PString(ShadowKindName(m_depthKind));
    d.shadowTypeName = Zel::PString(ShadowKindName(m_shadowType));
    d.options = GetOptions();
    // Cleared here for methods that have no such option; DepthDrawMethod writes its own values
    // after this call.
    d.options.firstOption = 0;
    // The server's PSSM mode at the time of the call: it has no setter.
    d.options.generationMode = 0;
}

// The list does not merge entries, so an override that calls this first places its own defines
// after these.
void DrawMethod::AddDefines(const MaterialTraits*, DefineList& defines) const
{
    switch (m_lightType) {
    case kLightMain:
        defines.Add("LIGHT_TYPE_MAIN");
        break;
    case kLightPoint:
        defines.Add("LIGHT_TYPE_POINT");
        break;
    case kLightSpot:
        defines.Add("LIGHT_TYPE_SPOT");
        break;
    // kLightNone adds no light define.
    default:
        break;
    }
    if (m_fog)
        defines.Add("DO_STD_FOG");
    defines.Add("MAX_PSSM_SPLITS", "6");
    if (m_shadowType == kStandardShadow) {
        defines.Add("USE_SHADOW_MAP");
        defines.Add("NUM_PSSM_SPLITS", "1");
    } else if (m_shadowType == kPSSMShadow) {
        defines.Add("USE_SHADOW_MAP");
        defines.Add("USE_PSSM_SHADOWS");
        if (m_pssmMode == kPSSMMultiViewport) {
            defines.Add("USE_MULTI_VIEW_PSSM_SHADOWS");
            // This adds the define when the flag is off, and the general shadow checks below add
            // it when the flag is on, so a multi-viewport program gets it exactly once either way.
            if (!m_texCoordsInFragment)
                defines.Add("GENERATE_SHADOW_TEX_COORDS_IN_FRAG");
        }
        defines.Add("NUM_PSSM_SPLITS", m_splitCount);
        // With 4 splits this gives 8 and 12, that is 2 vertices per line and 3 per triangle for
        // each split.
        defines.Add("NUM_VERTS_FOR_LINES", 2 * m_splitCount);
        defines.Add("NUM_VERTS_FOR_POLYS", 3 * m_splitCount);
    }
    // The filter and bias defines matter only to a program that receives a shadow, so they are
    // left out otherwise.
    if (m_shadowType != kNoShadow) {
        if (m_variableBias)
            defines.Add("VARIABLE_SHADOW_BIAS");
        if (m_variableCameraBias)
            defines.Add("VARIABLE_CAMERA_SHADOW_BIAS");
        if (m_variableDerivativeBias)
            defines.Add("VARIABLE_PARTIAL_DERIV_SHADOW_BIAS");
        if (m_texCoordsInFragment)
            defines.Add("GENERATE_SHADOW_TEX_COORDS_IN_FRAG");
        if (m_showSplits)
            defines.Add("SHOW_PSSM_SPLITS");
        if (m_pcfRandomOffset == 1)
            defines.Add("PCF_RANDOM_OFFSET_SCREEN_SPACE");
        else if (m_pcfRandomOffset == 2)
            defines.Add("PCF_RANDOM_OFFSET_WORLD_SPACE");
        if (m_pcfFilter) {
            defines.Add("USE_PCF_FILTER");
            defines.Add("NUM_SHADOW_SAMPLES", m_sampleCount);
        }
        // Asked of the server on every call, so the result depends on which server is published
        // when the program is built.
        if (DrawMethodServerCapability(4))
            defines.Add("SUPPORTS_PCF_PSSM_FILTERING");
        if (DrawMethodServerCapability(10))
            defines.Add("HAS_AMD_PSSM_PCF_BUG");
    }
    if (m_debugRenderMode == 1)
        defines.Add("DEBUG_FLAT_COLOR");
    else if (m_debugRenderMode == 2)
        defines.Add("DEBUG_UNLIT");
}

// Encodes the options as suffixes in a fixed order. An option that changes the defines needs a
// suffix here too, or two different builds would share one variant name. A main-light alpha method
// with fog and a standard-mode PSSM shadow of 4 splits, with the other options off, gives
// "MainLight-Main-Fog-PSSMStdShdw-sp4-vTex".
std::string DrawMethod::GetVariantName() const
{
    std::string name = GetOutputSegmentName().TextOrEmpty();
    if (m_lightType == kLightMain)
        name += "-Main";
    else if (m_lightType == kLightPoint)
        name += "-Point";
    else if (m_lightType == kLightSpot)
        name += "-Spot";
    if (m_fog)
        name += "-Fog";
    if (m_shadowType == kStandardShadow) {
        name += "-Shdw";
    } else if (m_shadowType == kPSSMShadow) {
        static const char* const modes[] = {"Std", "Inst", "GSInst", "MltVw"};
        name += "-PSSM";
        // A mode outside the table adds no text instead of reading past its end.
        name += m_pssmMode >= 0 && m_pssmMode < 4 ? modes[m_pssmMode] : "";
        name += "Shdw-sp" + std::to_string(m_splitCount);
    }
    if (m_shadowType != kNoShadow) {
        if (m_variableBias)
            name += "-vb";
        if (m_variableCameraBias)
            name += "-vcb";
        if (m_variableDerivativeBias)
            name += "-vpdb";
        // This suffix marks the flag being off, the reverse of its neighbours.
        if (!m_texCoordsInFragment)
            name += "-vTex";
        if (m_showSplits)
            name += "-splt";
    }
    // From here on the suffixes do not depend on the shadow type, whereas AddDefines emits the
    // offset and filter defines only with a shadow.
    if (m_pcfRandomOffset == 1)
        name += "-rndScnSpc";
    else if (m_pcfRandomOffset == 2)
        name += "-rndWldSpc";
    if (m_pcfFilter)
        name += "-pcfs" + std::to_string(m_sampleCount);
    if (m_debugRenderMode == 1)
        name += "-Flat";
    else if (m_debugRenderMode == 2)
        name += "-Unlit";
    return name;
}

} // namespace E2
