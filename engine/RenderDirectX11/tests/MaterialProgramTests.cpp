/*
 * Starts the DirectX 11 render server on a device that records its calls, with a working HLSL
 * compiler, and asks named materials for the program of a vertex format and draw method. A
 * material is found by name, its shader group gives the program, and the checks read the program's
 * uniform blocks, texture registers and stages, or the calls the device recorded. The device
 * factory, compiler and reflector are installed outside the server object: they go in before
 * Initialize and come out after Shutdown. The last test runs a server of its own because its
 * settings differ from the fixture's.
 */
#include "D3D11Recording.h"
#include "D3DGlslang.h"
#include "GLSLProgramDirectX11.h"
#include "RenderServerManagerDirectX11.h"
#include "RenderShaderManagerDirectX11.h"

#include "events/ZelEventThreadManager.h"
#include "interface/VertexDecl.h"
#include "manager/RenderFailure.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialShaderGroup.h"
#include "materials/RenderMaterialManager.h"
#include "methods/AlphaDrawMethod.h"
#include "methods/DepthDrawMethod.h"
#include "methods/StdDrawMethod.h"
#include "system/ZelParamList.h"
#include "shaders/RenderShaderManager.h"
#include "uniforms/GLSLUniforms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace E2;

namespace materialprogramtest {

// A server on the recording device with the installation's shaders and the
// real HLSL compiler: its material programs compile from the HLSL sources.
class MaterialProgramFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's
        // directories. The directory is also removed before use, because a later process can be
        // given the same id and must not start from old files.
        m_cache = std::filesystem::temp_directory_path() / ("vosk-dx11-programs-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_cache);
        D3DInstallGlslangCompiler();
        factory = d3d11rec::RecordingDeviceFactory::Install({});
        settings.Set("ShaderCacheDir", m_cache.c_str());
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        ASSERT_TRUE(server.Initialize(&settings, load));
        // A failed assertion leaves SetUp at once, but TearDown still runs. The flag is set only
        // after Initialize has succeeded, so a server that did not come up is not shut down, while
        // one whose load fails later still is.
        m_started = true;
        ASSERT_TRUE(server.WaitForLoad(60000));
        ASSERT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
    }
    void TearDown() override
    {
        if (m_started) {
            EXPECT_TRUE(server.Shutdown());
        }
        // A popped failure comes with a reference that the caller gives back; a null return ends
        // the loop.
        while (RenderIface::RenderFailure* failure = server.PopFailure())
            failure->Release();
        // An empty value takes a hook out, so the next test does not inherit this one's factory,
        // compiler or reflector. The server has to be shut down before they go.
        D3D11InstallDeviceFactory({});
        ::D3DInstallCompiler({});
        ::D3DInstallReflector({});
        Zel::EventThreadManager::DeleteExisting();
        std::filesystem::remove_all(m_cache);
    }
    // Gives the program of a material for the coloured, textured vertex format in the unshadowed
    // main light pass. The result is null for an unknown material, for one without a shader group
    // and for a program of another class, so callers need only one null check.
    GLSLProgramDirectX11* ProgramOf(const char* name)
    {
        BaseMaterial* material = server.GetMaterialManager()->FindMaterial(Zel::PString(name));
        if (!material || !material->GetShaderGroup())
            return nullptr;
        StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
        return dynamic_cast<GLSLProgramDirectX11*>(
            material->GetShaderGroup()->GetShaderFor(*GetVertexDeclP3fC01CT02f(), main));
    }

    std::filesystem::path m_cache;
    // Initialize is given the address of these settings. They are declared before the server and
    // so are destroyed after it.
    Zel::ParamList settings;
    std::shared_ptr<d3d11rec::RecordingDeviceFactory> factory;
    RenderServerManagerDirectX11 server;
    bool m_started = false;
};

} // namespace materialprogramtest

using namespace materialprogramtest;

TEST_F(MaterialProgramFixture, TheUnlitMaterialsCompileFromTheirHlslSources)
{
    ASSERT_NE(dynamic_cast<RenderShaderManagerDirectX11*>(server.GetShaderManager()), nullptr);
    d3d11rec::Recorder& recorder = factory->Last()->GetRecorder();
    // Loading the server may already have created shaders, so the checks below compare with this
    // count and not with zero.
    const size_t vertexShaders = recorder.Count("CreateVertexShader");
    GLSLProgramDirectX11* untextured = ProgramOf("UnlitZeroTex");
    ASSERT_NE(untextured, nullptr);
    GLSLProgramDirectX11* textured = ProgramOf("UnlitOneTex");
    ASSERT_NE(textured, nullptr);
    // One new vertex shader for each of the two materials: they do not share one.
    EXPECT_EQ(recorder.Count("CreateVertexShader"), vertexShaders + 2);
    // The second request compiles nothing.
    EXPECT_EQ(ProgramOf("UnlitOneTex"), textured);
    EXPECT_EQ(recorder.Count("CreateVertexShader"), vertexShaders + 2);

    // Both stages found the object's transform; the textured one samples its
    // texture on register 0.
    for (GLSLProgramDirectX11* program : {untextured, textured}) {
        ASSERT_NE(program->GetUniforms(), nullptr);
        // List 0 holds the vertex stage's blocks and list 2 the pixel stage's.
        EXPECT_NE(program->GetUniforms()->FindBlock(0, Zel::PString("TransformBuffer")), nullptr);
    }
    EXPECT_EQ(textured->GetTextureRegister(0), 0);
    // The pixel stages' byte code is SPIR-V that reads as GLSL: only the
    // textured one samples.
    const auto pixel = recorder.Matching("CreatePixelShader #");
    // The loop subtracts 2 from this unsigned size, which would wrap round with fewer than two
    // records.
    ASSERT_GE(pixel.size(), 2u);
    std::string sampled[2];
    for (int i = 0; i < 2; ++i) {
        // The prefix "CreatePixelShader #" is 19 characters long, so "CreatePixelShader #42"
        // leaves "42" as the object's id. The last two records belong to the two programs in the
        // order they were requested: with five records, entry 3 is the untextured one and entry 4
        // the textured one. Swapping the two ProgramOf calls above would swap the results.
        const uint32_t id = uint32_t(std::stoul(pixel[pixel.size() - 2 + i].substr(19)));
        const std::string code = recorder.Object(id).byteCode;
        std::string messages;
        // The byte code is binary and can hold zero bytes, so it is passed with its length.
        ASSERT_TRUE(D3DTranslateToGlsl(code.data(), code.size(), sampled[i], messages)) << messages;
    }
    EXPECT_EQ(sampled[0].find("texture("), std::string::npos) << sampled[0];
    EXPECT_NE(sampled[1].find("texture("), std::string::npos) << sampled[1];
}

TEST_F(MaterialProgramFixture, LitMaterialsCompileForTheMainAndSecondPassLightsAndTheirShadowMaps)
{
    VertexDecl* decl = GetVertexDecl(Zel::PString("S0_P3fN3fTg3fT02f"));
    ASSERT_NE(decl, nullptr);
    StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
    StdDrawMethod point(DrawMethod::kNoShadow, DrawMethod::kLightPoint, 25);
    StdDrawMethod spot(DrawMethod::kNoShadow, DrawMethod::kLightSpot, 25);
    for (const char* name : {"ZeroTex", "StdZeroTex", "StdOneTex"}) {
        SCOPED_TRACE(name);
        BaseMaterial* material = server.GetMaterialManager()->FindMaterial(Zel::PString(name));
        ASSERT_NE(material, nullptr);
        ASSERT_NE(material->GetShaderGroup(), nullptr);
        // The casts give the list's elements one common type, which a braced list in a range loop
        // needs.
        for (const DrawMethod* method : {static_cast<DrawMethod*>(&main), static_cast<DrawMethod*>(&point),
                                         static_cast<DrawMethod*>(&spot)}) {
            auto* program =
                dynamic_cast<GLSLProgramDirectX11*>(material->GetShaderGroup()->GetShaderFor(*decl, *method));
            ASSERT_NE(program, nullptr) << method->GetTypeName().TextOrEmpty();
            // The pixel stage reads the light and the material's colours.
            EXPECT_NE(program->GetUniforms()->FindBlock(2, Zel::PString("GlobalLightData")), nullptr);
            EXPECT_NE(program->GetUniforms()->FindBlock(2, Zel::PString("MaterialData")), nullptr);
        }
    }
    // The shadowed passes read the shadow map with a comparison; the shadow
    // maps are made with the split-rendering geometry stage in each of its
    // forms (standard, instanced, instanced in the stage, one viewport each).
    BaseMaterial* lit = server.GetMaterialManager()->FindMaterial(Zel::PString("ZeroTex"));
    for (int32_t type : {DrawMethod::kStandardShadow, DrawMethod::kPSSMShadow}) {
        StdDrawMethod shadowed(type, DrawMethod::kLightMain, 27);
        auto* program = dynamic_cast<GLSLProgramDirectX11*>(lit->GetShaderGroup()->GetShaderFor(*decl, shadowed));
        ASSERT_NE(program, nullptr) << type;
        // Any register from 0 up will do: the test asks that the program has a place for texture
        // unit 14, not which one.
        EXPECT_GE(program->GetTextureRegister(14), 0);
    }
    for (int32_t variant = 0; variant < 4; ++variant) {
        DepthDrawMethod shadowGen(DrawMethod::kPSSMShadow, DrawMethod::kLightMain, variant, 25);
        auto* program =
            dynamic_cast<GLSLProgramDirectX11*>(lit->GetShaderGroup()->GetShaderFor(*decl, shadowGen));
        ASSERT_NE(program, nullptr) << variant;
        EXPECT_NE(program->GetStage(1), nullptr) << variant; // the geometry stage
    }
}

TEST_F(MaterialProgramFixture, TerrainTreeAndDebugMaterialsCompileFromTheirHlslSources)
{
    VertexDecl* decl = GetVertexDecl(Zel::PString("S0_P3fN3fTg3fT02f"));
    ASSERT_NE(decl, nullptr);
    StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
    for (const char* name : {"TerrainStd", "TerrainBump", "SpeedTreeBranches", "SpeedTreeFronds", "SpeedTreeLeaves",
                             "SpeedTreeFacingLeaves", "SpeedTreeBillboards", "SpeedTreeRigidMesh", "DebugBox",
                             "DebugSphere", "DebugCone", "DebugCubemapBox"}) {
        SCOPED_TRACE(name);
        BaseMaterial* material = server.GetMaterialManager()->FindMaterial(Zel::PString(name));
        ASSERT_NE(material, nullptr);
        ASSERT_NE(material->GetShaderGroup(), nullptr);
        // Trees are drawn from the generic formats.
        VertexDecl* format =
            std::string(name).rfind("SpeedTree", 0) == 0 ? GetVertexDecl(Zel::PString("S0_G04fG14fG24fG31fG44f")) : decl;
        ASSERT_NE(format, nullptr);
        auto* program =
            dynamic_cast<GLSLProgramDirectX11*>(material->GetShaderGroup()->GetShaderFor(*format, main));
        EXPECT_NE(program, nullptr);
    }
}

// The coronas' material builds its quads from the vertex number of the
// attribute-less format, drawn in the blended list: its program reads the
// records' block and samples its texture.
TEST_F(MaterialProgramFixture, TheCoronaMaterialCompilesFromItsHlslSourcesForTheAttributeLessFormat)
{
    VertexDecl* none = GetVertexDecl(Zel::PString("NoVertex"));
    ASSERT_NE(none, nullptr);
    AlphaDrawMethod alpha(DrawMethod::kNoShadow, DrawMethod::kLightMain);
    // This method's constructor is given no mask, so the 27 that the other tests pass to
    // StdDrawMethod's constructor is set by a call.
    alpha.SetMaterialMask(27);
    BaseMaterial* material = server.GetMaterialManager()->FindMaterial(Zel::PString("FXCorona"));
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetShaderGroup(), nullptr);
    auto* program = dynamic_cast<GLSLProgramDirectX11*>(material->GetShaderGroup()->GetShaderFor(*none, alpha));
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->GetUniforms(), nullptr);
    EXPECT_NE(program->GetUniforms()->FindBlock(0, Zel::PString("FXCoronaData")), nullptr);
    EXPECT_EQ(program->GetTextureRegister(0), 0);
}

TEST(MaterialProgramStandardSets, EveryStandardProgramCompilesFromTheHlslSourcesAtStartWhenAsked)
{
    D3DInstallGlslangCompiler();
    auto factory = d3d11rec::RecordingDeviceFactory::Install({});
    Zel::ParamList settings;
    // The settings must be in the list before Initialize receives it, which is why the fixture,
    // whose SetUp starts the server, cannot be used.
    settings.Set("DirectX11StandardSetsAtStart", "1");
    settings.Set("noShaderCache", "1");
    RenderServerSettings load;
    load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
    RenderServerManagerDirectX11 server;
    ASSERT_TRUE(server.Initialize(&settings, load));
    // Twice the fixture's limit, as far more programs are compiled during this start.
    ASSERT_TRUE(server.WaitForLoad(120000));
    EXPECT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
    ASSERT_NE(server.GetShaderManager(), nullptr);
    // Every material with each standard method and format: shadow generation,
    // the main light plain and shadowed, point and spot lights, alpha.
    EXPECT_GT(server.GetShaderManager()->GetCompileCount(), 200);
    // The failures are joined into one string so that a single failed comparison prints them all.
    // They are popped before Shutdown, and each is released once its text has been copied.
    std::string failures;
    while (RenderIface::RenderFailure* failure = server.PopFailure()) {
        failures += failure->summary + " " + failure->details + "\n";
        failure->Release();
    }
    EXPECT_EQ(failures, "");
    EXPECT_TRUE(server.Shutdown());
    D3D11InstallDeviceFactory({});
    ::D3DInstallCompiler({});
    ::D3DInstallReflector({});
    Zel::EventThreadManager::DeleteExisting();
}
