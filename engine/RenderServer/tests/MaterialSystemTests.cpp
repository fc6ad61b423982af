/*
 * Exercises the material system from its name tables up to a whole server start, with fake shaders
 * and programs whose text, names, samplers and bindings can be read back. The lower tests build a
 * Startup, which parses settings and makes a shader manager and then a material manager on one
 * server. The later tests run the real load over a temporary folder and compare the shader cache
 * file byte for byte between starts. Failures collect in a queue on the server, so a test drains
 * it to check what was reported since the last drain. The last tests start a full server, wait for
 * its load, and hand work to its threads through callbacks and atomics.
 */
#include "MaterialTestSupport.h"

#include "interface/VertexDecl.h"
#include "manager/RenderServerManager.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialShaderGroup.h"
#include "materials/RenderMaterialManager.h"
#include "materials/RenderMaterialXMLParser.h"
#include "methods/AlphaDrawMethod.h"
#include "methods/DepthDrawMethod.h"
#include "methods/DrawMethodRegistry.h"
#include "methods/StdDrawMethod.h"
#include "options/RenderOptionsState.h"
#include "threads/ZelClock.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "events/ZelEventThreadManager.h"
#include "shadercache/ShaderCacheFormat.h"
#include "shaders/UniformBlockTables.h"
#include "system/ZelParamList.h"
#include "textures/SharedTextureManager.h"
#include "server/ServerInterfaceMain.h"
#include "interface/RenderInterfaceValues.h"
#include "materials/MaterialProxy.h"
#include "materials/RenderMaterial.h"

#include "TestSupport.h"

#include "text/ZelPStringPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace E2;
using materialtest::FakeProgram;
using materialtest::FakeShaderManager;

namespace materialsystemtest {

constexpr const char* kShaderData = VOSK_SOURCE_DIR "/data";

// Missing parent folders are made first, because opening a stream does not create them. The stream
// is a temporary, so it is flushed and closed when the statement ends, and a reader started on the
// next line sees all the bytes. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that is missing or cannot be opened gives an empty string rather than an error. Tests
// that compare against the result therefore first check that it is not empty, or two missing files
// would count as equal.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empties the server's failure queue and returns its entries in the order they were popped, as
// "summary | details", or the summary alone when there are no details. Because it drains, a later
// call reports only what was queued in between.
std::vector<std::string> FailureSummaries(RenderServerManager& server)
{
    std::vector<std::string> out;
    while (RenderIface::RenderFailure* f = server.PopFailure()) {
        out.push_back(f->summary + (f->details.empty() ? "" : " | " + f->details));
        // The popped failure belongs to the caller. It is released after its texts have been
        // copied into the result.
        f->Release();
    }
    return out;
}

// Four bytes, highest first: 7 becomes 00 00 00 07. The prebuild lists hold their numbers this
// way, while the string counts inside the same lists run lowest byte first, as in Stored.
std::string BE32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A string as the prebuild lists hold it: a four-byte count, lowest byte first, then the text and
// its zero byte, which the count takes in. "abc" gives 04 00 00 00, the three letters and 00,
// eight bytes in all.
std::string Stored(const std::string& text)
{
    const uint32_t n = uint32_t(text.size() + 1);
    // The zero byte is added as a one-character string, since appending the literal "\0" would
    // stop at its first character and add nothing.
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + text + std::string(1, '\0');
}

// Redefines the built-in StdOneTex with another base shader. Of its three slots two are expected
// to survive, and the mixed case of "SLOT" and "slot" shows that element names are matched without
// regard to case.
const char* kOverrideXML = R"(<?xml version="1.0"?>
<Materials>
  <material name="StdOneTex" blendGroup="noblend">
    <scope scopeType="lit"/>
    <SLOT name="texture0" slotType="Texture" slotSource="User" register="0"/>
    <slot name="matDiffuse" slotType="Uniform" slotSource="User"/>
    <slot name="lightmap" slotType="Texture" slotSource="System"/>
    <baseShader shaderFile="BasicLit"/>
    <define name="USE_TEX0" value="1"/>
  </material>
</Materials>
)";

// A material start-up over the installed shaders: a shader manager and a
// material manager, as the server makes them.
struct Startup
{
    // An empty cache argument leaves the cache setting out altogether. The extra text comes last
    // on the line. Nothing is loaded here: a test calls Load for the whole start-up, or
    // LoadBuiltInMaterials when it needs no files.
    explicit Startup(const std::string& materials, const std::string& cache, const std::string& extra = "")
    {
        settings.Parse(("-TextShaders=" + std::string(kShaderData) + " -XMLMaterialDir=" + materials +
                        (cache.empty() ? std::string() : " -ShaderCacheDir=" + cache) + " " + extra)
                           .c_str());
        shaders = std::make_unique<FakeShaderManager>(&server);
        shaders->Initialize(&settings);
        materialManager = std::make_unique<RenderMaterialManager>(&server, shaders.get());
    }
    ~Startup()
    {
        // The material manager holds a plain pointer to the shader manager, so it has to go first.
        // Tests may already have reset it to look at the cache file, and a second reset does
        // nothing.
        materialManager.reset();
        shaders.reset();
    }
    // Reads the settings at the time of the call, so a test can still parse more into them after
    // construction.
    bool Load() { return materialManager->LoadMaterials(&settings); }

    // Declared first so that it is destroyed last: both managers are built with its address.
    RenderServerManager server;
    Zel::ParamList settings;
    std::unique_ptr<FakeShaderManager> shaders;
    std::unique_ptr<RenderMaterialManager> materialManager;
};

} // namespace materialsystemtest

using namespace materialsystemtest;

// ---- Uniform block tables ----

TEST(UniformBlockTables, NamesResolveAsTheProgramKindSees)
{
    struct Row
    {
        // The name is looked up twice, once as a material program sees it and once as an effect
        // program does. An expected value of -1 means that kind of program has no such block.
        const char* name;
        int32_t material;
        int32_t effect;
    };
    // The spellings differ in case on purpose. Numbered material blocks count up from 9, so
    // "materialBlock7" is 9 + 7 = 16, and both kinds see it. "effectBlock3", "SizeData" and
    // "ScaleOffset" resolve for effects alone.
    const Row rows[] = {{"viewparameters", 0, 0}, {"MaterialData", 8, 8}, {"materialBlock7", 16, 16},
                        {"effectBlock3", -1, 24}, {"SizeData", -1, 18},   {"ScaleOffset", -1, 20},
                        {"NoSuchBlock", -1, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(FindMaterialBlockIndex(r.name), r.material);
        EXPECT_EQ(FindEffectBlockIndex(r.name), r.effect);
    }
    EXPECT_EQ(IsPerMaterialBlock(8), 1);
    EXPECT_EQ(IsPerMaterialBlock(9), 0);
    EXPECT_EQ(IsPerMaterialBlock(24), 0);
    EXPECT_EQ(FindUniformTypeIndex("float3"), 11);
    // Index 0 is a real entry, "Undefined", so callers must test for -1 and not for zero to learn
    // that a type name is unknown.
    EXPECT_EQ(FindUniformTypeIndex("Undefined"), 0);
    EXPECT_EQ(FindUniformTypeIndex("Float5"), -1);
}

// ---- The program object ----

TEST(ShaderProgramObject, StagesAttributesSamplersAndBlocks)
{
    // Each object starts with one reference, held by this test. Attaching a shader adds the
    // program's own reference, and the count checked below shows whether it was given back.
    auto* program = new FakeProgram("p");
    auto* first = new materialtest::FakeShader(0);
    auto* second = new materialtest::FakeShader(0);
    auto* fragment = new materialtest::FakeShader(2);
    ASSERT_TRUE(program->AttachShader(first));
    // A second shader for the same stage replaces the first instead of being refused.
    ASSERT_TRUE(program->AttachShader(second));
    EXPECT_EQ(first->GetRefCount(), 1); // the program let go of it
    EXPECT_EQ(program->GetShader(0), second);
    program->DetachShader(fragment); // not the one held: nothing changes
    EXPECT_EQ(program->GetShader(0), second);
    EXPECT_EQ(program->GetShader(2), nullptr);

    // The three parts of this vertex format land on locations 0, 2 and 6 and not on 0, 1 and 2, so
    // a location does not simply follow from an attribute's place in the format.
    ASSERT_TRUE(program->BindVertexDeclAttributes(*GetVertexDecl(Zel::PString("S0_P3fN3fT02f"))));
    const std::vector<std::pair<int32_t, std::string>> bound = {{0, "position"}, {2, "normal"}, {6, "texture0uv"}};
    EXPECT_EQ(program->bound, bound);
    // An unknown format name still yields a declaration that can be passed by reference. It is the
    // binding step that turns it down.
    EXPECT_FALSE(program->BindVertexDeclAttributes(*GetVertexDecl(Zel::PString("NoVertex"))));

    // The map is not handed to the program. With 16 texture units the two expected samplers sit at
    // the top of the range, 15 and 14, which leaves the low units to a material's own textures.
    SystemTextureMap map;
    map.Init(16);
    program->ApplySamplers({});
    const std::vector<std::pair<std::string, int32_t>> samplers = {{"textureInit", 15}, {"shadowMap", 14}};
    EXPECT_EQ(program->samplers, samplers);

    // Starts at a value that is neither 0 nor 1, so the first check proves that the call wrote the
    // flag.
    int32_t flag = -1;
    // With no bindings of its own the name comes from the shared table, which gives 8. The flag
    // follows the third argument here: 1 when it is true, 0 when it is false.
    EXPECT_EQ(GLSLProgram::ResolveBlockBinding("MaterialData", {}, true, &flag), 8);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(GLSLProgram::ResolveBlockBinding("MaterialData", {}, false, &flag), 8);
    EXPECT_EQ(flag, 0);
    // A block the shared table does not hold is found in the material's own list, with the binding
    // given there. A name in neither place gives -1.
    const std::vector<BlockBinding> own = {BlockBinding{Zel::PString("BoxData"), 9, true}};
    EXPECT_EQ(GLSLProgram::ResolveBlockBinding("BoxData", own, true, &flag), 9);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(GLSLProgram::ResolveBlockBinding("Missing", own, true, &flag), -1);

    first->Release();
    second->Release();
    fragment->Release();
    program->Release();
}

// ---- Segments and the shader tree ----

TEST(ShaderTree, SegmentsComeFromTheFirstFolderThatHoldsThem)
{
    // Each file sets up one lookup rule: "Only" exists at two depths, "Twice" with two extensions,
    // "Indexed" in two material folders, and "Blank" is empty in a material folder but filled in
    // the tree.
    vosktest::TempFolder root("shader-tree");
    WriteFile(root / "Shaders/Common/OpenGL/OpenGL41/Only.fsh", "forty-one");
    WriteFile(root / "Shaders/Common/OpenGL/Only.fsh", "plain");
    WriteFile(root / "Shaders/Common/Twice.vsh", "vertex");
    WriteFile(root / "Shaders/Common/Twice.fsh", "fragment");
    WriteFile(root / "Shaders/Common/Empty.fsh", "");
    WriteFile(root / "Shaders/Common/Odd.error", "odd");
    WriteFile(root / "First/Shaders/Indexed.fsh", "first");
    WriteFile(root / "Second/Shaders/Indexed.fsh", "second");
    WriteFile(root / "First/Shaders/Blank.fsh", "");
    WriteFile(root / "Shaders/MaterialDefn/Blank.fsh", "from the tree");

    RenderServerManager server;
    Zel::ParamList settings;
    settings.Parse(("-TextShaders=" + root.Path()).c_str());
    FakeShaderManager shaders(&server);
    shaders.Initialize(&settings);
    EXPECT_TRUE(shaders.IsTextShaderMode());
    EXPECT_EQ(shaders.GetShaderFolder(), root.Path() + "/Shaders");

    // Segments are stored behind a banner that ends in three newlines. The body is what follows
    // the last such run, so "...\n\n\nforty-one" gives "forty-one". This works because no test
    // body holds three newlines in a row.
    const auto text = [](const ShaderSegment* s) {
        return s ? s->text.substr(s->text.rfind("\n\n\n") + 3) : std::string("(none)");
    };
    // The order decides which file wins, so the most specific folder comes first. The empty entry
    // stands for the segment folder itself, where "Twice" lies.
    shaders.SetApiFolders({"OpenGL/OpenGL41", "OpenGL/OpenGL33", "OpenGL", ""});
    EXPECT_EQ(text(shaders.GetShaderSegment(0, Zel::PString("Only"), 2)), "forty-one");
    // The last argument picks the extension: 0 reads .vsh, 2 reads .fsh and 7 reads .error. The
    // extension is part of the segment's key, so the two files of one name are separate segments.
    const ShaderSegment* vertex = shaders.GetShaderSegment(0, Zel::PString("Twice"), 0);
    const ShaderSegment* fragment = shaders.GetShaderSegment(0, Zel::PString("Twice"), 2);
    ASSERT_TRUE(vertex && fragment);
    EXPECT_NE(vertex, fragment);
    EXPECT_STREQ(vertex->key.Text(), "Twice.vsh");
    EXPECT_EQ(vertex->text.substr(0, 4), "\n\n\n/");
    EXPECT_NE(vertex->text.find("// Common    Twice    .vsh\n//\n\n\n"), std::string::npos);
    EXPECT_EQ(text(shaders.GetShaderSegment(0, Zel::PString("Odd"), 7)), "odd");

    // An empty file in the tree is an error: the result is null and one failure is queued. An
    // empty indexed file, further down, reports nothing and the tree is searched instead.
    EXPECT_EQ(shaders.GetShaderSegment(0, Zel::PString("Empty"), 2), nullptr);
    EXPECT_EQ(FailureSummaries(server),
              std::vector<std::string>{"GetShaderSegment: zero-length shader segment file. | Filename: " + root.Path() +
                                       "/Shaders/Common/Empty.fsh"});

    // A 3.3 context does not look into "OpenGL41".
    FakeShaderManager older(&server);
    older.Initialize(&settings);
    older.SetApiFolders({"OpenGL/OpenGL33", "OpenGL", ""});
    EXPECT_EQ(text(older.GetShaderSegment(0, Zel::PString("Only"), 2)), "plain");

    // Indexed files: the first folder's path stays; slot 11 does not see
    // material files; an empty indexed file falls through to the tree.
    older.IndexMaterialShaderFiles(root / "First");
    older.IndexMaterialShaderFiles(root / "Second");
    EXPECT_EQ(text(older.GetShaderSegment(9, Zel::PString("Indexed"), 2)), "first");
    EXPECT_EQ(older.GetShaderSegment(11, Zel::PString("Indexed"), 2), nullptr);
    EXPECT_EQ(text(older.GetShaderSegment(9, Zel::PString("Blank"), 2)), "from the tree");
    EXPECT_TRUE(FailureSummaries(server).empty());

    // Without text-shader mode only the indexes serve.
    Zel::ParamList none;
    // Parsed from no settings at all, so there is no shader tree. "Twice" lies on disk but in no
    // indexed folder, and the lookup returns null.
    FakeShaderManager indexOnly(&server);
    indexOnly.Initialize(&none);
    indexOnly.IndexMaterialShaderFiles(root / "Second");
    EXPECT_EQ(text(indexOnly.GetShaderSegment(8, Zel::PString("Indexed"), 2)), "second");
    EXPECT_EQ(indexOnly.GetShaderSegment(0, Zel::PString("Twice"), 0), nullptr);
}

TEST(ShaderTree, MaterialProgramsJoinTheirSegmentsInOrder)
{
    // The folder does not exist and need not: this test calls LoadBuiltInMaterials directly, not
    // the full load that reads material files.
    Startup s("/nonexistent", "");
    ASSERT_TRUE(s.materialManager->LoadBuiltInMaterials());
    BaseMaterial* material = s.materialManager->FindMaterial(Zel::PString("StdOneTex"));
    ASSERT_NE(material, nullptr);
    StdDrawMethod method(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
    const VertexDecl& decl = *GetVertexDecl(Zel::PString("S0_P3fN3fTg3fT02f"));
    // The first request builds the program and the group keeps it. Asking again with the same
    // declaration and method returns the same pointer, and the compile count stays at 1.
    GLSLProgram* program = material->GetShaderGroup()->GetShaderFor(decl, method);
    ASSERT_NE(program, nullptr);
    // The name joins the material, the draw method's variant and the vertex format.
    // "S0_P3fN3fTg3fT02f" appears as "vcx_p3n3tg3t02", which is also the name of its vertex set-up
    // segment.
    EXPECT_EQ(program->GetName(), "StdOneTex-MainLight-Main-Fog-vcx_p3n3tg3t02");
    EXPECT_EQ(material->GetShaderGroup()->GetShaderFor(decl, method), program); // compiled once
    EXPECT_EQ(s.shaders->GetCompileCount(), 1);

    auto* vertex = static_cast<materialtest::FakeShader*>(program->GetShader(0));
    auto* fragment = static_cast<materialtest::FakeShader*>(program->GetShader(2));
    ASSERT_TRUE(vertex && fragment);
    EXPECT_EQ(program->GetShader(1), nullptr);
    EXPECT_EQ(vertex->name, program->GetName() + ".vsh");
    // Looks for the marks one after another, each search starting where the last one hit, so a
    // text that holds them all in the wrong order fails too. It returns the mark it missed, which
    // makes the failed comparison name it.
    const auto order = [](const std::string& text, std::vector<std::string> marks) {
        size_t at = 0;
        for (const std::string& m : marks) {
            const size_t found = text.find(m, at);
            if (found == std::string::npos)
                return "missing or out of order: " + m;
            at = found;
        }
        return std::string("ok");
    };
    // Defines must stand ahead of the segments that test them. Marks with four spaces in them
    // match the banner put before each segment, and so show which files were joined and in what
    // order.
    EXPECT_EQ(order(vertex->text,
                    {"// fake preamble", "#define USE_TEX0 1", "#define LIGHT_TYPE_MAIN 1",
                     "#define BUILD_MATERIAL_SHADERS 1", "#define SHADER_TYPE_VERTEX 1",
                     "VertexSetup    vcx_p3n3tg3t02", "Common    StdUniforms", "StdProject", "Glue    StdVertex"}),
              "ok");
    EXPECT_EQ(order(fragment->text, {"#define CFG_GEN_LIGHTING 1", "#define SHADER_TYPE_FRAGMENT 1", "Glue    StdFrag",
                                     "Common    StdUniforms", "Common    StdUtilities", "Common    StdLighting",
                                     "MaterialDefn    StdLight", "MaterialOutput    MainLight"}),
              "ok");
    // A material without a vertex segment has no CALL_EDIT_VERTEX and a zero
    // digest in slot 8.
    EXPECT_EQ(vertex->text.find("#define CALL_EDIT_VERTEX"), std::string::npos);
    const ProgramDescription* d = program->GetProgramDescription();
    ASSERT_NE(d, nullptr);
    // Digests are 16 bytes each and slot n lies at index n + 1, so slot 8 is read at 16 * 9 = 144.
    // The explicit length is needed because a digest may contain zero bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->digests + 16 * 9), 16), std::string(16, '\0'));
    EXPECT_NE(std::string(reinterpret_cast<const char*>(d->digests + 16 * 10), 16), std::string(16, '\0'));

    // Depth programs of an opaque material have no fragment stage; their
    // digests of slots 5, 6 and 9 are zero.
    DepthDrawMethod depth(DrawMethod::kStandardShadow, DrawMethod::kLightMain, 0, 27);
    GLSLProgram* shadow = material->GetShaderGroup()->GetShaderFor(decl, depth);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetShader(2), nullptr);
    for (int32_t slot : {5, 6, 9})
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(shadow->GetProgramDescription()->digests + 16 * (slot + 1)), 16),
            std::string(16, '\0'))
            << slot;

    // An unlit material never gets the lighting segment.
    BaseMaterial* unlit = s.materialManager->FindMaterial(Zel::PString("UnlitOneTex"));
    AlphaDrawMethod alpha(DrawMethod::kNoShadow, 6, true);
    GLSLProgram* plain = unlit->GetShaderGroup()->GetShaderFor(*GetVertexDecl(Zel::PString("S0_P3fC01CT02f")), alpha);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(static_cast<materialtest::FakeShader*>(plain->GetShader(2))->text.find("#define CFG_GEN_LIGHTING"),
              std::string::npos);
    EXPECT_TRUE(FailureSummaries(s.server).empty());
}

TEST(ShaderTree, RefusedCombinationsAndMissingSegmentsAreReportedEachTime)
{
    Startup s("/nonexistent", "");
    ASSERT_TRUE(s.materialManager->LoadBuiltInMaterials());
    BaseMaterial* lit = s.materialManager->FindMaterial(Zel::PString("StdOneTex"));
    AlphaDrawMethod noLight(DrawMethod::kNoShadow, 27, true);
    const VertexDecl& decl = *GetVertexDecl(Zel::PString("S0_P3fN3fTg3fT02f"));
    // Run twice because a refusal is not remembered: both calls return null and both queue the
    // same failure.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(lit->GetShaderGroup()->GetShaderFor(decl, noLight), nullptr);
    const std::string refused = "GetShaderFor: Invalid material/decl/drawMethod combo. | Material  : StdOneTex\n"
                                "Vertex    : S0_P3fN3fTg3fT02f\nDrawMethod: AlphaDraw-" +
                                noLight.GetVariantName();
    EXPECT_EQ(FailureSummaries(s.server), (std::vector<std::string>{refused, refused}));

    // A speedtree type with an ordinary declaration, and an ordinary type
    // with a generic one.
    StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
    // The check runs both ways: tree types need the generic vertex format, and ordinary types must
    // not get it.
    BaseMaterial* tree = s.materialManager->FindMaterial(Zel::PString("SpeedTreeLeaves"));
    EXPECT_FALSE(tree->SupportsDrawMethod(decl, main));
    EXPECT_TRUE(tree->SupportsDrawMethod(*GetVertexDecl(Zel::PString("S0_G04fG14fG24f")), main));
    EXPECT_FALSE(lit->SupportsDrawMethod(*GetVertexDecl(Zel::PString("S0_G04fG14fG24f")), main));

    // A material whose base shader has no fragment file.
    auto* broken = new BaseMaterial(Zel::PString("Broken"));
    // Without the lit flag the draw method would not fit the material. With it the request passes
    // that check and fails later, when the segments are gathered, which gives a different failure
    // from the refusal above.
    broken->SetTypeFlags(BaseMaterial::kLit);
    broken->SetShader(Zel::PString("NoSuchShader"), DefineList());
    EXPECT_EQ(broken->GetShaderGroup()->GetShaderFor(decl, main), nullptr);
    EXPECT_EQ(FailureSummaries(s.server),
              std::vector<std::string>{
                  "GetShaderSegments: Failed to create material segment for fragment shader. | Shader base: "
                  "NoSuchShader"});
    broken->Release();
}

// Before a type's first proxy one program of a standard set it takes part
// in is built: the main light's for lit, terrain and tree types, an alpha
// one for unlit types; a type in no set builds nothing.
TEST(ShaderTree, TheFirstProgramOfATypeIsOneOfItsStandardSets)
{
    Startup s("/nonexistent", "");
    ASSERT_TRUE(s.materialManager->LoadBuiltInMaterials());
    for (const char* name : {"StdOneTex", "UnlitZeroTex", "SpeedTreeLeaves", "TerrainStd"}) {
        SCOPED_TRACE(name);
        BaseMaterial* material = s.materialManager->FindMaterial(Zel::PString(name));
        ASSERT_NE(material, nullptr);
        // Programs are counted as a difference because the count runs on over the four materials,
        // and the shader manager has already made some of its own.
        const int32_t before = s.shaders->programsCreated;
        EXPECT_TRUE(RenderMaterialManager::CompileFirstProgram(*material));
        EXPECT_EQ(material->GetShaderGroup()->GetProgramCount(), 1u);
        EXPECT_EQ(s.shaders->programsCreated, before + 1);
        // Held: asking again builds nothing.
        EXPECT_TRUE(RenderMaterialManager::CompileFirstProgram(*material));
        EXPECT_EQ(s.shaders->programsCreated, before + 1);
    }
    // It has a base shader but no type flags, so it takes part in no standard set. The result is
    // false, yet no failure is queued.
    auto* none = new BaseMaterial(Zel::PString("NoScope"));
    none->SetShader(Zel::PString("BasicLit"), DefineList());
    EXPECT_FALSE(RenderMaterialManager::CompileFirstProgram(*none));
    EXPECT_EQ(none->GetShaderGroup()->GetProgramCount(), 0u);
    none->Release();
    EXPECT_TRUE(FailureSummaries(s.server).empty());
}

TEST(ShaderTree, UtilityProgramsAreMadeOncePerVariantAndThread)
{
    RenderServerManager server;
    Zel::ParamList settings;
    settings.Parse(("-TextShaders=" + std::string(kShaderData)).c_str());
    FakeShaderManager shaders(&server);
    shaders.Initialize(&settings);
    // Initialize makes the swap thread's six interface programs.
    EXPECT_EQ(shaders.programsCreated, 6);
    // This variant is one of the six made at start, so the count must stay at 6.
    GLSLProgram* ui = shaders.GetUIShader(3, 2, true);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->GetName(), "UIShader-tex2-voa");
    EXPECT_EQ(shaders.programsCreated, 6);
    // A null result here is an ordinary answer: nothing is created and no failure is queued.
    EXPECT_EQ(shaders.GetQuadBlitShader(1, false, false, false, false), nullptr);
    EXPECT_EQ(shaders.programsCreated, 6);
    // Each flag that is set adds a part to the name. True, false, true, true gives "-ms", nothing,
    // "-mask" and "-lyr".
    GLSLProgram* blit = shaders.GetQuadBlitShader(2, true, false, true, true);
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(blit->GetName(), "QuadBlit-ms-mask-lyr");
    EXPECT_EQ(shaders.GetQuadBlitShader(2, true, false, true, true), blit);
    // The same flags with another first argument give a second program, since programs are not
    // shared between threads. Six from the start plus these two make 8.
    EXPECT_NE(shaders.GetQuadBlitShader(3, true, false, true, true), blit);
    EXPECT_EQ(shaders.programsCreated, 8);
    const auto* fake = static_cast<FakeProgram*>(blit);
    EXPECT_EQ(fake->samplers, (std::vector<std::pair<std::string, int32_t>>{{"texture0", 0}}));
    // A blit has no vertex data: nothing is bound.
    EXPECT_TRUE(fake->bound.empty());
    auto* fragment = static_cast<materialtest::FakeShader*>(blit->GetShader(2));
    ASSERT_NE(fragment, nullptr);
    EXPECT_NE(fragment->text.find("#define BUILD_NON_MATERIAL_SHADERS 1\n#define MULTISAMPLED 1\n#define DO_MASKED 1\n"
                                  "#define USE_LAYERS 1\n"),
              std::string::npos);
    EXPECT_TRUE(FailureSummaries(server).empty());
}

// ---- Built-in types, support records and the dump ----

TEST(MaterialTypes, BuiltInsAreDefinedAsTheTableSays)
{
    Startup s("/nonexistent", "");
    ASSERT_TRUE(s.materialManager->LoadBuiltInMaterials());
    // Starts with a leftover name to show that the list is replaced and not added to. Otherwise
    // the count would be 31.
    std::vector<Zel::PString> names = {Zel::PString("stale")};
    s.materialManager->EnumerateMaterials(names);
    EXPECT_EQ(names.size(), 30u);

    // Lists the defines in the order they are held, so the checks below fix their order as well as
    // their values. The lookup is not tested for null, so use it with registered names.
    const auto defines = [&](const char* name) {
        std::string out;
        for (const auto& [n, v] : s.materialManager->FindMaterial(Zel::PString(name))->GetDefines().Entries())
            out += n + "=" + v + " ";
        return out;
    };
    // A masked type gets two more defines, and they stand before its own.
    EXPECT_EQ(defines("StdOneTexMasked"), "DO_MASKED=1 PROPAGATE_ALL_DATA=1 USE_TEX0=1 ");
    EXPECT_EQ(defines("TwoTex"), "USE_TEX0=1 ");
    EXPECT_EQ(defines("SpeedTreeLeaves"), "USE_TEX0=1 USE_TEX1=1 DEFERRED_RENDER=1 LIGHTING_MODEL_DEFERRED=true "
                                          "SPEEDTREE_Z_UP=1 SPEEDTREE_RHCS=1 WIND_LOD_FULL=true ");
    BaseMaterial* cube = s.materialManager->FindMaterial(Zel::PString("DebugCubemapBox"));
    EXPECT_EQ(cube->GetTypeFlags(), BaseMaterial::kLit);
    EXPECT_STREQ(cube->GetBaseShaderName().Text(), "DebugBox");
    EXPECT_STREQ(cube->GetProjShaderName().Text(), "StdProject");
    BaseMaterial* billboards = s.materialManager->FindMaterial(Zel::PString("SpeedTreeBillboards"));
    EXPECT_EQ(billboards->GetTextureSlotCount(), 7);
    // The expected 38 is written as a sum of three groups of slots. If a slot is added to a group,
    // the matching term has to change with it.
    EXPECT_EQ(billboards->GetUniformSlotCount(), 9 + 20 + 9);
    ASSERT_EQ(billboards->GetBlockBindings().size(), 4u);
    EXPECT_FALSE(billboards->GetBlockBindings()[0].parameter); // SpeedTreeInstanceData
    EXPECT_TRUE(billboards->GetBlockBindings()[3].parameter);
    EXPECT_EQ(billboards->GetBlockBindings()[3].binding, 12);
    EXPECT_EQ(billboards->GetDefaultBlendGroup(), 3);
    EXPECT_EQ(billboards->GetMaskedMode(), BaseMaterial::kDepthMasked);

    // An unknown name still gives a usable record, whose status says so and whose resolved name is
    // a fixed placeholder. FindMaterial answers the same name with null, so its callers must
    // check.
    const RenderMaterialManager::SupportRecord& unknown = s.materialManager->GetMaterialSupport(Zel::PString("Nope"));
    EXPECT_EQ(unknown.status, RenderMaterialManager::kUnknown);
    EXPECT_STREQ(unknown.resolved.Text(), "UnknownMaterial");
    EXPECT_EQ(s.materialManager->FindMaterial(Zel::PString("Nope")), nullptr);
    EXPECT_TRUE(s.materialManager->GetMaterialSlots(Zel::PString("Nope")).empty());
    EXPECT_STREQ(s.materialManager->GetMaterialSupport(Zel::PString("OneTex")).resolved.Text(), "OneTex");

    std::vector<std::string> lines;
    s.materialManager->DumpMaterialTypes([&](const char* line) { lines.push_back(line); });
    const auto at = std::find(lines.begin(), lines.end(), "Material: UnlitZeroTex");
    ASSERT_NE(at, lines.end());
    // Takes one line before the name and five from it on. The line before exists because each type
    // opens with a rule of dashes.
    const std::vector<std::string> plain(at - 1, at + 5);
    EXPECT_EQ(plain, (std::vector<std::string>{"-------------------------------------", "Material: UnlitZeroTex",
                                               "Support: Supported", "BaseShader: BasicUnlit", "ProjShader: StdProject",
                                               "Default Blend Group: NoBlend"}));
    // This type has no slots or blocks, so its entry must end after the blend group: what follows
    // is the next rule or the end of the dump.
    EXPECT_TRUE(at + 5 == lines.end() || at[5] == "-------------------------------------");
    const auto glow = std::find(lines.begin(), lines.end(), "Material: UnlitGlowOneTex");
    ASSERT_NE(glow, lines.end());
    EXPECT_EQ(glow[5], "Texture slots: 1");
    EXPECT_EQ(glow[6], "  >> Texture: texture0               (index 0) (Generated by User)");
    EXPECT_EQ(glow[7], "Uniform slots: 1");
    EXPECT_EQ(glow[8], "  >> Slot: emissive                  (Generated by User)");
    EXPECT_EQ(glow[10], "  >> Block Bind: EmissiveData,  index 9");
}

// Every built-in type in full: its traits, defines, slots, blocks and
// function bindings in their order.
std::string DescribeBuiltIns(RenderMaterialManager& manager)
{
    // Both the types and the parts of each type are written in the order the manager gives them. A
    // changed order therefore shows up as a difference from the stored text, just as a changed
    // value does.
    std::vector<Zel::PString> names;
    manager.EnumerateMaterials(names);
    std::string out;
    for (const Zel::PString& name : names) {
        const BaseMaterial& m = *manager.FindMaterial(name);
        // Reads names through TextOrEmpty, so a name that is not set adds nothing and the rest of
        // the line is still written.
        out += std::string(m.GetName().TextOrEmpty()) + " type " + std::to_string(m.GetTypeFlags()) + " masked " +
               std::to_string(m.GetMaskedMode()) + " blend " + std::to_string(m.GetDefaultBlendGroup()) + " shader " +
               m.GetBaseShaderName().TextOrEmpty() + "/" + m.GetProjShaderName().TextOrEmpty() + "\n";
        for (const auto& [n, v] : m.GetDefines().Entries())
            out += "  define " + n + "=" + v + "\n";
        for (const BaseMaterial::Slot& slot : m.GetSlots())
            out += "  slot " + std::to_string(slot.kind) + " " + slot.name.TextOrEmpty() + " " +
                   std::to_string(slot.index) + "\n";
        for (const BaseMaterial::Sampler& sampler : m.GetSamplers())
            out += "  sampler " + std::string(sampler.name.TextOrEmpty()) + " " + std::to_string(sampler.unit) + "\n";
        for (const BlockBinding& b : m.GetBlockBindings())
            out += "  block " + std::string(b.name.TextOrEmpty()) + " " + std::to_string(b.binding) +
                   (b.parameter ? " parameter" : " bulk") + "\n";
        for (const BaseMaterial::FunctionBinding& f : m.GetFunctionBindings())
            out += "  function " + std::string(f.valueName.TextOrEmpty()) + " " + f.functionName.TextOrEmpty() + " " +
                   std::to_string(f.type) + "\n";
    }
    return out;
}

TEST(MaterialTypes, EveryManagerRegistersTheSameBuiltInsInFull)
{
    // The comparison below is exact. A deliberate change to a built-in type, even to the order of
    // its slots, needs this stored text to be changed too. An unreadable file would read as empty,
    // so that is ruled out first.
    const std::string golden = ReadFile(VOSK_SOURCE_DIR "/engine/RenderServer/tests/golden/BuiltInMaterials.txt");
    ASSERT_FALSE(golden.empty());
    std::string first;
    {
        // Closed by its own scope, so that the later managers are filled after this one has been
        // destroyed. A table left used up or tied to the first manager would show in their text.
        Startup s("/nonexistent", "");
        ASSERT_TRUE(s.materialManager->LoadBuiltInMaterials());
        first = DescribeBuiltIns(*s.materialManager);
    }
    EXPECT_EQ(first, golden);
    // A later manager, and one beside it, after the first has gone.
    Startup a("/nonexistent", "");
    // Both managers are alive before either one loads, so neither may take its types away from the
    // other.
    Startup b("/nonexistent", "");
    ASSERT_TRUE(a.materialManager->LoadBuiltInMaterials());
    ASSERT_TRUE(b.materialManager->LoadBuiltInMaterials());
    EXPECT_EQ(DescribeBuiltIns(*a.materialManager), golden);
    EXPECT_EQ(DescribeBuiltIns(*b.materialManager), golden);
    // The shared SpeedTree set adds the same slots at every use.
    auto* tree = new BaseMaterial(Zel::PString("TreeWithMore"));
    RenderMaterialManager::AddSpeedTreeSlots(*tree);
    RenderMaterialManager::AddSpeedTreeSlots(*tree);
    // Nothing is merged when the set is added twice: one use gives 7 textures, 29 uniforms and 3
    // blocks, and two give 14, 58 and 6.
    EXPECT_EQ(tree->GetTextureSlotCount(), 14);
    EXPECT_EQ(tree->GetUniformSlotCount(), 58);
    EXPECT_EQ(tree->GetBlockBindings().size(), 6u);
    EXPECT_STREQ(tree->GetSlots()[0].name.Text(), "DiffuseMap");
    EXPECT_STREQ(tree->GetSlots().back().name.Text(), "g_vWindAnimation");
    tree->Release();
}

// ---- XML material files ----

TEST(MaterialXML, FilesRegisterTheirMaterialsAndStopAtTheFirstBadOne)
{
    vosktest::TempFolder root("material-xml");
    Startup s(root.Path(), "");
    ASSERT_TRUE(s.materialManager->LoadBuiltInMaterials());
    RenderMaterialXMLParser parser(s.materialManager.get());
    // Kept from before the override, because a replacement must take over the old type's index.
    // The material itself is looked up again afterwards.
    const int32_t index = s.materialManager->FindMaterial(Zel::PString("StdOneTex"))->GetMaterialIndex();

    WriteFile(root / "a.xml", kOverrideXML);
    ASSERT_TRUE(parser.ReadFile(root / "a.xml"));
    BaseMaterial* replaced = s.materialManager->FindMaterial(Zel::PString("StdOneTex"));
    EXPECT_EQ(replaced->GetMaterialIndex(), index);
    EXPECT_STREQ(replaced->GetBaseShaderName().Text(), "BasicLit");
    EXPECT_EQ(replaced->GetSlots().size(), 2u); // the "System" slot is dropped
    EXPECT_EQ(s.materialManager->GetMaterialSupport(Zel::PString("StdOneTex")).status,
              RenderMaterialManager::kSupported);
    // Still 30: a material of a known name replaces the old one and is not added beside it.
    EXPECT_EQ(s.materialManager->GetMaterialCount(), 30u);

    // Three materials in one file, of which the second has no scope. The first must stay
    // registered, and the third, though well formed, must not be reached.
    WriteFile(root / "b.xml", R"(<materials>
  <material name="Masked"><scope scopeType="unlit"/><scope scopeType="PFX"/><modifier flag="masked"/>
    <block name="Glow" binding="materialBlock2" bulkExport="true"/><block name="Fade" binding="MATERIALBLOCK3"/>
    <baseShader shaderFile="BasicUnlit"/><projShader shaderFile="OwnProject"/><define name="MINE" value="2"/>
    <linkItem name="fade" type="float1" accessor="GetFade"/></material>
  <material name="NoScope"><baseShader shaderFile="BasicUnlit"/></material>
  <material name="Later"><scope scopeType="lit"/><baseShader shaderFile="BasicLit"/></material>
</materials>)");
    EXPECT_FALSE(parser.ReadFile(root / "b.xml"));
    EXPECT_EQ(FailureSummaries(s.server), std::vector<std::string>{"Failed to parse XML material. | File: " +
                                                                   (root / "b.xml") + "\nMaterial: NoScope"});
    BaseMaterial* masked = s.materialManager->FindMaterial(Zel::PString("Masked"));
    ASSERT_NE(masked, nullptr);
    // Scopes add up: each scope element sets its own flag on the type.
    EXPECT_EQ(masked->GetTypeFlags(), BaseMaterial::kUnlit | BaseMaterial::kPfx);
    std::string defines;
    for (const auto& [n, v] : masked->GetDefines().Entries())
        defines += n + "=" + v + " ";
    // The masked modifier brings the first two defines, and the material's own define comes after
    // them.
    EXPECT_EQ(defines, "DO_MASKED=1 PROPAGATE_ALL_DATA=1 MINE=2 ");
    EXPECT_STREQ(masked->GetProjShaderName().Text(), "OwnProject");
    ASSERT_EQ(masked->GetBlockBindings().size(), 2u);
    // The block number is added to 9, so "materialBlock2" is 11 and "MATERIALBLOCK3" is 12,
    // whatever the case. A block counts as a parameter block unless bulkExport is set.
    EXPECT_EQ(masked->GetBlockBindings()[0].binding, 11);
    EXPECT_FALSE(masked->GetBlockBindings()[0].parameter);
    EXPECT_EQ(masked->GetBlockBindings()[1].binding, 12);
    EXPECT_TRUE(masked->GetBlockBindings()[1].parameter);
    ASSERT_EQ(masked->GetInterpolants().size(), 1u);
    // The index of "float1" in the uniform type table, two below the 11 of "float3".
    EXPECT_EQ(masked->GetInterpolants()[0].typeIndex, 9);
    EXPECT_EQ(s.materialManager->FindMaterial(Zel::PString("Later")), nullptr);

    struct Bad
    {
        const char* xml;
        const char* summary;
    };
    // In order: no name, a block bound to a shared block, a block number beyond the known ones, no
    // base shader, an unknown blend group, and text that is not complete XML. The shared block
    // does resolve in the tables, but a material may not claim it for its own block.
    const Bad bad[] = {
        {"<materials><material><scope scopeType='lit'/></material></materials>",
         "Material xml element found with no name."},
        {"<materials><material name='B'><scope scopeType='lit'/><block name='x' binding='MaterialData'/>"
         "<baseShader shaderFile='S'/></material></materials>",
         "Failed to parse XML material."},
        {"<materials><material name='B'><scope scopeType='lit'/><block name='x' binding='materialBlock8'/>"
         "<baseShader shaderFile='S'/></material></materials>",
         "Failed to parse XML material."},
        {"<materials><material name='B'><scope scopeType='lit'/></material></materials>",
         "Failed to parse XML material."},
        {"<materials><material name='B' blendGroup='Glass'><scope scopeType='lit'/>"
         "<baseShader shaderFile='S'/></material></materials>",
         "Failed to parse XML material."},
        {"<materials><material name='B'", "Failed to load xml material file."},
    };
    // The same file is rewritten for every case and the failures are drained each time, so exactly
    // one failure must belong to each.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.xml);
        WriteFile(root / "bad.xml", b.xml);
        EXPECT_FALSE(parser.ReadFile(root / "bad.xml"));
        const std::vector<std::string> failures = FailureSummaries(s.server);
        ASSERT_EQ(failures.size(), 1u);
        // Compares just the start, since the details follow the summary. The summary tells a file
        // that cannot be read as XML from a material that was turned down.
        EXPECT_EQ(failures[0].substr(0, std::string(b.summary).size()), b.summary);
    }
    EXPECT_EQ(s.materialManager->FindMaterial(Zel::PString("B")), nullptr);
    // A missing file and a file without materials load nothing and succeed.
    EXPECT_TRUE(parser.ReadFile(root / "missing.xml"));
    WriteFile(root / "empty.xml", "<other/>");
    EXPECT_TRUE(parser.ReadFile(root / "empty.xml"));
}

// ---- Start-up, the shader cache and the prebuild lists ----

class MaterialLoad : public ::testing::Test
{
protected:
    // The test framework makes a new fixture for each test, so each one begins with its own
    // folder, these two files and no cache. The text file must be passed over by the load, which
    // would otherwise fail in every test here.
    void SetUp() override
    {
        WriteFile(m_root / "Materials/override.xml", kOverrideXML);
        WriteFile(m_root / "Materials/notes.txt", "not a material file");
    }
    std::string Materials() const { return m_root / "Materials"; }
    std::string Cache() const { return m_root / "cache"; }
    std::string CacheFile() const { return m_root / "cache/OpenGL/materialShaderCache_f.csh"; }

    vosktest::TempFolder m_root{"material-load"};
};

TEST_F(MaterialLoad, TheFirstStartCompilesTheStandardSetsAndTheSecondLoadsThemAll)
{
    // Lives outside both starts, since the second must load exactly as many programs as the first
    // one compiled.
    int32_t compiled = 0;
    {
        Startup s(Materials(), Cache());
        ASSERT_TRUE(s.Load()) << ::testing::PrintToString(FailureSummaries(s.server));
        // The 30 built-in types, the four particle, the three marker materials and the corona one.
        EXPECT_EQ(s.materialManager->GetMaterialCount(), 38u);
        BaseMaterial* override = s.materialManager->FindMaterial(Zel::PString("StdOneTex"));
        // The index of the built-in type it replaced. The override adds nothing to the count: 30 +
        // 4 + 3 + 1 = 38.
        EXPECT_EQ(override->GetMaterialIndex(), 3);
        EXPECT_STREQ(override->GetBaseShaderName().Text(), "BasicLit");
        compiled = s.shaders->GetCompileCount();
        EXPECT_GT(compiled, 100);
        EXPECT_EQ(s.materialManager->GetCacheWrites(), compiled);
        EXPECT_TRUE(FailureSummaries(s.server).empty());
        // After the save the programs keep nothing for the cache.
        GLSLProgram* program =
            override->GetShaderGroup()->GetProgram(*GetVertexDecl(Zel::PString("S0_P3fN3fTg3fT02f")), 1);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetProgramDescription(), nullptr);
        EXPECT_TRUE(static_cast<FakeProgram*>(program)->cacheDataReleased);
    }
    const std::string written = ReadFile(CacheFile());
    ASSERT_GT(written.size(), 100u);
    // The length is given because these bytes contain zeros, and without it the string would end
    // after the fourth byte.
    EXPECT_EQ(written.substr(0, 8), std::string("\xFD\xD0\x13\xA9\x00\x00\x00\x03", 8));
    {
        Startup s(Materials(), Cache());
        ASSERT_TRUE(s.Load());
        EXPECT_EQ(s.shaders->GetCompileCount(), 0);
        EXPECT_EQ(s.materialManager->GetCacheLoads(), compiled);
        // Everything came from the cache, so there is nothing new to save and the file must be
        // left as it was.
        EXPECT_FALSE(s.materialManager->IsCacheDirty());
    }
    EXPECT_EQ(ReadFile(CacheFile()), written);
}

TEST_F(MaterialLoad, ADamagedCacheIsDeletedAndRebuilt)
{
    std::string written;
    {
        Startup s(Materials(), Cache());
        ASSERT_TRUE(s.Load());
        written = ReadFile(CacheFile());
    }
    // Eight bytes of header and a four-byte count come before the key text, so this is byte 14,
    // the third letter of "OpenGL".
    const size_t keyAt = 8 + 4 + 2;
    // The first block starts after the key text and its zero byte: 8 + 4 + 46 = 58. The first
    // entry's own mark then lies at 58 + 12 + 8 = 78, which the check below confirms. A change to
    // the fake driver's names moves all of these.
    const size_t block = 8 + 4 + (std::string("OpenGL 3.3:3.3 Fake:Fake Vendor:Fake Renderer").size() + 1);
    const size_t entryMagic = block + 12 + 8;
    ASSERT_EQ(written.substr(entryMagic, 4), "\x39\x78\xAB\x9F");
    // One damaged byte at the head of the file, one in the key and one in an entry. Each must cost
    // the whole cache, not just the part it is in.
    for (size_t at : {size_t(0), keyAt, entryMagic}) {
        SCOPED_TRACE(at);
        std::string damaged = written;
        // The mask is not zero, so the byte is sure to differ from what it was.
        damaged[at] = char(damaged[at] ^ 0x5A);
        WriteFile(CacheFile(), damaged);
        Startup s(Materials(), Cache());
        ASSERT_TRUE(s.Load());
        EXPECT_EQ(s.materialManager->GetCacheLoads(), 0);
        EXPECT_GT(s.shaders->GetCompileCount(), 100);
        s.materialManager.reset();
        // Equal to the byte: a rebuild has to write the same programs in the same order, with
        // nothing in the file that varies between runs.
        EXPECT_EQ(ReadFile(CacheFile()), written);
    }
}

TEST_F(MaterialLoad, EntryOffsetsOutsideTheFileOrBackwardsRebuildTheCache)
{
    std::string written;
    {
        Startup s(Materials(), Cache());
        ASSERT_TRUE(s.Load());
        written = ReadFile(CacheFile());
    }
    const size_t block = 8 + 4 + (std::string("OpenGL 3.3:3.3 Fake:Fake Vendor:Fake Renderer").size() + 1);
    // The first entry's next-entry offset follows its four strings.
    size_t at = block + 12 + 12;
    // Steps over the four strings, each a four-byte count and that many bytes. A count of 10 moves
    // on by 14. Two bytes of the count are enough for strings this short, and the casts keep a
    // byte above 127 from turning negative.
    for (int i = 0; i < 4; ++i) {
        const uint32_t n = uint8_t(written[at]) | uint8_t(written[at + 1]) << 8;
        at += 4 + n;
    }
    at += 8;
    // Eight bytes, lowest first, as the offset is held in the file: 258 becomes 02 01 and six
    // zeros.
    const auto offset = [&](uint64_t v) {
        std::string s(8, '\0');
        for (int i = 0; i < 8; ++i)
            s[size_t(i)] = char(v >> (8 * i));
        return s;
    };
    // The start of the file, the offset's own position, one past the end, and the largest value,
    // which would wrap round if anything were added to it. The first two point backwards or stand
    // still, and following them could loop for ever.
    for (uint64_t bad : {uint64_t(0), uint64_t(at), uint64_t(written.size()) + 1, ~uint64_t(0)}) {
        SCOPED_TRACE(bad);
        std::string damaged = written;
        damaged.replace(at, 8, offset(bad));
        WriteFile(CacheFile(), damaged);
        Startup s(Materials(), Cache());
        ASSERT_TRUE(s.Load());
        // One load is allowed because the first entry is itself intact and may be taken before its
        // bad offset is followed.
        EXPECT_LE(s.materialManager->GetCacheLoads(), 1);
        s.materialManager.reset();
        EXPECT_EQ(ReadFile(CacheFile()), written);
    }
    // A cache cut short, and one of fewer than 9 bytes.
    for (size_t keep : {written.size() / 2, size_t(5)}) {
        WriteFile(CacheFile(), written.substr(0, keep));
        Startup s(Materials(), Cache());
        ASSERT_TRUE(s.Load());
        s.materialManager.reset();
        EXPECT_EQ(ReadFile(CacheFile()), written) << keep;
    }
}

// A damaged name is looked up by its text: it throws the cache away and is
// never interned (a damaged file would leave its texts in the pool for good).
TEST_F(MaterialLoad, AnEntryOfAnUnknownMaterialRebuildsTheCacheAndInternsNothing)
{
    std::string written;
    {
        Startup s(Materials(), Cache());
        ASSERT_TRUE(s.Load());
        written = ReadFile(CacheFile());
    }
    const size_t block = 8 + 4 + (std::string("OpenGL 3.3:3.3 Fake:Fake Vendor:Fake Renderer").size() + 1);
    const size_t at = block + 12 + 12;
    const uint32_t length = uint8_t(written[at]) | uint8_t(written[at + 1]) << 8;
    ASSERT_GT(length, 2u);
    ASSERT_LT(at + 4 + length, written.size());
    // The count takes in the text's zero byte.
    std::string name;
    // Builds a name exactly as long as the one it replaces, so every count and offset in the file
    // stays right and the unknown name is the one thing wrong. A count of 5 gives "Qz#Q", and the
    // zero byte stays.
    for (uint32_t i = 0; i + 1 < length; ++i)
        name += "Qz#"[i % 3];
    Zel::PStringPool* const pool = Zel::PStringPool::Global();
    ASSERT_NE(pool, nullptr);
    // Lookup finds a text without adding it, so asking does not spoil the check after the load.
    // The name must be absent now for its absence then to mean anything.
    ASSERT_EQ(pool->Lookup(name.data(), uint32_t(name.size())), nullptr);
    std::string damaged = written;
    damaged.replace(at + 4, name.size(), name);
    WriteFile(CacheFile(), damaged);
    Startup s(Materials(), Cache());
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.materialManager->GetCacheLoads(), 0);
    EXPECT_GT(s.shaders->GetCompileCount(), 100);
    EXPECT_EQ(pool->Lookup(name.data(), uint32_t(name.size())), nullptr);
    s.materialManager.reset();
    EXPECT_EQ(ReadFile(CacheFile()), written);
}

TEST_F(MaterialLoad, ACacheFolderThatCannotBeWrittenLeavesTheServerWithoutACache)
{
    // A plain file has the folder's name, so the folder cannot be made. The load still succeeds
    // with an empty cache path, saving then succeeds with nothing to write, and no failure is
    // queued.
    WriteFile(m_root / "blocked", "a file where the cache folder would be");
    Startup s(Materials(), m_root / "blocked");
    ASSERT_TRUE(s.Load());
    EXPECT_TRUE(s.materialManager->GetCachePath().empty());
    EXPECT_TRUE(s.materialManager->SaveShaderCache(false));
    EXPECT_TRUE(FailureSummaries(s.server).empty());
}

TEST_F(MaterialLoad, StartUpSettingsChooseWhatRuns)
{
    {
        // The setting counts by being present: even "=false" turns the cache off.
        Startup s(Materials(), Cache(), "-noShaderCache=false");
        ASSERT_TRUE(s.Load());
        EXPECT_TRUE(s.materialManager->GetCachePath().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(CacheFile()));
    {
        Startup s("", Cache());
        // With no folder named the load fails and queues two failures, the exact cause first and
        // the general one after it.
        s.settings.Parse("-XMLMaterialDir=");
        EXPECT_FALSE(s.Load());
        EXPECT_EQ(FailureSummaries(s.server),
                  (std::vector<std::string>{"Failed to load xml materials. | Materials directory not specified.",
                                            "Failed to load user materials."}));
    }
}

TEST_F(MaterialLoad, PrebuildListsAddTheirProgramsAndPassOverDamage)
{
    const auto record = [](const char* material, const char* format, const char* kind) {
        return BE32(kPrebuildRecordMagic) + BE32(7) + Stored(material) + Stored(format) + Stored(kind);
    };
    // Four records follow a count of 4. The first names its kind in lower case and must still
    // match. The others hold an unknown material, a kind in which an unlit type takes no part, and
    // an unknown kind, and none of them may stop the load.
    const std::string list = BE32(kPrebuildMagic) + BE32(0) + BE32(4) +
                             record("StdZeroTex", "S0_P3fN3fT02f", "stdmaindrawmethodindex") +
                             record("NoSuchMaterial", "S0_P3fN3fT02f", "StdMainDrawMethodIndex") +
                             record("UnlitZeroTex", "S0_P3fN3fT02f", "StdPointDrawMethodIndex") +
                             record("UnlitZeroTex", "S0_P3fN3fT02f", "NoSuchKind");
    WriteFile(Materials() + "/BuildMaterials.mtx", list);
    const std::string junk = "not a prebuild list";
    // Lists are read from the cache folder as well as the material folder. This one is not a list
    // at all and must be passed over in silence.
    WriteFile(Cache() + "/BuildMaterials.mtx", junk);

    // The cache is off, so the programs checked below were compiled in this start and not read
    // from a file.
    Startup s(Materials(), Cache(), "-noShaderCache");
    ASSERT_TRUE(s.Load());
    const VertexDecl& decl = *GetVertexDecl(Zel::PString("S0_P3fN3fT02f"));
    MaterialShaderGroup* lit = s.materialManager->FindMaterial(Zel::PString("StdZeroTex"))->GetShaderGroup();
    EXPECT_NE(lit->GetProgram(decl, 1), nullptr);
    EXPECT_NE(lit->GetProgram(decl, 3), nullptr); // a lit main-light record also builds the spot light
    MaterialShaderGroup* unlit = s.materialManager->FindMaterial(Zel::PString("UnlitZeroTex"))->GetShaderGroup();
    EXPECT_EQ(unlit->GetProgram(decl, 2), nullptr); // takes no part: accepted, nothing built
    // Neither list is deleted or changed.
    EXPECT_EQ(ReadFile(Materials() + "/BuildMaterials.mtx"), list);
    EXPECT_EQ(ReadFile(Cache() + "/BuildMaterials.mtx"), junk);
    EXPECT_TRUE(FailureSummaries(s.server).empty());

    // A bypassed start builds none of it.
    Startup bypass(Materials(), Cache(), "-noShaderCache -BypassMaterialFilePrebuild=0");
    ASSERT_TRUE(bypass.Load());
    EXPECT_EQ(bypass.materialManager->FindMaterial(Zel::PString("StdZeroTex"))->GetShaderGroup()->GetProgram(decl, 1),
              nullptr);
}

TEST_F(MaterialLoad, OptionChangesDropProgramsAndTheNextSaveAppendsThem)
{
    Startup s(Materials(), Cache());
    ASSERT_TRUE(s.Load());
    const size_t before = ReadFile(CacheFile()).size();
    BaseMaterial* material = s.materialManager->FindMaterial(Zel::PString("StdZeroTex"));
    const VertexDecl& decl = *GetVertexDecl(Zel::PString("S0_P3fN3fTg3fT02f"));
    ASSERT_NE(material->GetShaderGroup()->GetProgram(decl, 5), nullptr);
    // Drops one draw method's programs and leaves the others held, as the two checks that follow
    // show.
    s.materialManager->InvalidateDrawMethod(5);
    EXPECT_EQ(material->GetShaderGroup()->GetProgram(decl, 5), nullptr);
    EXPECT_NE(material->GetShaderGroup()->GetProgram(decl, 1), nullptr);

    // Rebuilt on the next draw, written by the next save after the old ones.
    DrawMethod* method = DrawMethodRegistry::ConfigureRegistryMethod(5, DrawMethodOptionsNow(), 27);
    ASSERT_NE(material->GetShaderGroup()->GetShaderFor(decl, *method), nullptr);
    ASSERT_TRUE(s.materialManager->SaveShaderCache(false));
    // The count is that of the latest save: the start wrote well over a hundred, and this save
    // writes just the program that was rebuilt.
    EXPECT_EQ(s.materialManager->GetCacheWrites(), 1);
    // The file grows because the new entry is appended and the old entry of the same program is
    // left in place.
    EXPECT_GT(ReadFile(CacheFile()).size(), before);
}

// ---- The server's start-up ----

namespace materialsystemtest {

class MaterialServer : public RenderServerManagerNull
{
public:
    // The one change from the null server: its start-up then runs as usual, but over fake shaders
    // whose programs the tests can inspect.
    RenderShaderManager* CreateShaderManager() override { return new FakeShaderManager(this); }
};

// Like FailureSummaries but without the details, so that a summary can be searched for by its
// exact text.
std::vector<std::string> Summaries(RenderServerManager& server)
{
    std::vector<std::string> out;
    while (RenderIface::RenderFailure* f = server.PopFailure()) {
        out.push_back(f->summary);
        f->Release();
    }
    return out;
}

} // namespace materialsystemtest

TEST_F(MaterialLoad, TheServerLoadsItsMaterialsBeforeItsThreadsAndDropsThemAtShutdown)
{
    {
        MaterialServer server;
        Zel::ParamList settings;
        settings.Parse(("-TextShaders=" + std::string(kShaderData) + " -XMLMaterialDir=" + Materials() +
                        " -ShaderCacheDir=" + Cache())
                           .c_str());
        // Success here means that the start was set going. Whether the materials loaded is known
        // after WaitForLoad, from the load state.
        ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
        ASSERT_TRUE(server.WaitForLoad(60000));
        ASSERT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady)
            << ::testing::PrintToString(Summaries(server));
        ASSERT_NE(server.GetMaterialManager(), nullptr);
        EXPECT_EQ(RenderMaterialManager::Get(), server.GetMaterialManager());
        // The 30 built-in types, the four particle, the three marker materials and the corona one.
        EXPECT_EQ(server.GetMaterialManager()->GetMaterialCount(), 38u);
        EXPECT_TRUE(server.Shutdown());
        // The global accessors must be cleared while the server object still exists, so shutdown
        // has to do it and not the destructor.
        EXPECT_EQ(RenderMaterialManager::Get(), nullptr);
        EXPECT_EQ(RenderShaderManager::Get(), nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists(CacheFile()));

    // A start whose materials cannot load does not come up.
    MaterialServer server;
    Zel::ParamList settings;
    settings.Parse("-XMLMaterialDir=");
    // Initialize and WaitForLoad both succeed although the load itself fails. A caller that looks
    // at those two results alone would miss it.
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(60000));
    EXPECT_EQ(server.GetLoadState(), RenderServerManager::kLoadFailed);
    const std::vector<std::string> failures = Summaries(server);
    EXPECT_NE(std::find(failures.begin(), failures.end(), "Failed to Load materials."), failures.end());
    server.Shutdown();
    // Comes after the shutdown, when the server has stopped using its threads, so that the next
    // test starts without an event thread manager left over.
    Zel::EventThreadManager::DeleteExisting();
}

// The client interface's material catalogue answers from the server's
// material manager: every type's name, the dump, support records, and the
// slots of a type by name or of the type a material's proxy was made from.
TEST_F(MaterialLoad, TheCatalogueAnswersFromTheServersMaterialTypes)
{
    MaterialServer server;
    Zel::ParamList settings;
    settings.Parse(("-TextShaders=" + std::string(kShaderData) + " -XMLMaterialDir=" + Materials() +
                    " -ShaderCacheDir=" + Cache())
                       .c_str());
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(60000));
    ASSERT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
    ServerInterfaceMain* iface = server.GetInterface();

    std::vector<Zel::PString> names{Zel::PString("stale")};
    iface->EnumerateMaterials(names);
    // The 30 built-in types, the four particle, the three marker materials and the corona one.
    EXPECT_EQ(names.size(), 38u);
    for (const char* name : {"UnlitOneTex", "Compass", "ClickablesCircle", "ClickablesArrow", "FXCorona"})
        EXPECT_NE(std::find(names.begin(), names.end(), Zel::PString(name)), names.end()) << name;
    EXPECT_EQ(std::find(names.begin(), names.end(), Zel::PString("stale")), names.end());
    std::vector<std::string> dump;
    iface->DumpMaterialTypes([&](const char* line) { dump.push_back(line); });
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(dump.front(), "Dumping all material types.");

    EXPECT_EQ(iface->FindMaterial(Zel::PString("NoSuchType")).status, RenderMaterialManager::kUnknown);
    // Kept as a reference because its address is compared further down: a material object must
    // answer with the very same list, not an equal copy.
    const std::vector<BaseMaterial::Slot>& textured = iface->LookupMaterial(Zel::PString("UnlitOneTex"));
    EXPECT_FALSE(textured.empty());
    EXPECT_TRUE(iface->LookupMaterial(Zel::PString("NoSuchType")).empty());

    uint64_t material = iface->RegisterClientObject(KindMaterial, Zel::String());
    uint64_t bare = iface->RegisterClientObject(KindMaterial, Zel::String());
    auto* target = dynamic_cast<RenderMaterial*>(iface->GetServerObject(&material));
    ASSERT_NE(target, nullptr);
    BaseMaterial* type = server.GetMaterialManager()->FindMaterial(Zel::PString("UnlitOneTex"));
    ASSERT_NE(type, nullptr);
    // Set on the queue thread and read on this one, hence atomic. It is captured by reference, so
    // the test must not leave before the callback has run.
    std::atomic<bool> done{false};
    server.RunOnQueueThread([&done, target, type] {
        auto* proxy = new MaterialProxy(type);
        target->SetProxy(proxy);
        // Gives up the reference from the creation. The material keeps the proxy through SetProxy,
        // as the slots found later show.
        proxy->Release();
        done.store(true);
    });
    // Waits up to 5000 times 2, about ten seconds, so a callback that does not run fails the test
    // and does not hang it.
    for (int i = 0; i < 5000 && !done.load(); ++i)
        Zel::Sleep(2);
    ASSERT_TRUE(done.load());
    // A material with a proxy answers with its type's slots. One without a proxy, and the handle
    // 0, give an empty list.
    EXPECT_EQ(&iface->GetMaterialObjectSlots(material), &textured);
    EXPECT_TRUE(iface->GetMaterialObjectSlots(bare).empty()) << "no proxy";
    EXPECT_TRUE(iface->GetMaterialObjectSlots(0).empty()) << "no material";
    // Both handles are released while the server is still running, ahead of its shutdown.
    for (uint64_t* h : {&material, &bare})
        iface->ReleaseServerObject(h);
    EXPECT_TRUE(server.Shutdown());
    Zel::EventThreadManager::DeleteExisting();
}

TEST_F(MaterialLoad, OptionChangesDropProgramsThroughTheDrawThreadWhichSavesWhatItCompiled)
{
    // The server puts its own rebuild object in place while it runs. This address is kept to check
    // that the earlier one is back after the shutdown.
    RenderOptionRebuilds* before = &RenderOptionRebuilds::Get();
    size_t savedAtStart = 0;
    {
        MaterialServer server;
        Zel::ParamList settings;
        settings.Parse(("-TextShaders=" + std::string(kShaderData) + " -XMLMaterialDir=" + Materials() +
                        " -ShaderCacheDir=" + Cache())
                           .c_str());
        ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
        ASSERT_TRUE(server.WaitForLoad(60000));
        ASSERT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
        savedAtStart = ReadFile(CacheFile()).size();
        EXPECT_GT(savedAtStart, 0u);
        EXPECT_NE(&RenderOptionRebuilds::Get(), before);
        MaterialShaderGroup* group =
            server.GetMaterialManager()->FindMaterial(Zel::PString("StdZeroTex"))->GetShaderGroup();
        const VertexDecl& decl = *GetVertexDecl(Zel::PString("S0_P3fN3fTg3fT02f"));
        // These programs must exist now, or their absence later would prove nothing.
        ASSERT_NE(group->GetProgram(decl, 5), nullptr);
        ASSERT_NE(group->GetProgram(decl, 14), nullptr);

        // Asked from this thread; the draw thread drops them between frames.
        RenderOptionRebuilds::Get().RebuildShadowReceivingShaders();
        RenderOptionRebuilds::Get().RebuildSplitShaders();
        bool dropped = false;
        // The drop happens on another thread at a time this test cannot know, so it polls, for
        // about ten seconds at most. Indexes 4, 5 and 14 must all be gone at the same look.
        for (int i = 0; i < 2000 && !dropped; ++i) {
            dropped = !group->GetProgram(decl, 4) && !group->GetProgram(decl, 5) && !group->GetProgram(decl, 14);
            if (!dropped)
                Zel::Sleep(5);
        }
        EXPECT_TRUE(dropped);
        // A draw method that neither request covers keeps its program.
        EXPECT_NE(group->GetProgram(decl, 1), nullptr);

        // A draw compiles it again; the draw stage saves it when it stops.
        std::atomic<bool> rebuilt{false};
        // Compiling is done on the draw thread, where a real draw would do it. The callback uses
        // this test's variables by reference, so the wait below has to see it finish before they
        // go out of scope.
        server.RunOnDrawThread([&] {
            DrawMethod* method = DrawMethodRegistry::ConfigureRegistryMethod(5, DrawMethodOptionsNow(), 27);
            rebuilt.store(group->GetShaderFor(decl, *method) != nullptr);
        });
        for (int i = 0; i < 2000 && !rebuilt.load(); ++i)
            Zel::Sleep(5);
        EXPECT_TRUE(rebuilt.load());
        EXPECT_TRUE(server.Shutdown());
    }
    EXPECT_EQ(&RenderOptionRebuilds::Get(), before);
    // Read after the shutdown, because the program compiled above is written when the draw stage
    // stops. A larger file shows that it was appended.
    EXPECT_GT(ReadFile(CacheFile()).size(), savedAtStart);
    Zel::EventThreadManager::DeleteExisting();
}
