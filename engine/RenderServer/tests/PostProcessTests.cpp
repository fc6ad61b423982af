/*
 * Takes post-processing from XML definitions through effects, chains and snapshots to compiled
 * chains and the passes they draw, with no graphics device behind it. A definition makes effects,
 * a chain hands out snapshots of its effects' instances, and the manager compiles a snapshot into
 * passes with programs and routing. The programs come from a builder the tests install; it notes
 * each request and returns a program that writes its calls as text into one log. That log lasts as
 * long as the process, so a test that reads it first makes a BuilderScope, which empties it.
 * Failures queue up in the server and are removed by reading them.
 */
#include "context/RenderContextState.h"
#include "frame/RenderCompositor.h"
#include "frame/ViewDrawState.h"
#include "manager/RenderContext.h"
#include "manager/RenderFailure.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "postprocess/PostProcCompiledChain.h"
#include "postprocess/PostProcDefn.h"
#include "postprocess/PostProcEffect.h"
#include "postprocess/PostProcessManager.h"
#include "postprocess/RenderPostProcessXMLParser.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "textures/RenderTexture.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/SharedTextureManager.h"
#include "textures/RenderTextureSampler.h"
#include "views/FrameBufferManager.h"
#include "views/PostProcChain.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace E2;

namespace {

using Lines = std::vector<std::string>;

std::string Text(const Zel::PString& s)
{
    return s.TextOrEmpty();
}

// What the programs were asked to do, in order, and which builds happened.
struct ProgramLog
{
    // Guards the three containers below. Add and Take lock it themselves, and it is not recursive,
    // so neither may be called while it is held.
    std::mutex lock;
    Lines calls;
    // Failed requests are in here too, since the builder notes a request before it decides whether
    // to refuse it.
    std::vector<PostProcProgramRequest> builds;
    std::set<std::string> failing; // definition names whose builds fail
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(line);
    }
    // Hands over the lines and leaves the log empty, so the next comparison sees just what was
    // drawn after this call.
    Lines Take()
    {
        std::lock_guard<std::mutex> hold(lock);
        Lines out;
        out.swap(calls);
        return out;
    }
};

// Built on first use and shared by the programs, the builder and the tests.
ProgramLog& Log()
{
    static ProgramLog log;
    return log;
}

// Stands in for a compiled program. Every line starts with the name the program was built under,
// such as "A-ms8", so a log shows which variant drew.
class RecordingProgram : public PostProcProgram
{
public:
    explicit RecordingProgram(std::string name) : m_name(std::move(name)) {}
    void BindTexture(RenderContext*, int32_t unit, OffscreenRenderTarget* texture,
                     RenderTextureSampler* sampler) override
    {
        // Gives lines such as "B bind 1 texture sampler"; a null texture is written as "none", and
        // without a sampler the last word is left off.
        Log().Add(m_name + " bind " + std::to_string(unit) + (texture ? " texture" : " none") +
                  (sampler ? " sampler" : ""));
        bound.push_back(texture);
    }
    void UnbindTexture(RenderContext*, int32_t unit, RenderTextureSampler*) override
    {
        Log().Add(m_name + " unbind " + std::to_string(unit));
    }
    void UploadStandardBlock(RenderContext*, const Zel::PString& block, const void* data, uint32_t bytes) override
    {
        // Reads the first four floats whatever the byte count says, so a block must hold at least
        // 16 bytes. A typical line is "A upload SizeData 16 (-1, -1, 1, 1)".
        const auto* f = static_cast<const float*>(data);
        char text[96];
        std::snprintf(text, sizeof text, " %u (%g, %g, %g, %g)", bytes, f[0], f[1], f[2], f[3]);
        Log().Add(m_name + " upload " + Text(block) + text);
    }
    void BindBlock(RenderContext*, int32_t binding, RenderResource*) override
    {
        Log().Add(m_name + " block " + std::to_string(binding));
    }
    void BindViewParameters(RenderContext*) override { Log().Add(m_name + " view"); }
    void Use(RenderContext*, const Zel::PString& decl) override { Log().Add(m_name + " use " + Text(decl)); }
    void DrawQuadStrip(RenderContext*) override { Log().Add(m_name + " draw"); }
    const std::string& Name() const { return m_name; }
    std::vector<OffscreenRenderTarget*> bound;

private:
    std::string m_name;
};

// Installs the recording builder for the test's life.
class BuilderScope
{
public:
    BuilderScope()
    {
        // Take locks the log itself, so it has to run before the lock below is held.
        Log().Take();
        {
            std::lock_guard<std::mutex> hold(Log().lock);
            Log().builds.clear();
            Log().failing.clear();
        }
        // From here on each request for a program ends in this function, which runs under the
        // log's lock. A null return stands for a failed compile.
        PostProcProgramBuilder::Install([](const PostProcProgramRequest& request) -> PostProcProgram* {
            std::lock_guard<std::mutex> hold(Log().lock);
            Log().builds.push_back(request);
            // rfind with position 0 matches at the start of the name only, so "TestRed" fails both
            // "TestRed" and "TestRed-ms8". A short name catches more: "B" refuses every program
            // whose name begins with B.
            for (const std::string& f : Log().failing)
                if (request.name.rfind(f, 0) == 0)
                    return nullptr;
            return new RecordingProgram(request.name);
        });
    }
    // Leaves no builder installed for the next test; the log's contents stay until another scope
    // clears them.
    ~BuilderScope() { PostProcProgramBuilder::Install(nullptr); }
    // May be called in mid-test: it affects later builds, not programs that were already made. The
    // name stays on the list until the next BuilderScope.
    static void Fail(const std::string& name)
    {
        std::lock_guard<std::mutex> hold(Log().lock);
        Log().failing.insert(name);
    }
    // Counts the requests since the scope began, refused ones included.
    static size_t Builds()
    {
        std::lock_guard<std::mutex> hold(Log().lock);
        return Log().builds.size();
    }
};

// Replaces a file that exists already. Binary mode keeps the line ends as they are given.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Uses one name for the effect and its shader. The default body gives it a single input, because
// an effect without an input does not parse.
std::string Effect(const char* name, const char* body = "<input input=\"PreviousTarget\"/>")
{
    return std::string("<effect name=\"") + name + "\" shaderName=\"" + name + "\">" + body + "</effect>";
}

std::string Document(const std::string& effects)
{
    return "<?xml version=\"1.0\"?>\n<effects>" + effects + "</effects>\n";
}

// Drains the queue: the caller owns each popped failure and releases it once its text is copied. A
// second call straight after gives an empty list, so every check covers the failures since the
// last one.
Lines Failures(RenderServerManager& server)
{
    Lines out;
    while (RenderIface::RenderFailure* f = server.PopFailure()) {
        out.push_back(f->summary + " | " + f->details);
        f->Release();
    }
    return out;
}

// Keeps the manager's order, which the tests compare along with the names.
Lines Names(const PostProcessManager& manager)
{
    Lines out;
    for (const Zel::PString& n : manager.GetNames())
        out.push_back(Text(n));
    return out;
}

class WorkingSampler : public RenderTextureSampler
{
public:
    bool CreateSampler(bool, const SamplerDesc&) override { return true; }
};

// A texture buffer whose upload always succeeds.
struct LoadingBuffer : RenderTextureBuffer
{
    bool LoadTextureData(const MipSource&, const TextureDesc&, const SamplerDesc&, bool) override { return true; }
};

// A server whose texture buffers and samplers can be made.
class TestServer : public RenderServerManagerNull
{
public:
    RenderTextureBuffer* CreateTextureBuffer() override { return new LoadingBuffer(); }
    RenderTextureSampler* CreateTextureSampler() override { return new WorkingSampler(); }
};

// Each test makes its own manager on this server, and a local manager is gone before the members
// are. The folder is a temporary one for the XML files.
class PostProcessTest : public ::testing::Test
{
protected:
    TestServer m_server;
    Zel::ParamList m_settings;
    ServerSettingsRecord m_record;
    vosktest::TempFolder m_folder{"vosk-postfx"};
};

// Built-ins come first and the folder's definitions after them. "Gamma" must not appear, as ".bak"
// is not an XML extension, while "Beta" shows that the extension's case does not matter.
TEST_F(PostProcessTest, TheManagerLoadsTheBuiltInsAndTheXmlFilesOfItsFolder)
{
    WriteFile(m_folder / "a.xml", Document(Effect("Alpha")));
    // The second effect reuses a built-in's name on purpose, to show that a file may replace it.
    WriteFile(m_folder / "b.XML", Document(Effect("Beta") + Effect("PostProcStd", "<input input=\"RawColor0\"/>")));
    WriteFile(m_folder / "c.xml.bak", Document(Effect("Gamma")));
    m_settings.Set("XMLPostProcDir", m_folder.Path().c_str());
    PostProcessManager manager(&m_server);
    ASSERT_TRUE(manager.Initialize(&m_settings, m_record));
    // "PostProcStd" is listed once, in the built-in's second place, although "b.XML" defined it
    // last.
    EXPECT_EQ(Names(manager), (Lines{"EffectError", "PostProcStd", "TestInvert", "TestRed", "Alpha", "Beta"}));
    EXPECT_EQ(PostProcessManager::GetPublished(), &manager);

    // The built-ins as the table gives them.
    PostProcDefn* error = manager.FindDefinition(Zel::PString("EffectError"));
    ASSERT_NE(error, nullptr);
    ASSERT_EQ(error->GetInputs().size(), 2u);
    EXPECT_EQ(Text(error->GetInputs()[1].name), "errorTexture");
    EXPECT_EQ(Text(error->GetShaderName()), "EffectError");
    EXPECT_EQ(Text(error->GetVertexShaderName()), "QuadBlit");
    ASSERT_EQ(error->GetUniforms().size(), 2u); // "StdBlitFS", then "QuadBlitVS"
    // An index of 1 because the fragment block comes first and the vertex shader's block is added
    // behind it.
    EXPECT_EQ(error->GetUniforms()[1].standardIndex, PostProcDefn::kQuadBlitVS);
    PostProcDefn* red = manager.FindDefinition(Zel::PString("TestRed"));
    EXPECT_EQ(Text(red->GetInputs()[0].name), "PreviousTarget");
    EXPECT_EQ(red->GetUniforms()[0].standardIndex, PostProcDefn::kViewParametersFS);

    // The file's "PostProcStd" replaced the built-in in its place.
    PostProcDefn* standard = manager.FindDefinition(Zel::PString("PostProcStd"));
    EXPECT_EQ(manager.GetDefinitions()[1], standard);
    // The file said "RawColor0"; an input element with that name is stored as "ColorTarget0".
    EXPECT_EQ(Text(standard->GetInputs()[0].name), "ColorTarget0");
    EXPECT_EQ(standard->GetUniforms().size(), 1u); // only "QuadBlitVS": the file named no uniform

    // The caller owns the effect it gets. An unknown name gives null and raises no failure, which
    // the empty list at the end confirms.
    PostProcEffect* effect = manager.CreateEffect(Zel::PString("Beta"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(Text(effect->GetDefinition()->GetName()), "Beta");
    effect->Release();
    EXPECT_EQ(manager.CreateEffect(Zel::PString("Nope")), nullptr);
    EXPECT_TRUE(Failures(m_server).empty());
}

// Follows one folder through several states: a bad file in the middle, then a clean load with and
// without the prebuild, then a file that is not XML. The digits in the file names fix the load
// order.
TEST_F(PostProcessTest, FolderFailuresStopLoadingAndSettingsSteerThePrebuild)
{
    BuilderScope builder;
    WriteFile(m_folder / "1.xml", Document(Effect("One")));
    // "Two" has an output but no input and so fails to parse. That ends the whole load: "Skipped"
    // in the same file and "Three" in the next are not registered, while "One" from the earlier
    // file stays.
    WriteFile(m_folder / "2.xml", Document(Effect("Two", "<output/>") + Effect("Skipped")));
    WriteFile(m_folder / "3.xml", Document(Effect("Three")));
    m_settings.Set("XMLPostProcDir", m_folder.Path().c_str());
    {
        PostProcessManager manager(&m_server);
        EXPECT_FALSE(manager.Initialize(&m_settings, m_record));
        EXPECT_EQ(Names(manager), (Lines{"EffectError", "PostProcStd", "TestInvert", "TestRed", "One"}));
        EXPECT_EQ(
            Failures(m_server),
            (Lines{"Failed to parse XML post processing effect. | File: " + (m_folder / "2.xml") + "\nEffect: Two"}));
        // The prebuild comes after loading, so a failed load builds nothing.
        EXPECT_EQ(BuilderScope::Builds(), 0u);
    }
    // With the bad file gone the remaining three load, and the prebuild can be reached.
    std::remove((m_folder / "2.xml").c_str());
    WriteFile(m_folder / "4.xml", Document(Effect("TEST0")));
    {
        // Present whatever its value: no program is built.
        Zel::ParamList bypass;
        bypass.Set("XMLPostProcDir", m_folder.Path().c_str());
        bypass.Set("BypassPostProcPrebuild", "0");
        PostProcessManager manager(&m_server);
        EXPECT_TRUE(manager.Initialize(&bypass, m_record));
        EXPECT_EQ(BuilderScope::Builds(), 0u);
    }
    {
        // Every definition but "TEST0" is built; "Three" fails and ends it.
        BuilderScope::Fail("Three");
        PostProcessManager manager(&m_server);
        EXPECT_FALSE(manager.Initialize(&m_settings, m_record));
        Lines built;
        // The log holds no earlier builds, as both managers before this one made none.
        for (const auto& request : Log().builds)
            built.push_back(request.name);
        // The sample count of a 512 x 512 view target in the record's mode.
        EXPECT_EQ(built, (Lines{"EffectError-ms8", "PostProcStd-ms8", "TestInvert-ms8", "TestRed-ms8", "One-ms8",
                                "Three-ms8"}));
        // The failure gives the definition's name, without the "-ms8" of the program.
        EXPECT_EQ(Failures(m_server), (Lines{"Failed to compile effect. | EffectName: Three"}));
    }
    // A file that is not XML at all.
    WriteFile(m_folder / "0.xml", "not xml <");
    {
        PostProcessManager manager(&m_server);
        // Called without Initialize, so that only the loading is tried, with no built-ins and no
        // prebuild.
        EXPECT_FALSE(manager.LoadXMLDefinitions(&m_settings, m_record));
        EXPECT_EQ(
            Failures(m_server),
            (Lines{"Failed to load post process xml file. | Filename: " + (m_folder / "0.xml") + "\nError code: 2"}));
    }
    // A folder that does not exist loads nothing and succeeds.
    Zel::ParamList missing;
    missing.Set("XMLPostProcDir", (m_folder / "none").c_str());
    PostProcessManager manager(&m_server);
    EXPECT_TRUE(manager.LoadXMLDefinitions(&missing, m_record));
    // With neither settings nor folders in the record, the default folder name comes back as it
    // is.
    EXPECT_EQ(PostProcessManager::DefinitionFolder(nullptr, m_record), "PostProcess");
    // With an installation folder, relative folders lie in it.
    ServerSettingsRecord installed = m_record;
    installed.shaderFolder = Zel::PString("/opt/vosk/Resources");
    EXPECT_EQ(PostProcessManager::DefinitionFolder(nullptr, installed), "/opt/vosk/Resources/PostProcess");
    // The record's own folder takes the place of the default name but is still joined to the
    // installation folder, giving "/opt/vosk/Resources/Effects".
    installed.postProcFolder = Zel::PString("Effects");
    EXPECT_EQ(PostProcessManager::DefinitionFolder(nullptr, installed), "/opt/vosk/Resources/Effects");
    Zel::ParamList absolute;
    // The "XMLPostProcDir" setting wins over the record, and an absolute path is not joined to the
    // installation folder.
    absolute.Set("XMLPostProcDir", "/elsewhere/Effects");
    EXPECT_EQ(PostProcessManager::DefinitionFolder(&absolute, installed), "/elsewhere/Effects");
}

// One well-formed document covers the attributes and their defaults; then a table of broken
// effects checks the failure text and what stays registered.
TEST_F(PostProcessTest, DefinitionFilesReadAsTheirAttributesSay)
{
    PostProcessManager manager(&m_server);
    // The parser puts what it reads into this manager. The file name passed to ParseText is used
    // for the failure text, so no such file has to exist.
    RenderPostProcessXMLParser parser(&manager);
    // "Outs" carries nearly every element, with odd letter case in some values to show that it is
    // ignored. "Plain" carries the bare minimum and shows the defaults. The "other" element
    // between the effects and the end is passed over.
    const std::string good = Document(
        "<effect name=\"Outs\" vertexProg=\"OwnVS\" vertexDecl=\"S0_P3fT02f\">"
        "<input input=\"RawColor0\" filter=\"LINEAR\"/><input input=\"Mine\" filter=\"fuzzy\"/>"
        "<output/><output name=\"Named\" textureType=\"RED\" resolution=\"HiRes\"/><output textureType=\"RGBA\"/>"
        "<uniform bind=\"StdBlitfs\"/>"
        "<slot name=\"RawColor0\" slotType=\"texture\" slotSource=\"User\" filter=\"nearest\"/>"
        "<slot name=\"Sys\" slotType=\"Texture\" slotSource=\"System\"/>"
        "<slot name=\"Odd\" slotType=\"Sampler\" slotSource=\"User\"/>"
        "<slot name=\"Params\" slotType=\"Uniform\" slotSource=\"User\" register=\"3\"/>"
        "<block name=\"EffectParams\" binding=\"effectBlock7\"/><block name=\"\" binding=\"effectBlock0\"/>"
        "<block name=\"Bulk\" binding=\"EFFECTBLOCK2\" bulkExport=\"true\"/>"
        "<define name=\"A\" value=\"1\"/><define name=\"B\" value=\"two\"/>"
        "</effect>" +
        Effect("Plain") + "<other/>");
    ASSERT_TRUE(parser.ParseText("good.xml", good));
    PostProcDefn* outs = manager.FindDefinition(Zel::PString("Outs"));
    ASSERT_NE(outs, nullptr);
    // A missing shader name stays empty; the effect's own name is not used for it.
    EXPECT_EQ(Text(outs->GetShaderName()), "");
    EXPECT_EQ(Text(outs->GetVertexShaderName()), "OwnVS");
    EXPECT_EQ(Text(outs->GetVertexDeclName()), "S0_P3fT02f");
    struct In
    {
        std::string name;
        int32_t filter;
    };
    std::vector<In> inputs;
    for (const auto& in : outs->GetInputs())
        inputs.push_back({Text(in.name), in.filter});
    // Two come from the input elements and the third from the texture slot with a "User" source.
    // The system texture and the sampler slot add none.
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].name, "ColorTarget0");
    // "LINEAR" is stored as 2 and "nearest" as 1; a word that is not known, like "fuzzy", gives 0
    // and is no error.
    EXPECT_EQ(inputs[0].filter, 2);
    EXPECT_EQ(inputs[1].name, "Mine");
    EXPECT_EQ(inputs[1].filter, 0);
    EXPECT_EQ(inputs[2].name, "RawColor0"); // a texture slot keeps its name
    EXPECT_EQ(inputs[2].filter, 1);
    const auto& o = outs->GetOutputs();
    ASSERT_EQ(o.size(), 3u);
    // An output without a name is called after its position, counting named ones too: the first
    // becomes "StdOutput0" and the third "StdOutput2", with "Named" between them.
    EXPECT_EQ(Text(o[0].name), "StdOutput0");
    EXPECT_EQ(Text(o[1].name), "Named");
    // "RED" is kept as 0 and "RGBA" as 1.
    EXPECT_EQ(o[1].textureType, 0);
    EXPECT_EQ(o[1].resolution, 1);
    EXPECT_EQ(Text(o[2].name), "StdOutput2");
    EXPECT_EQ(o[2].textureType, 1);
    const auto& u = outs->GetUniforms();
    ASSERT_EQ(u.size(), 3u); // no "QuadBlitVS": the vertex shader is not "QuadBlit"
    // Kind 0 is a standard block found by its index; kind 1 is an effect block with a name and
    // binding of its own. The block with an empty name is dropped and the uniform slot adds
    // nothing, which leaves three.
    EXPECT_EQ(u[0].kind, 0);
    EXPECT_EQ(u[0].standardIndex, PostProcDefn::kStdBlitFS);
    EXPECT_EQ(u[1].kind, 1);
    EXPECT_EQ(Text(u[1].block.name), "EffectParams");
    // Effect block n gets binding 21 + n: "effectBlock7" gives 28, and "EFFECTBLOCK2" below gives
    // 23.
    EXPECT_EQ(u[1].block.binding, 28);
    EXPECT_EQ(u[1].block.parameter, 1);
    EXPECT_EQ(u[2].block.binding, 23);
    // Here 0, since this block asks for bulkExport; the one before it does not and has 1.
    EXPECT_EQ(u[2].block.parameter, 0);
    EXPECT_EQ(outs->GetDefines(), (std::vector<PostProcDefn::Define>{{"A", "1"}, {"B", "two"}}));
    PostProcDefn* plain = manager.FindDefinition(Zel::PString("Plain"));
    ASSERT_NE(plain, nullptr);
    // With no vertex program named, "QuadBlit" is taken, and that in turn brings in the
    // "QuadBlitVS" block checked below.
    EXPECT_EQ(Text(plain->GetVertexShaderName()), "QuadBlit");
    EXPECT_EQ(Text(plain->GetVertexDeclName()), "NoVertex");
    ASSERT_EQ(plain->GetOutputs().size(), 1u);
    EXPECT_EQ(Text(plain->GetOutputs()[0].name), "StdOutput0");
    ASSERT_EQ(plain->GetUniforms().size(), 1u);
    EXPECT_EQ(plain->GetUniforms()[0].standardIndex, PostProcDefn::kQuadBlitVS);
    const auto blocks = plain->GetBlockDescriptors();
    ASSERT_EQ(blocks.size(), 1u);
    // The effect's one standard uniform, "QuadBlitVS", appears to the program under the block name
    // "SizeData".
    EXPECT_EQ(Text(blocks[0].name), "SizeData");
    EXPECT_EQ(blocks[0].binding, 18);

    // Documents that define nothing.
    EXPECT_TRUE(parser.ParseText("none.xml", "<root/>"));
    EXPECT_TRUE(parser.ParseText("empty.xml", "<effects></effects>"));
    EXPECT_TRUE(parser.ParseFile(m_folder / "missing.xml"));
    EXPECT_TRUE(Failures(m_server).empty());

    // Eight of the ten cases share this text; the last two have their own.
    const std::string parse = "Failed to parse XML post processing effect. | File: bad.xml\nEffect: E";
    // Each entry breaks one rule and is otherwise well formed, so the failure can come from that
    // rule alone.
    const struct
    {
        const char* name;
        std::string effect;
        std::string failure;
    } bad[] = {
        {"no input", "<effect name=\"E\"><output/></effect>", parse},
        {"input without its name", "<effect name=\"E\"><input filter=\"linear\"/></effect>", parse},
        {"unknown standard block", Effect("E", "<input input=\"x\"/><uniform bind=\"Nope\"/>"), parse},
        {"uniform without bind", Effect("E", "<input input=\"x\"/><uniform/>"), parse},
        {"undefined slot type",
         Effect("E", "<input input=\"x\"/><slot name=\"s\" slotType=\"Undefined\" "
                     "slotSource=\"User\"/>"),
         parse},
        {"slot without source", Effect("E", "<input input=\"x\"/><slot name=\"s\" slotType=\"Texture\"/>"), parse},
        {"a binding that is not an effect block",
         Effect("E", "<input input=\"x\"/><block name=\"b\" binding=\"ViewParameters\"/>"), parse},
        {"define without value", Effect("E", "<input input=\"x\"/><define name=\"d\"/>"), parse},
        {"no name", "<effect><input input=\"x\"/></effect>",
         "Post Process effect xml element found with no name. | File: bad.xml"},
        {"factory", "<effect name=\"E\" factory=\"Special\"><input input=\"x\"/></effect>",
         "Post Process effect expects non-standard factory.  Feature not implemented yet. | File  : bad.xml\n"
         "Effect: E"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        // The broken effect sits between two good ones. "Before" is registered again in each round
        // and replaces itself without a duplicate failure, as definitions from files may.
        EXPECT_FALSE(parser.ParseText("bad.xml", Document(Effect("Before") + b.effect + Effect("After"))));
        // Reading the failures also empties the queue for the next case.
        EXPECT_EQ(Failures(m_server), (Lines{b.failure}));
        EXPECT_NE(manager.FindDefinition(Zel::PString("Before")), nullptr); // registered before the error
        EXPECT_EQ(manager.FindDefinition(Zel::PString("After")), nullptr);
    }
}

TEST_F(PostProcessTest, ProgramsAreCachedPerSampleCountLayersAndDefines)
{
    BuilderScope builder;
    PostProcessManager manager(&m_server);
    ASSERT_TRUE(manager.RegisterBuiltInEffects());
    // The built-ins once more are duplicates.
    EXPECT_FALSE(manager.RegisterBuiltInEffects());
    // Registration stops at the first duplicate: one failure is reported, not one for each
    // built-in.
    EXPECT_EQ(Failures(m_server), (Lines{"Duplicate post processing effect. | EffectName: EffectError"}));
    PostProcDefn* error = manager.FindDefinition(Zel::PString("EffectError"));
    const PostProcDefn::UserDefines none;
    // The same two defines in both orders. The order is part of the cache key, so they lead to two
    // programs.
    const PostProcDefn::UserDefines ab = {{Zel::PString("A"), Zel::PString("1")},
                                          {Zel::PString("B"), Zel::PString("2")}};
    const PostProcDefn::UserDefines ba = {{Zel::PString("B"), Zel::PString("2")},
                                          {Zel::PString("A"), Zel::PString("1")}};

    // The arguments are the sample count, whether layers are used, and the user's defines.
    PostProcProgram* zero = error->GetProgram(0, false, none);
    PostProcProgram* one = error->GetProgram(1, false, none);
    ASSERT_NE(zero, nullptr);
    EXPECT_NE(zero, one); // slots 0 and 2
    // Counts of 0 and 1 are built under the same name and with the same defines, yet each is built
    // and cached for itself.
    EXPECT_EQ(Log().builds[0].name, Log().builds[1].name);
    EXPECT_EQ(Log().builds[0].defines, Log().builds[1].defines);
    EXPECT_EQ(error->GetProgram(0, false, none), zero);
    // 16 is the highest count accepted; 17 and -1 below give null.
    EXPECT_NE(error->GetProgram(16, true, none), nullptr);
    EXPECT_EQ(Log().builds.back().name, "EffectError-ms16-lyrd");
    EXPECT_EQ(Log().builds.back().defines,
              (std::vector<PostProcDefn::Define>{{"NUM_SAMPLES", "16"}, {"USE_LAYERS", "1"}}));
    EXPECT_EQ(error->GetProgram(17, false, none), nullptr);
    EXPECT_EQ(error->GetProgram(-1, false, none), nullptr);
    // Taken here so that the two orders of the user's defines can be counted alone: one build
    // each, while the repeated "ab" request comes from the cache.
    const size_t before = BuilderScope::Builds();
    PostProcProgram* userAB = error->GetProgram(4, true, ab);
    EXPECT_EQ(Log().builds.back().name, "EffectError-ms4-lyrd-user");
    // The user's defines follow the standard ones, so the last of them closes the list.
    EXPECT_EQ(Log().builds.back().defines.back(), (PostProcDefn::Define{"B", "2"}));
    EXPECT_EQ(error->GetProgram(4, true, ab), userAB);
    PostProcProgram* userBA = error->GetProgram(4, true, ba);
    EXPECT_NE(userBA, userAB); // another key
    EXPECT_EQ(BuilderScope::Builds(), before + 2);
    EXPECT_EQ(Log().builds.back().flags, 2048u);
    // "EffectError" gives its inputs the units 0 and 1; "SizeData" is among its blocks.
    EXPECT_EQ(zero->GetTextureUnit(0), 0);
    EXPECT_EQ(zero->GetTextureUnit(1), 1);
    // An index past the last input gives -1, not a unit.
    EXPECT_EQ(zero->GetTextureUnit(2), -1);
    EXPECT_EQ(Text(zero->GetSamplerUnits()[1].first), "errorTexture");
    // This refers into the log's vector, which may move its elements when another request is
    // added, so it is read before the next program is asked for.
    const auto& blocks = Log().builds[0].blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(Text(blocks[0].name), "BlitData");
    EXPECT_EQ(blocks[0].binding, 19);
    EXPECT_EQ(Text(blocks[1].name), "SizeData");

    // A failed build is tried again; a copy shares the cached programs.
    BuilderScope::Fail("TestRed");
    // A count of 0 adds no suffix, so the refused name is plain "TestRed".
    PostProcDefn* red = manager.FindDefinition(Zel::PString("TestRed"));
    EXPECT_EQ(red->GetProgram(0, false, none), nullptr);
    EXPECT_EQ(red->GetProgram(0, false, none), nullptr);
    EXPECT_EQ(Log().builds.back().name, "TestRed");
    PostProcDefn copy(*error);
    const size_t builds = BuilderScope::Builds();
    // The same pointer with no further build shows that the copy uses the original's cached
    // programs.
    EXPECT_EQ(copy.GetProgram(0, false, none), zero);
    EXPECT_EQ(BuilderScope::Builds(), builds);
}

// Effect commands clone an instance a snapshot holds; the snapshot keeps its
// texture and the chain's next snapshot picks the new instance up.
TEST_F(PostProcessTest, CopyOnWriteKeepsASnapshotsInstance)
{
    PostProcessManager manager(&m_server);
    ASSERT_TRUE(manager.RegisterBuiltInEffects());
    PostProcEffect* effect = manager.CreateEffect(Zel::PString("EffectError"));
    auto* chain = new PostProcChain();
    ASSERT_TRUE(chain->AddEffect(effect));
    auto* first = new RenderTextureBuffer();
    auto* second = new RenderTextureBuffer();
    // No snapshot exists yet, so the texture goes straight into the first instance.
    effect->SetInputTexture(Zel::PString("errorTexture"), first);
    // A borrowed pointer, not released by the test. It stays valid later on because the snapshot
    // holds the instance.
    PostProcEffectProxy* before = effect->GetInstance();
    PostProcChainProxy* snap = chain->GetProxy();
    EXPECT_FALSE(chain->IsProxyStale());
    ASSERT_EQ(snap->GetInstances().size(), 1u);
    EXPECT_EQ(snap->GetInstances()[0], before);
    // The snapshot now holds the instance too, so the effect may no longer change it in place.
    EXPECT_FALSE(effect->IsOwned());

    // The first change after the snapshot clones the instance: the effect moves on to the clone
    // with the second texture, while the old one keeps the first.
    effect->SetInputTexture(Zel::PString("errorTexture"), second);
    EXPECT_NE(effect->GetInstance(), before);
    EXPECT_EQ(before->GetInputs()[1].texture, first);
    EXPECT_EQ(effect->GetInstance()->GetInputs()[1].texture, second);
    effect->SetSize(256, 0); // owned again: no second clone
    PostProcEffectProxy* after = effect->GetInstance();
    EXPECT_EQ(after->GetWidth(), 256);
    // The chain's last snapshot still has the old instance, so it counts as out of date and
    // GetProxy makes a new one.
    EXPECT_TRUE(chain->IsProxyStale());
    PostProcChainProxy* next = chain->GetProxy();
    EXPECT_NE(next, snap);
    EXPECT_EQ(next->GetInstances()[0], after);
    EXPECT_EQ(snap->GetInstances()[0]->GetInputs()[1].texture, first);

    // Routing then texturing: only the routed source name binds.
    effect->SetInputSource(Zel::PString("ColorTarget0"), Zel::PString("Blurred"), false, 2);
    effect->SetInputTexture(Zel::PString("ColorTarget0"), first);
    EXPECT_EQ(effect->GetInstance()->GetInputs()[0].texture, nullptr);
    effect->SetInputTexture(Zel::PString("Blurred"), first);
    EXPECT_EQ(effect->GetInstance()->GetInputs()[0].texture, first);
    EXPECT_EQ(effect->GetInstance()->GetInputs()[0].filter, 2);
    // With the flag set, the 2 passed along is ignored.
    effect->SetInputSource(Zel::PString("ColorTarget0"), Zel::PString("Blurred"), true, 2);
    EXPECT_EQ(effect->GetInstance()->GetInputs()[0].filter, 0); // the definition's
    effect->SetOutputTarget(Zel::PString("StdOutput0"), Zel::PString("Mine"));
    EXPECT_EQ(Text(effect->GetInstance()->GetOutputs()[0].target), "Mine");

    // A locked chain takes no more effects.
    chain->Lock();
    EXPECT_FALSE(chain->AddEffect(effect));
    EXPECT_FALSE(chain->AddEffect(first)); // nor anything that is not an effect
    EXPECT_EQ(chain->GetEffectCount(), 1u);
    // The test holds one reference to each of these and gives it back here, both snapshots
    // included.
    snap->Release();
    next->Release();
    chain->Release();
    effect->Release();
    first->Release();
    second->Release();
}

// --- Routing, compiling and drawing ---

class PostProcRoutingTest : public PostProcessTest
{
protected:
    // Adds four small effects to the built-ins. "A", "B" and "Prev" name no output and so write
    // "StdOutput0"; "Two" has two unnamed outputs, which become "StdOutput0" and "StdOutput1".
    void SetUp() override
    {
        ASSERT_TRUE(m_manager.RegisterBuiltInEffects());
        RenderPostProcessXMLParser parser(&m_manager);
        ASSERT_TRUE(parser.ParseText(
            "fx.xml", Document(Effect("A", "<input input=\"ColorTarget0\"/>") +
                               Effect("B", "<input input=\"StdOutput0\"/><input input=\"ColorTarget0\"/>") +
                               Effect("Prev", "<input input=\"PreviousTarget\"/>") +
                               Effect("Two", "<input input=\"PreviousTarget\"/><output/><output/>"))));
    }
    // The fixture keeps the reference and releases it in TearDown, so a test must not release the
    // effect itself.
    PostProcEffect* Make(const char* name)
    {
        PostProcEffect* e = m_manager.CreateEffect(Zel::PString(name));
        m_effects.push_back(e);
        return e;
    }
    // The chain is dropped at once, as the snapshot lives on without it. The caller owns the
    // snapshot and releases it.
    PostProcChainProxy* Snapshot(std::vector<PostProcEffect*> effects)
    {
        auto* chain = new PostProcChain();
        for (PostProcEffect* e : effects)
            chain->AddEffect(e);
        PostProcChainProxy* snap = chain->GetProxy();
        chain->Release();
        return snap;
    }
    void TearDown() override
    {
        for (PostProcEffect* e : m_effects)
            e->Release();
    }
    // One number for each input binding, pass by pass: the index of the output it reads, or -1
    // when no earlier pass writes it.
    static std::vector<int32_t> Sources(const PostProcRouting& r)
    {
        std::vector<int32_t> out;
        for (const auto& b : r.bindings)
            out.push_back(b.source);
        return out;
    }
    // Declared in the derived fixture, so it is destroyed before the server it points to.
    PostProcessManager m_manager{&m_server};
    std::vector<PostProcEffect*> m_effects;
};

TEST_F(PostProcRoutingTest, LinkRoutesEarlierOutputsPreviousTargetsAndExternalInputs)
{
    BuilderScope builder;
    {
        // A then B: B's "StdOutput0" reads A's output; "ColorTarget0" is external.
        PostProcChainProxy* snap = Snapshot({Make("A"), Make("B")});
        std::unique_ptr<PostProcCompiledChain> chain(m_manager.BuildChain(snap, 0, false));
        const PostProcRouting& r = *chain->GetRouting();
        // The bindings of all passes stand in one list: 0 is A's input, 1 and 2 are B's. B's
        // "StdOutput0" takes output 0, written by A.
        EXPECT_EQ(Sources(r), (std::vector<int32_t>{-1, 0, -1}));
        ASSERT_EQ(r.externals.size(), 1u);
        EXPECT_EQ(Text(r.externals[0].name), "ColorTarget0");
        // An external name has one entry, however many bindings read it; here A's input and B's
        // second both do.
        EXPECT_EQ(r.externals[0].bindings, (std::vector<int32_t>{0, 2}));
        ASSERT_EQ(r.internals.size(), 1u);
        EXPECT_EQ(r.internals[0].output, 0);
        EXPECT_EQ(r.internals[0].bindings, (std::vector<int32_t>{1}));

        // The view's attachment of that name reaches both bindings; the
        // internal target is pooled and handed to its reader.
        RenderServerManagerNull targets;
        auto* frame = new RenderTargetFrame();
        auto* colour = new RenderTextureBuffer();
        TargetAttachment named;
        named.target = colour;
        named.name = Zel::PString("ColorTarget0");
        frame->SetColourAttachment(0, named);
        chain->BindExternalInputs(frame);
        EXPECT_EQ(r.bindings[0].texture, colour);
        EXPECT_EQ(r.bindings[2].texture, colour);
        frame->Release();
        colour->Release();
        snap->Release();
    }
    {
        // "PreviousTarget": external in pass 0, the first output of the pass before after.
        PostProcChainProxy* snap = Snapshot({Make("Prev"), Make("Two"), Make("Prev")});
        std::unique_ptr<PostProcCompiledChain> chain(m_manager.BuildChain(snap, 0, false));
        const PostProcRouting& r = *chain->GetRouting();
        // The outputs are numbered 0 for the first pass, 1 and 2 for "Two", and 3 for the last.
        // The last pass reads 1, the first output of "Two", not its second.
        EXPECT_EQ(Sources(r), (std::vector<int32_t>{-1, 0, 1}));
        ASSERT_EQ(r.externals.size(), 1u);
        EXPECT_EQ(Text(r.externals[0].name), "PreviousTarget");
        EXPECT_EQ(r.outputs.size(), 4u);
        EXPECT_EQ(Text(r.outputs[2].name), "StdOutput1");
        // No earlier pass wrote the first pass's previous picture: it reads
        // the view's first colour, whatever its name; the later ones stay.
        RenderServerManagerNull targets;
        auto* frame = new RenderTargetFrame();
        auto* colour = new RenderTextureBuffer();
        TargetAttachment first;
        first.target = colour;
        first.name = Zel::PString("ColorTarget0");
        frame->SetColourAttachment(0, first);
        chain->BindExternalInputs(frame);
        EXPECT_EQ(r.bindings[0].texture, colour);
        // These read from earlier passes, so their textures are filled in when the chain is run,
        // not from the view.
        EXPECT_EQ(r.bindings[1].texture, nullptr);
        EXPECT_EQ(r.bindings[2].texture, nullptr);
        frame->Release();
        colour->Release();
        snap->Release();
    }
    {
        // Two later readers of one output share its internal target; the last
        // same-named output of the latest earlier pass wins.
        PostProcEffect* a = Make("A");
        PostProcEffect* a2 = Make("A");
        PostProcEffect* b1 = Make("B");
        PostProcEffect* b2 = Make("B");
        PostProcChainProxy* snap = Snapshot({a, a2, b1, b2});
        std::unique_ptr<PostProcCompiledChain> chain(m_manager.BuildChain(snap, 0, false));
        const PostProcRouting& r = *chain->GetRouting();
        // In pairs for b1 and b2: b1's "StdOutput0" finds outputs 0 and 1 and takes 1, the later;
        // b2 takes 2, which b1 wrote. The "ColorTarget0" inputs stay external.
        EXPECT_EQ(Sources(r), (std::vector<int32_t>{-1, -1, 1, -1, 2, -1}));
        // Outputs 0 and 3 have no reader and therefore no internal target.
        ASSERT_EQ(r.internals.size(), 2u);
        EXPECT_EQ(r.internals[0].output, 1);
        EXPECT_EQ(r.internals[0].bindings, (std::vector<int32_t>{2}));
        EXPECT_EQ(r.internals[1].output, 2); // b1's own output, read by b2
        snap->Release();
    }
    {
        // A source no pass writes: the instance's texture for that name is used.
        PostProcEffect* a = Make("A");
        PostProcEffect* b = Make("B");
        // Routing comes before the texture, because a texture is matched against the routed source
        // name.
        b->SetInputSource(Zel::PString("StdOutput0"), Zel::PString("Lookup"), true, 0);
        auto* texture = new RenderTextureBuffer();
        b->SetInputTexture(Zel::PString("Lookup"), texture);
        a->SetSize(32, 16);
        PostProcChainProxy* snap = Snapshot({a, b});
        std::unique_ptr<PostProcCompiledChain> chain(m_manager.BuildChain(snap, 0, false));
        const PostProcRouting& r = *chain->GetRouting();
        EXPECT_EQ(Sources(r), (std::vector<int32_t>{-1, -1, -1}));
        EXPECT_EQ(r.bindings[1].texture, texture);
        ASSERT_NE(r.bindings[1].own, nullptr);
        // The entry is still known by its definition's input name, although its source is now
        // "Lookup".
        EXPECT_EQ(Text(r.bindings[1].own->name), "StdOutput0");
        EXPECT_TRUE(r.internals.empty()); // nobody reads A's output: it gets no target
        texture->Release();
        snap->Release();
    }
}

TEST_F(PostProcRoutingTest, AChainWithAnEffectThatCannotBeCompiledRunsTheErrorPass)
{
    BuilderScope builder;
    // Made before the error effect so that the built-in error texture can be had. It is local
    // while the manager belongs to the fixture, which is why the error effect is released at the
    // end of the test.
    SharedTextureManager shared(&m_server);
    ASSERT_TRUE(shared.Init());
    ASSERT_TRUE(m_manager.CreateErrorEffect());
    PostProcEffectProxy* error = m_manager.GetErrorInstance();
    ASSERT_NE(error, nullptr);
    ASSERT_NE(error->GetInputs()[1].texture, nullptr); // the built-in error texture

    // Set after the error effect is made. "B" refuses "B-ms4", while "A", "Prev" and "EffectError"
    // still build.
    BuilderScope::Fail("B");
    PostProcChainProxy* snap = Snapshot({Make("A"), Make("B"), Make("Prev")});
    std::unique_ptr<PostProcCompiledChain> chain(m_manager.BuildChain(snap, 4, false));
    // One effect that fails replaces the whole chain: the three passes become the single error
    // pass, built for the same four samples.
    ASSERT_EQ(chain->GetPassCount(), 1);
    EXPECT_EQ(chain->GetPasses()[0].instance, error);
    ASSERT_NE(chain->GetPasses()[0].program, nullptr);
    // The cast holds because every program here comes from the recording builder.
    EXPECT_EQ(static_cast<RecordingProgram*>(chain->GetPasses()[0].program)->Name(), "EffectError-ms4");
    // Its "errorTexture" input shows the built-in texture.
    const PostProcRouting& r = *chain->GetRouting();
    ASSERT_EQ(r.bindings.size(), 2u);
    EXPECT_NE(r.bindings[1].texture, nullptr);

    // With the error effect's own program failing too, the pass draws nothing.
    BuilderScope::Fail("EffectError");
    // Compiled for 2 samples on purpose. The program for 4 is already cached and would be found
    // again despite the failure now set.
    std::unique_ptr<PostProcCompiledChain> bare(m_manager.BuildChain(snap, 2, false));
    ASSERT_EQ(bare->GetPassCount(), 1);
    EXPECT_EQ(bare->GetPasses()[0].program, nullptr);
    Log().Take();
    RenderCompositor compositor(2);
    // A pass without a program returns before it touches the context, which is null here.
    bare->DrawPass(nullptr, compositor, 0, 2);
    EXPECT_TRUE(Log().Take().empty());
    snap->Release();
    m_manager.ReleaseErrorEffect();
}

// Views of different sample counts sharing one snapshot draw each with the
// program of its own compiled chain.
TEST_F(PostProcRoutingTest, CompiledChainsKeepTheirOwnPrograms)
{
    BuilderScope builder;
    PostProcChainProxy* snap = Snapshot({Make("A")});
    std::unique_ptr<PostProcCompiledChain> single(m_manager.BuildChain(snap, 0, false));
    std::unique_ptr<PostProcCompiledChain> multi(m_manager.BuildChain(snap, 8, false));
    // Both chains point to the same instance, so a program kept there would be overwritten by the
    // chain compiled last.
    ASSERT_EQ(single->GetPasses()[0].instance, multi->GetPasses()[0].instance);
    RenderCompositor c0(0), c8(8);
    Log().Take();
    single->DrawPass(nullptr, c0, 0, 0);
    multi->DrawPass(nullptr, c8, 0, 8);
    // There are no bind lines, since no external input was bound and the input has no texture to
    // give.
    EXPECT_EQ(Log().Take(), (Lines{"A upload SizeData 16 (-1, -1, 1, 1)", "A use NoVertex", "A draw",
                                   "A-ms8 upload SizeData 16 (-1, -1, 1, 1)", "A-ms8 use NoVertex", "A-ms8 draw"}));
    snap->Release();
}

// A context with a state cache of its own, which is what the compositor is handed below in place
// of a device's context.
class StateContext : public RenderContext
{
public:
    RenderContextState* GetStateCache() override { return &state; }
    RenderContextState state{this};
};

// The compositor gets the compiled chain of its view's snapshot through the
// manager and runs its passes: the first reads the view's colour target, the
// second the first's pooled output.
TEST_F(PostProcRoutingTest, ACompositorRunsTheCompiledChainOfItsSnapshot)
{
    BuilderScope builder;
    FrameBufferManager frames;
    // Published for the compositor to find, and withdrawn at the end before this local object is
    // destroyed.
    FrameBufferManager::Publish(&frames);
    StateContext context;
    auto* main = new RenderTargetFrame();
    auto* colour = new RenderTextureBuffer();
    TargetAttachment named;
    named.target = colour;
    named.name = Zel::PString("ColorTarget0");
    main->SetColourAttachment(0, named);
    auto* proxy = new ViewProxy();
    proxy->width = 64;
    proxy->height = 32;
    proxy->mainTarget = main;
    // One reference for the proxy's pointer; the test keeps its own and releases it at the end.
    main->AddRef();
    auto* state = new ViewDrawState(nullptr, proxy, nullptr, 3, 0);
    proxy->Release();

    PostProcEffect* a = Make("A");
    PostProcEffect* b = Make("B");
    // The source keeps its name, but the filter is now the effect's own. That is why "B bind 1" is
    // the one line in the log with a sampler.
    b->SetInputSource(Zel::PString("ColorTarget0"), Zel::PString("ColorTarget0"), false, 1);
    PostProcChainProxy* snap = Snapshot({a, b});
    {
        RenderCompositor compositor(0);
        compositor.SetChain(snap);
        auto* instance = dynamic_cast<PostProcCompiledChain*>(compositor.GetInstance());
        ASSERT_NE(instance, nullptr);
        // Drops anything logged up to now, so that the list below holds the composite alone.
        Log().Take();
        EXPECT_TRUE(compositor.Composite(&context, state));
        EXPECT_EQ(Log().Take(), (Lines{"A bind 0 texture", "A upload SizeData 16 (-1, -1, 1, 1)", "A use NoVertex",
                                       "A draw", "A unbind 0", "B bind 0 texture", "B bind 1 texture sampler",
                                       "B upload SizeData 16 (-1, -1, 1, 1)", "B use NoVertex", "B draw", "B unbind 0",
                                       "B unbind 1"}));
        const PostProcRouting& r = *instance->GetRouting();
        EXPECT_EQ(r.bindings[0].texture, colour);
        ASSERT_NE(r.outputs[0].target, nullptr);
        EXPECT_EQ(r.bindings[1].texture, r.outputs[0].target->target);
        EXPECT_EQ(r.bindings[2].texture, colour);
        // A's output was the one target taken from the pool, as nobody reads B's, and it is
        // available again after the run.
        EXPECT_EQ(compositor.GetAvailable().size(), 1u);
        // The same snapshot keeps the compiled chain; the same target comes back.
        const OffscreenRenderTarget* pooled = r.outputs[0].target->target;
        compositor.SetChain(snap);
        EXPECT_EQ(compositor.GetInstance(), instance);
        EXPECT_TRUE(compositor.Composite(&context, state));
        // The second run finds that target in the pool and takes it again, so no new one is made.
        EXPECT_EQ(r.outputs[0].target->target, pooled);
    }
    {
        // Without a program builder the compositor copies the picture across.
        PostProcProgramBuilder::Install(nullptr);
        RenderCompositor compositor(0);
        compositor.SetChain(snap);
        // Without a builder nothing is compiled, and no instance is kept.
        EXPECT_EQ(compositor.GetInstance(), nullptr);
    }
    snap->Release();
    state->Release();
    main->Release();
    colour->Release();
    FrameBufferManager::Publish(nullptr);
}

// The client interface's effect operations reach the effect's instance; a
// kind-22 registration makes the named effect.
TEST_F(PostProcessTest, EffectCommandsReachTheEffectsInstance)
{
    PostProcessManager manager(&m_server);
    ASSERT_TRUE(manager.RegisterBuiltInEffects());
    ServerInterfaceMain iface(&m_server);
    ASSERT_TRUE(iface.Initialize());
    // An effect needs a name that is known: an empty one and "Nope" both give the handle 0.
    EXPECT_EQ(iface.RegisterClientObject(KindPostProcEffect, Zel::String()), 0u);
    EXPECT_EQ(iface.RegisterClientObject(KindPostProcEffect, Zel::String("Nope")), 0u);
    const uint64_t handle = iface.RegisterClientObject(KindPostProcEffect, Zel::String("TestInvert"));
    // The handle is the address of the object as a RenderResource, so it is cast to that type
    // first and to the effect after.
    auto* effect = dynamic_cast<PostProcEffect*>(reinterpret_cast<RenderResource*>(handle));
    ASSERT_NE(effect, nullptr);
    auto* texture = new RenderTextureBuffer();
    auto* buffer = new RenderTextureBuffer();
    const uint64_t t = reinterpret_cast<uint64_t>(texture);
    const uint64_t u = reinterpret_cast<uint64_t>(buffer);
    // The commands are only queued here and run in this order, which matters: the texture is sent
    // to "Src", a name the input has once the first command has run.
    iface.SetPostProcEffectInput(handle, Zel::PString("ColorTarget0"), Zel::PString("Src"), false, 2);
    iface.SetPostProcEffectTexture(handle, Zel::PString("Src"), t);
    iface.SetPostProcEffectOutput(handle, Zel::PString("StdOutput0"), Zel::PString("Out"));
    iface.SetPostProcEffectRenderSize(handle, 128, 64);
    iface.SetPostProcEffectObject(handle, Zel::PString("Params"), u); // no such block: nothing
    iface.SetPostProcEffectMaterial(handle, {{Zel::PString("K"), Zel::PString("V")}});
    // Runs the queue on this thread. The count covers all six, including the object command that
    // found no block to set.
    EXPECT_EQ(iface.DrainOnCaller(), 6);
    PostProcEffectProxy* instance = effect->GetInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(Text(instance->GetInputs()[0].source), "Src");
    EXPECT_EQ(instance->GetInputs()[0].filter, 2);
    EXPECT_EQ(instance->GetInputs()[0].texture, texture);
    EXPECT_EQ(Text(instance->GetOutputs()[0].target), "Out");
    EXPECT_EQ(instance->GetWidth(), 128);
    EXPECT_EQ(instance->GetHeight(), 64);
    ASSERT_EQ(instance->GetUserDefines().size(), 1u);
    EXPECT_EQ(Text(instance->GetUserDefines()[0].second), "V");
    EXPECT_EQ(iface.GetSystemObject(), manager.GetNamesObject());
    EXPECT_EQ(Text(iface.GetPostProcFolder()), "PostProcess");
    // Takes effect at once, with no drain between the call and the reading of the settings.
    iface.SetPostProcFolder(Zel::PString("Effects"));
    ServerSettingsRecord record;
    iface.GetServerSettings(record);
    EXPECT_EQ(Text(record.postProcFolder), "Effects");
    EXPECT_EQ(PostProcessManager::DefinitionFolder(nullptr, record), "Effects");

    // A chain given to a view: 13 at once, and the view locks it.
    const uint64_t chainHandle = iface.RegisterClientObject(KindPostProcChain, Zel::String());
    auto* chain = dynamic_cast<PostProcChain*>(reinterpret_cast<RenderResource*>(chainHandle));
    EXPECT_EQ(iface.AddPostProcEffect(chainHandle, handle), ServerInterfaceMain::kResultQueued);
    EXPECT_EQ(iface.DrainOnCaller(), 1);
    auto* view = new RenderView(32, 32, false, 0);
    const uint64_t v = reinterpret_cast<uint64_t>(view);
    iface.SetViewPostProcChain(v, chainHandle);
    // The chain is refused as soon as it is given to a view, before the queue has run.
    EXPECT_EQ(iface.AddPostProcEffect(chainHandle, handle), ServerInterfaceMain::kResultChainInUse);
    // One command, the view's: the refused effect was not queued.
    EXPECT_EQ(iface.DrainOnCaller(), 1);
    EXPECT_TRUE(chain->IsLocked());
    ViewProxy* proxy = view->GetProxy();
    ASSERT_NE(proxy->postProcChain, nullptr);
    ASSERT_EQ(proxy->postProcChain->GetInstances().size(), 1u);
    // The view's snapshot holds the effect's own instance, so the next change has to clone it.
    EXPECT_EQ(proxy->postProcChain->GetInstances()[0], instance);
    // A change to the effect rebuilds the view's proxy with a new snapshot.
    iface.SetPostProcEffectRenderSize(handle, 0, 0);
    EXPECT_EQ(iface.DrainOnCaller(), 1);
    ViewProxy* next = view->GetProxy();
    EXPECT_NE(next, proxy);
    EXPECT_EQ(next->postProcChain->GetInstances()[0], effect->GetInstance());
    EXPECT_NE(effect->GetInstance(), instance);
    // GetProxy gave the test a reference each time, so both proxies are released, as are the
    // objects made through the interface.
    next->Release();
    proxy->Release();
    view->Release();
    chain->Release();
    effect->Release();
    texture->Release();
    buffer->Release();
}

} // namespace
