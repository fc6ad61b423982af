#include "materials/BaseMaterial.h"
#include "materials/RenderMaterialManager.h"

#include <initializer_list>

namespace E2 {
namespace {

using BuiltInName = Zel::PString;

struct BuiltInDefinition
{
    const char* name;
    int32_t type;
    int32_t masked;
    int32_t blend;
    std::initializer_list<std::pair<const char*, int32_t>> textures;
    std::initializer_list<const char*> uniforms;
    std::initializer_list<std::pair<const char*, int32_t>> blocks;
    std::initializer_list<std::pair<std::pair<const char*, const char*>, int32_t>> functions;
    const char* baseShader;
    std::initializer_list<std::pair<const char*, const char*>> defines;
    bool speedTree;
};

constexpr int32_t kBuiltInLit = BaseMaterial::kLit, kBuiltInUnlit = BaseMaterial::kUnlit,
                  kBuiltInTerrain = BaseMaterial::kTerrain, kBuiltInTree = BaseMaterial::kSpeedTree;
constexpr int32_t kBuiltInNoMask = 0, kBuiltInMask = BaseMaterial::kMasked,
                  kBuiltInDepthMask = BaseMaterial::kDepthMasked;
constexpr int32_t kBuiltInNoBlend = 1, kBuiltInAlphaCoverage = 3;

void AddBuiltInTexture(BaseMaterial& m, const char* name, int32_t index)
{
    m.AddSlot(BaseMaterial::Slot{BuiltInName(name), BaseMaterial::kSlotTexture, BaseMaterial::kSourceUser, index, 0});
}

void AddBuiltInUniform(BaseMaterial& m, const char* name)
{
    m.AddSlot(BaseMaterial::Slot{BuiltInName(name), BaseMaterial::kSlotUniform, BaseMaterial::kSourceUser, 0, 0});
}

void AddBuiltInBlock(BaseMaterial& m, const char* name, int32_t index)
{
    // Only the SpeedTree instance data is a whole buffer.
    const bool bulk = std::string_view(name) == "SpeedTreeInstanceData";
    m.AddBlockBinding(BlockBinding{BuiltInName(name), index, !bulk});
}

#define STD3 "matDiffuse", "matSpecular", "specPower"
#define T0                                                                                                             \
    {                                                                                                                  \
        "USE_TEX0", "1"                                                                                                \
    }
#define T0B                                                                                                            \
    {"USE_TEX0", "1"},                                                                                                 \
    {                                                                                                                  \
        "DO_SIMPLE_BUMP", "1"                                                                                          \
    }
#define TS                                                                                                             \
    {"USE_TEX0", "1"},                                                                                                 \
    {                                                                                                                  \
        "USE_SAMPLE_INTERP", "1"                                                                                       \
    }
#define TSB                                                                                                            \
    {"USE_TEX0", "1"}, {"USE_SAMPLE_INTERP", "1"},                                                                     \
    {                                                                                                                  \
        "DO_SIMPLE_BUMP", "1"                                                                                          \
    }
#define ST                                                                                                             \
    {"USE_TEX0", "1"}, {"USE_TEX1", "1"}, {"DEFERRED_RENDER", "1"}, {"LIGHTING_MODEL_DEFERRED", "true"},               \
        {"SPEEDTREE_Z_UP", "1"}, {"SPEEDTREE_RHCS", "1"},                                                              \
    {                                                                                                                  \
        "WIND_LOD_FULL", "true"                                                                                        \
    }
#define FADE                                                                                                           \
    {{"fadeToBillboard", "GetFadeToBillboard"}, 9},                                                                    \
    {                                                                                                                  \
        {"ambientOcculsion", "GetAmbientOcculsion"}, 9                                                                 \
    }

const BuiltInDefinition kBuiltInDefinitions[] = {
    {"ZeroTex", kBuiltInLit, kBuiltInNoMask, kBuiltInNoBlend, {}, {STD3}, {}, {}, "BasicLit", {}, false},
    {"OneTex",
     kBuiltInLit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {{"texture0", 0}},
     {STD3},
     {},
     {},
     "BasicLit",
     {T0},
     false},
    {"StdZeroTex", kBuiltInLit, kBuiltInNoMask, kBuiltInNoBlend, {}, {STD3}, {}, {}, "StdLight", {}, false},
    {"StdOneTex",
     kBuiltInLit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {{"texture0", 0}},
     {STD3},
     {},
     {},
     "StdLight",
     {T0},
     false},
    {"StdBump",
     kBuiltInLit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {{"texture0", 0}, {"texBump", 1}},
     {STD3},
     {},
     {},
     "StdLight",
     {T0B},
     false},
    {"BlendOneTex",
     kBuiltInLit,
     kBuiltInDepthMask,
     kBuiltInAlphaCoverage,
     {{"texture0", 0}},
     {STD3},
     {},
     {},
     "BasicLit",
     {T0},
     false},
    {"StdZeroTexBlend",
     kBuiltInLit,
     kBuiltInDepthMask,
     kBuiltInAlphaCoverage,
     {},
     {STD3},
     {},
     {},
     "StdLight",
     {},
     false},
    {"StdOneTexBlend",
     kBuiltInLit,
     kBuiltInDepthMask,
     kBuiltInAlphaCoverage,
     {{"texture0", 0}},
     {STD3},
     {},
     {},
     "StdLight",
     {T0},
     false},
    {"StdOneTexMasked",
     kBuiltInLit,
     kBuiltInMask,
     kBuiltInNoBlend,
     {{"texture0", 0}},
     {STD3},
     {},
     {},
     "StdLight",
     {T0},
     false},
    {"StdBumpBlend",
     kBuiltInLit,
     kBuiltInDepthMask,
     kBuiltInAlphaCoverage,
     {{"texture0", 0}, {"texBump", 1}},
     {STD3},
     {},
     {},
     "StdLight",
     {T0B},
     false},
    {"TwoTex",
     kBuiltInLit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {{"texture0", 0}, {"texture1", 1}},
     {STD3},
     {},
     {},
     "BasicLit",
     {T0},
     false},
    {"TerrainStd",
     kBuiltInTerrain,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {{"texMain", 0}},
     {STD3},
     {},
     {},
     "TerrainStd",
     {TS},
     false},
    {"TerrainBump",
     kBuiltInTerrain,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {{"texMain", 0}, {"texBump", 1}, {"cubeReflect", 2}},
     {STD3},
     {},
     {},
     "TerrainStd",
     {TSB},
     false},
    {"SpeedTreeBranches",
     kBuiltInTree,
     kBuiltInDepthMask,
     kBuiltInAlphaCoverage,
     {},
     {},
     {},
     {FADE, {{"branchSeamDiffuse", "GetBranchSeamDiffuse"}, 11}, {{"branchSeamDetail", "GetBranchSeamDetail"}, 10}},
     "SpeedTreeBranches",
     {ST},
     true},
    {"SpeedTreeFronds",
     kBuiltInTree,
     kBuiltInDepthMask,
     kBuiltInAlphaCoverage,
     {},
     {},
     {},
     {FADE},
     "SpeedTreeFronds",
     {ST},
     true},
    {"SpeedTreeLeaves",
     kBuiltInTree,
     kBuiltInDepthMask,
     kBuiltInAlphaCoverage,
     {},
     {},
     {},
     {FADE},
     "SpeedTreeLeaves",
     {ST},
     true},
    {"SpeedTreeFacingLeaves",
     kBuiltInTree,
     kBuiltInDepthMask,
     kBuiltInAlphaCoverage,
     {},
     {},
     {},
     {FADE},
     "SpeedTreeFacingLeaves",
     {ST},
     true},
    {"SpeedTreeBillboards",
     kBuiltInTree,
     kBuiltInDepthMask,
     kBuiltInAlphaCoverage,
     {},
     {"g_vBillboardParams", "g_vBillboardTexCoords0", "g_vBillboardTexCoords1", "g_vBillboardTexCoords2",
      "g_vBillboardTexCoords3", "g_vBillboardTexCoords4", "g_vBillboardTexCoords5", "g_vBillboardTexCoords6",
      "g_vBillboardTexCoords7"},
     {{"SpeedTreeBillboardData", 12}},
     {{{"billboardAlphaFade", "GetBillboardAlphaFade"}, 9}},
     "SpeedTreeBillboards",
     {ST},
     true},
    {"SpeedTreeRigidMesh",
     kBuiltInTree,
     kBuiltInDepthMask,
     kBuiltInAlphaCoverage,
     {},
     {},
     {},
     {FADE},
     "SpeedTreeRigidMesh",
     {ST},
     true},
    {"UnlitNoTexLayer1",
     kBuiltInUnlit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {{"texture0", 0}},
     {},
     {},
     {},
     "BasicUnlit",
     {{"DISABLE_LAYER0", "1"}},
     false},
    {"UnlitNoTexLayer1Lines",
     kBuiltInUnlit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {{"texture0", 0}},
     {},
     {},
     {},
     "BasicUnlit",
     {{"DISABLE_LAYER0", "1"}, {"CFG_DRAW_LINES", "1"}},
     false},
    {"UnlitZeroTex", kBuiltInUnlit, kBuiltInNoMask, kBuiltInNoBlend, {}, {}, {}, {}, "BasicUnlit", {}, false},
    {"UnlitOneTex",
     kBuiltInUnlit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {{"texture0", 0}},
     {},
     {},
     {},
     "BasicUnlit",
     {T0},
     false},
    {"UnlitOneTexMasked",
     kBuiltInUnlit,
     kBuiltInMask,
     kBuiltInNoBlend,
     {{"texture0", 0}},
     {},
     {},
     {},
     "BasicUnlit",
     {T0},
     false},
    {"UnlitGlowZeroTex",
     kBuiltInUnlit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {},
     {"emissive"},
     {{"EmissiveData", 9}},
     {},
     "BasicUnlit",
     {{"USE_EMISSIVE", "1"}},
     false},
    {"UnlitGlowOneTex",
     kBuiltInUnlit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {{"texture0", 0}},
     {"emissive"},
     {{"EmissiveData", 9}},
     {},
     "BasicUnlit",
     {{"USE_EMISSIVE", "1"}, {"USE_TEX0", "1"}},
     false},
    {"DebugBox",
     kBuiltInUnlit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {},
     {"centre", "emissive", "axis0", "axis1", "axis2"},
     {{"BoxData", 9}},
     {},
     "DebugBox",
     {},
     false},
    {"DebugSphere",
     kBuiltInUnlit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {},
     {"emissive", "centre", "radius"},
     {{"SphereData", 9}},
     {},
     "DebugSphere",
     {},
     false},
    {"DebugCone",
     kBuiltInUnlit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {},
     {"centre", "emissive", "axis0", "axis1", "axis2"},
     {{"ConeData", 9}},
     {},
     "DebugCone",
     {},
     false},
    {"DebugCubemapBox",
     kBuiltInLit,
     kBuiltInNoMask,
     kBuiltInNoBlend,
     {{"texture0", 0}, {"cubeTex", 1}},
     {STD3, "centre", "axis0", "axis1", "axis2"},
     {{"BoxData", 9}},
     {{{"cubeTexCoords", "GetCubeTexCoords"}, 11}},
     "DebugBox",
     {{"GEN_CUBE_MAP", "1"}},
     false},
};

#undef STD3
#undef T0
#undef T0B
#undef TS
#undef TSB
#undef ST
#undef FADE

} // namespace

void RenderMaterialManager::AddSpeedTreeSlots(BaseMaterial& m)
{
    for (auto [name, index] : std::initializer_list<std::pair<const char*, int32_t>>{{"DiffuseMap", 0},
                                                                                     {"NormalMap", 1},
                                                                                     {"DetailDiffuseMap", 2},
                                                                                     {"DetailNormalMap", 3},
                                                                                     {"SpecularMaskMap", 4},
                                                                                     {"TransmissionMaskMap", 5},
                                                                                     {"NoiseMap", 6}})
        AddBuiltInTexture(m, name, index);
    AddBuiltInBlock(m, "SpeedTreeInstanceData", 9);
    AddBuiltInBlock(m, "SpeedTreeLightingData", 10);
    for (const char* name : {"g_vMaterial0", "g_vMaterial1", "g_vMaterial2", "g_vMaterial3", "g_vMaterial4",
                             "g_vAlphaMaskScalar", "g_vLodProfile", "g_vLodProfile2", "g_vHasDetailLayer"})
        AddBuiltInUniform(m, name);
    AddBuiltInBlock(m, "SpeedTreeWindData", 11);
    for (const char* name :
         {"g_windOptions",       "g_vWindVector",          "g_vWindGlobal",       "g_vWindBranch",
          "g_vWindBranchTwitch", "g_vWindBranchWhip",      "g_vWindBranchAnchor", "g_vWindBranchAdherences",
          "g_vWindTurbulences",  "g_vWindRollingBranches", "g_vWindLeaf1Ripple",  "g_vWindLeaf1Tumble",
          "g_vWindLeaf1Twitch",  "g_vWindLeaf1Roll",       "g_vWindLeaf2Ripple",  "g_vWindLeaf2Tumble",
          "g_vWindLeaf2Twitch",  "g_vWindLeaf2Roll",       "g_vWindFrondRipple",  "g_vWindAnimation"})
        AddBuiltInUniform(m, name);
}

bool RenderMaterialManager::LoadBuiltInMaterials()
{
    for (const BuiltInDefinition& d : kBuiltInDefinitions) {
        auto* m = new BaseMaterial(BuiltInName(d.name));
        m->SetTypeFlags(d.type);
        if (d.masked != kBuiltInNoMask)
            m->SetMaskedMode(d.masked);
        m->SetDefaultBlendGroup(d.blend);
        if (d.speedTree)
            AddSpeedTreeSlots(*m);
        for (auto [name, index] : d.textures)
            AddBuiltInTexture(*m, name, index);
        for (const char* name : d.uniforms)
            AddBuiltInUniform(*m, name);
        for (auto [name, index] : d.blocks)
            AddBuiltInBlock(*m, name, index);
        for (const auto& [names, type] : d.functions)
            m->AddFunctionBinding(
                BaseMaterial::FunctionBinding{BuiltInName(names.first), BuiltInName(names.second), type});
        DefineList defines;
        for (auto [name, value] : d.defines)
            defines.Add(name, value);
        m->SetShader(BuiltInName(d.baseShader), defines);
        AddMaterial(m, false);
        m->Release();
    }
    return true;
}

} // namespace E2
