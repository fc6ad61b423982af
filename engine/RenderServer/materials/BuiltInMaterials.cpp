/*
 * Registers the renderer's built-in materials from a static table. On first use the table's rows
 * are turned into lists of set-up steps with interned names, which stay for the life of the
 * process; every registration then replays those steps on new BaseMaterial objects. SpeedTree rows
 * begin with a common set of steps, which AddSpeedTreeSlots also gives to a material its caller
 * supplies. A row thus goes from definition to InternedBuiltIn, through Apply and on to
 * AddMaterial, and the order of its steps fixes the order of the material's slots and bindings.
 */
#include "materials/BaseMaterial.h"
#include "materials/RenderMaterialManager.h"

#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

namespace E2 {
namespace {

using BuiltInName = Zel::PString;

// One row of the table, filled by position: a field inserted or moved here shifts the values of
// the rows below. The lists do not own their elements, which live as long as the namespace-scope
// table; a row copied from a local definition would be left with dangling lists.
struct BuiltInDefinition
{
    const char* name;
    // A TypeFlag bit, which SupportsDrawMethod later matches against a draw method's material
    // mask.
    int32_t type;
    int32_t masked;
    int32_t blend;
    // Name and index; the index also becomes the unit of the sampler that AddSlot makes for the
    // texture.
    std::initializer_list<std::pair<const char*, int32_t>> textures;
    std::initializer_list<const char*> uniforms;
    std::initializer_list<std::pair<const char*, int32_t>> blocks;
    // Value name and function name, then the uniform type, which ends up in FunctionBinding::type
    // (9 is "Float1").
    std::initializer_list<std::pair<std::pair<const char*, const char*>, int32_t>> functions;
    const char* baseShader;
    std::initializer_list<std::pair<const char*, const char*>> defines;
    // Puts the common SpeedTree steps before the row's own. The type flag alone adds no slots, so
    // a tree row needs both this and kBuiltInTree.
    bool speedTree;
};

constexpr int32_t kBuiltInLit = BaseMaterial::kLit, kBuiltInUnlit = BaseMaterial::kUnlit,
                  kBuiltInTerrain = BaseMaterial::kTerrain, kBuiltInTree = BaseMaterial::kSpeedTree;
constexpr int32_t kBuiltInNoMask = 0, kBuiltInMask = BaseMaterial::kMasked,
                  kBuiltInDepthMask = BaseMaterial::kDepthMasked;
// Neither value may be 0: SetDefaultBlendGroup ignores 0, and the material would silently keep its
// initial group, 1.
constexpr int32_t kBuiltInNoBlend = 1, kBuiltInAlphaCoverage = 3;

// This macro and those below hold list elements without the outer braces, so a row can add its own
// after them: {STD3, "centre"} is a list of four names.
#define STD3 "matDiffuse", "matSpecular", "specPower"
#define T0                                                                                                             \
    {                                                                                                                  \
        "USE_TEX0", "1"                                                                                                \
    }
// {T0B} makes a list of two defines, USE_TEX0 and DO_SIMPLE_BUMP, both "1".
#define T0B                                                                                                            \
    {"USE_TEX0", "1"},                                                                                                 \
    {                                                                                                                  \
        "DO_SIMPLE_BUMP", "1"                                                                                          \
    }
// For the terrain rows. Their first texture is named texMain, not texture0, yet it goes with the
// same USE_TEX0 define.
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
// The seven defines of every tree row. USE_TEX0 and USE_TEX1 are set although these rows list no
// textures, since theirs come from the common SpeedTree steps. Values are text and are passed on
// as written, so "true" and "1" are not interchangeable here.
#define ST                                                                                                             \
    {"USE_TEX0", "1"}, {"USE_TEX1", "1"}, {"DEFERRED_RENDER", "1"}, {"LIGHTING_MODEL_DEFERRED", "true"},               \
        {"SPEEDTREE_Z_UP", "1"}, {"SPEEDTREE_RHCS", "1"},                                                              \
    {                                                                                                                  \
        "WIND_LOD_FULL", "true"                                                                                        \
    }
// Two function bindings of type 9, shared by the tree rows except SpeedTreeBillboards, which binds
// its own billboardAlphaFade instead.
#define FADE                                                                                                           \
    {{"fadeToBillboard", "GetFadeToBillboard"}, 9},                                                                    \
    {                                                                                                                  \
        {"ambientOcculsion", "GetAmbientOcculsion"}, 9                                                                 \
    }

// Materials are registered in the order of these rows. The depth-masked rows use blend group 3 and
// all the others group 1. Texture indices count up from 0 within a row; the tree rows list no
// textures because the common steps already take 0 to 6, and the billboards' own block takes 12
// because those steps use 9 to 11.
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

namespace {

// One step of a built-in material's set-up, its names interned.
struct BuiltInStep
{
    enum Kind
    {
        kTexture,
        kUniform,
        kBlock,
        kFunction
    };
    // Says which of the other fields count: Apply reads function only for kFunction and ignores
    // index for kUniform.
    Kind kind;
    BuiltInName name;
    BuiltInName function; // a function binding's function
    int32_t index;        // a texture's or block's index, a function's uniform type
};

// The three helpers intern the name as they build the step, so replaying a step later needs no
// lookup by text.
BuiltInStep TextureStep(const char* name, int32_t index) { return {BuiltInStep::kTexture, BuiltInName(name), {}, index}; }
BuiltInStep UniformStep(const char* name) { return {BuiltInStep::kUniform, BuiltInName(name), {}, 0}; }
BuiltInStep BlockStep(const char* name, int32_t index) { return {BuiltInStep::kBlock, BuiltInName(name), {}, index}; }

// Replays one step on a material. The Add methods' answers are not passed on: a step they refuse,
// such as one with an empty name, leaves no trace in the material, so the names in the table have
// to be non-empty.
void Apply(BaseMaterial& m, const BuiltInStep& step)
{
    switch (step.kind) {
    case BuiltInStep::kTexture:
        // The source has to be kSourceUser, the only one AddSlot accepts.
        m.AddSlot(BaseMaterial::Slot{step.name, BaseMaterial::kSlotTexture, BaseMaterial::kSourceUser, step.index, 0});
        break;
    // Uniform slots all carry index 0 and, unlike textures, add no sampler.
    case BuiltInStep::kUniform:
        m.AddSlot(BaseMaterial::Slot{step.name, BaseMaterial::kSlotUniform, BaseMaterial::kSourceUser, 0, 0});
        break;
    // The braces give bulk its own scope; without them the jump to the next case would cross its
    // initialisation, which C++ rejects.
    case BuiltInStep::kBlock: {
        // Only the SpeedTree instance data is a whole buffer.
        const bool bulk = std::string_view(step.name.TextOrEmpty()) == "SpeedTreeInstanceData";
        // The last value is false for SpeedTreeInstanceData and true for every other block, so
        // SpeedTreeLightingData gets index 10 and true. The test goes by the name's text, so
        // renaming the block in MakeSpeedTreeSteps means changing it here too.
        m.AddBlockBinding(BlockBinding{step.name, step.index, !bulk});
        break;
    }
    case BuiltInStep::kFunction:
        m.AddFunctionBinding(BaseMaterial::FunctionBinding{step.name, step.function, step.index});
        break;
    }
}

// Builds the steps every SpeedTree material shares: 7 textures, 3 blocks and 29 uniforms, 39 steps
// in all, of which 36 become slots.
std::vector<BuiltInStep> MakeSpeedTreeSteps()
{
    std::vector<BuiltInStep> steps;
    // The list's type is spelled out because C++ cannot deduce it from nested braces; the plain
    // lists of names further down need no such help.
    for (auto [name, index] : std::initializer_list<std::pair<const char*, int32_t>>{{"DiffuseMap", 0},
                                                                                     {"NormalMap", 1},
                                                                                     {"DetailDiffuseMap", 2},
                                                                                     {"DetailNormalMap", 3},
                                                                                     {"SpecularMaskMap", 4},
                                                                                     {"TransmissionMaskMap", 5},
                                                                                     {"NoiseMap", 6}})
        steps.push_back(TextureStep(name, index));
    // A block's uniforms are not tied to it by the step itself: blocks go to the material's block
    // bindings and uniforms to its slots, two separate lists.
    steps.push_back(BlockStep("SpeedTreeInstanceData", 9));
    steps.push_back(BlockStep("SpeedTreeLightingData", 10));
    for (const char* name : {"g_vMaterial0", "g_vMaterial1", "g_vMaterial2", "g_vMaterial3", "g_vMaterial4",
                             "g_vAlphaMaskScalar", "g_vLodProfile", "g_vLodProfile2", "g_vHasDetailLayer"})
        steps.push_back(UniformStep(name));
    // Comes after the nine material uniforms, but as blocks have a list of their own it still
    // directly follows SpeedTreeLightingData there.
    steps.push_back(BlockStep("SpeedTreeWindData", 11));
    for (const char* name :
         {"g_windOptions",       "g_vWindVector",          "g_vWindGlobal",       "g_vWindBranch",
          "g_vWindBranchTwitch", "g_vWindBranchWhip",      "g_vWindBranchAnchor", "g_vWindBranchAdherences",
          "g_vWindTurbulences",  "g_vWindRollingBranches", "g_vWindLeaf1Ripple",  "g_vWindLeaf1Tumble",
          "g_vWindLeaf1Twitch",  "g_vWindLeaf1Roll",       "g_vWindLeaf2Ripple",  "g_vWindLeaf2Tumble",
          "g_vWindLeaf2Twitch",  "g_vWindLeaf2Roll",       "g_vWindFrondRipple",  "g_vWindAnimation"})
        steps.push_back(UniformStep(name));
    return steps;
}

// A built-in definition with its names interned.
struct InternedBuiltIn
{
    // Points into kBuiltInDefinitions, which has static storage, so the pointer stays good as long
    // as this record is used.
    const BuiltInDefinition* definition;
    BuiltInName name;
    BuiltInName baseShader;
    std::vector<BuiltInStep> steps; // in the order the definition gives them
    // Textures and uniforms together, counted once from steps for ReserveSlots. StdBump has 2
    // textures and 3 uniforms: slots 5, textures 2.
    size_t slots = 0;
    size_t textures = 0;
    // The row's own defines only; those of a masked material are added by SetMaskedMode at
    // registration.
    DefineList defines;
};

// The built-ins' names are interned once a process, not at every manager's
// registration (interning them was most of its cost). Never freed: the
// global pool outlives every manager, and a handle released after the pool's
// end does nothing.
const std::vector<BuiltInStep>& SpeedTreeSteps()
{
    // C++ runs a local static's initialiser once, even if several threads arrive together; the
    // others wait for it.
    static const auto* const steps = new std::vector<BuiltInStep>(MakeSpeedTreeSteps());
    return *steps;
}

const std::vector<InternedBuiltIn>& InternedBuiltIns()
{
    // The lambda runs on the first call only, and later calls just return the finished table. It
    // calls SpeedTreeSteps, which therefore must never call back here: re-entering a static's
    // initialisation while it runs is undefined.
    static const auto* const table = [] {
        auto* built = new std::vector<InternedBuiltIn>;
        // Sized for all rows at once, so the records, each with its own vectors and names, are not
        // moved while the table grows.
        built->reserve(std::size(kBuiltInDefinitions));
        for (const BuiltInDefinition& d : kBuiltInDefinitions) {
            InternedBuiltIn& b = built->emplace_back();
            b.definition = &d;
            b.name = BuiltInName(d.name);
            b.baseShader = BuiltInName(d.baseShader);
            // Has to come before the pushes below, because the assignment replaces the whole list.
            // It is a copy, so a row's own steps never reach the shared one: SpeedTreeBillboards
            // goes from 39 steps to 50 (9 uniforms, 1 block, 1 function) while the shared list
            // stays at 39.
            if (d.speedTree)
                b.steps = SpeedTreeSteps();
            for (auto [name, index] : d.textures)
                b.steps.push_back(TextureStep(name, index));
            for (const char* name : d.uniforms)
                b.steps.push_back(UniformStep(name));
            for (auto [name, index] : d.blocks)
                b.steps.push_back(BlockStep(name, index));
            // The pair is taken apart into the step's fields: {{"billboardAlphaFade",
            // "GetBillboardAlphaFade"}, 9} becomes that name, that function and index 9.
            for (const auto& [names, type] : d.functions)
                b.steps.push_back(
                    {BuiltInStep::kFunction, BuiltInName(names.first), BuiltInName(names.second), type});
            for (auto [name, value] : d.defines)
                b.defines.Add(name, value);
            // Counted after all the steps are in, so the common SpeedTree ones are included:
            // SpeedTreeBillboards comes to 36 + 9 = 45 slots with 7 textures. Blocks and functions
            // are left out, as they take no slot.
            for (const BuiltInStep& step : b.steps) {
                b.slots += step.kind == BuiltInStep::kTexture || step.kind == BuiltInStep::kUniform ? 1 : 0;
                b.textures += step.kind == BuiltInStep::kTexture ? 1 : 0;
            }
        }
        return built;
    }();
    return *table;
}

} // namespace

// Adds the common block bindings as well as the slots. Nothing checks for duplicates, so calling
// it on a built-in tree material, which has these steps already, would add them all a second time.
void RenderMaterialManager::AddSpeedTreeSlots(BaseMaterial& m)
{
    for (const BuiltInStep& step : SpeedTreeSteps())
        Apply(m, step);
}

// Makes new material objects on every call and shares only the interned table between calls. No
// refused step stops the loop, and the answer is true in every case.
bool RenderMaterialManager::LoadBuiltInMaterials()
{
    for (const InternedBuiltIn& b : InternedBuiltIns()) {
        const BuiltInDefinition& d = *b.definition;
        auto* m = new BaseMaterial(b.name);
        m->SetTypeFlags(d.type);
        // A new material's masked mode is already 0, so leaving the call out for kBuiltInNoMask
        // changes nothing.
        if (d.masked != kBuiltInNoMask)
            m->SetMaskedMode(d.masked);
        m->SetDefaultBlendGroup(d.blend);
        // Must precede the steps to be of use: it makes room in the slot and sampler lists, which
        // Apply then fills without growing them.
        m->ReserveSlots(b.slots, b.textures);
        for (const BuiltInStep& step : b.steps)
            Apply(*m, step);
        // Comes after SetMaskedMode, and since both append, a masked row's mask defines stand
        // first: StdOneTexMasked ends up with DO_MASKED, PROPAGATE_ALL_DATA, USE_TEX0. It also
        // sets the projection to "StdProject" and makes the shader group, once the slots and
        // bindings are in place.
        m->SetShader(b.baseShader, b.defines);
        // Last of the set-up, since a registered material is meant only to be read.
        AddMaterial(m, false);
        // Gives up this function's own hold on the material; m must not be used past this point.
        m->Release();
    }
    return true;
}

} // namespace E2
