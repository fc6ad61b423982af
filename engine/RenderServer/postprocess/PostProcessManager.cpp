/*
 * Fills a list of effect definitions at start-up, built-ins first and then the XML files, and asks
 * for each one's program so that a broken effect shows early. Later, effects are made by name from
 * that list, and chain snapshots are turned into compiled chains by asking each instance's
 * definition for a program. Compositors reach this through a factory function that looks up the
 * published manager. The error effect's instance is kept aside to stand in for a chain in which
 * some program could not be had.
 */
#include "postprocess/PostProcessManager.h"
#include "manager/ServerBinding.h"

#include "frame/PostProcChainInstance.h"
#include "interface/RenderInterfaceValues.h"
#include "log/ZelLogChannel.h"
#include "manager/RenderFailure.h"
#include "manager/RenderServerManager.h"
#include "postprocess/PostProcCompiledChain.h"
#include "postprocess/PostProcEffect.h"
#include "postprocess/RenderPostProcessXMLParser.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "textures/SharedTextureManager.h"
#include "textures/RenderTextureBuffer.h"
#include "views/PostProcChain.h"
#include "views/RenderViewManager.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <strings.h>

namespace E2 {

namespace {

const std::vector<std::unique_ptr<PostProcDefn>>& BuiltInTemplates()
{
    // Built once per process and never handed out for ownership. Each manager copies these, so it
    // can delete or replace its definitions without touching another's.
    static const std::vector<std::unique_ptr<PostProcDefn>> templates = [] {
        auto standard = [](int32_t index) {
            PostProcDefn::UniformEntry e;
            e.kind = 0;
            e.standardIndex = index;
            return e;
        };
        const Zel::PString quad("QuadBlit"), decl("NoVertex"), colour("ColorTarget0");
        std::vector<std::unique_ptr<PostProcDefn>> made;
        auto add = [&](const char* name, std::vector<PostProcDefn::Input> inputs, int32_t block) {
            made.push_back(std::make_unique<PostProcDefn>(
                Zel::PString(name), std::move(inputs), std::vector<PostProcDefn::UniformEntry>{standard(block)},
                std::vector<PostProcDefn::Define>{}, PostProcDefn::StandardFactory(), quad, decl));
        };
        add("EffectError", {{colour, 0}, {Zel::PString("errorTexture"), 0}}, PostProcDefn::kStdBlitFS);
        add("PostProcStd", {{colour, 0}}, PostProcDefn::kStdBlitFS);
        add("TestInvert", {{colour, 0}}, PostProcDefn::kStdBlitFS);
        add("TestRed", {{Zel::PString("PreviousTarget"), 0}}, PostProcDefn::kViewParametersFS);
        return made;
    }();
    return templates;
}

// The compositors' chain instances; none while no program can be built, so
// views keep showing their picture.
PostProcChainInstance* MakeChainInstance(PostProcChainProxy* chain, int32_t sampleCount)
{
    PostProcessManager* manager = PostProcessManager::GetPublished();
    if (!manager || !chain || !PostProcProgramBuilder::IsInstalled())
        return nullptr;
    // Compositor chains are built without layers; the sample count is the compositor's own.
    return manager->BuildChain(chain, sampleCount, false);
}

} // namespace

PostProcessManager::PostProcessManager(RenderServerManager* owner) : m_owner(owner)
{
    // Published before the factory is installed, because MakeChainInstance finds the manager
    // through GetPublished.
    ServerBinding::Publish(ServerBinding::kPostProcess, this);
    PostProcChainInstance::InstallFactory(&MakeChainInstance);
}

PostProcessManager::~PostProcessManager()
{
    // The factory stays while another server's manager is the process's.
    const bool process = ServerBinding::ProcessPublished(ServerBinding::kPostProcess) == this;
    // The test above has to come before this call: once withdrawn, this manager is no longer the
    // published one and the factory would stay installed.
    ServerBinding::Withdraw(ServerBinding::kPostProcess, this);
    if (process)
        PostProcChainInstance::InstallFactory(nullptr);
    // Goes before the definitions, since the instance holds a plain pointer to its definition.
    ReleaseErrorEffect();
    for (PostProcDefn* d : m_definitions)
        delete d;
    m_definitions.clear();
    m_names.clear();
}

PostProcessManager* PostProcessManager::GetPublished()
{
    return static_cast<PostProcessManager*>(ServerBinding::Published(ServerBinding::kPostProcess));
}

RenderIface::RenderFailure* PostProcessManager::ReportFailure(int32_t kind, const char* summary, const char* source,
                                                              int32_t line)
{
    // Callers must test the result: without an owner the failure is only logged and there is no
    // record to add details to.
    if (m_owner)
        return m_owner->ReportFailure(kind, summary, source, line);
    Zel::LogWarning("PostProcessManager::ReportFailure> %s", summary ? summary : "");
    return nullptr;
}

bool PostProcessManager::Initialize(const Zel::ParamList* engineSettings, const ServerSettingsRecord& settings)
{
    // The order matters. Built-ins come first so that an XML definition can replace one, and the
    // pre-build comes last so that it sees the final list. The first step to fail stops the rest.
    // The error effect is not made here; CreateErrorEffect is a separate call.
    return RegisterBuiltInEffects() && LoadXMLDefinitions(engineSettings, settings) &&
           PrebuildEffects(engineSettings, settings);
}

bool PostProcessManager::RegisterBuiltInEffects()
{
    for (const auto& t : BuiltInTemplates()) {
        // A second call on the same manager fails at the first template and adds nothing. An XML
        // definition named "PostProcStd" loaded earlier would fail here too, while one loaded
        // afterwards simply replaces the built-in.
        if (FindDefinition(t->GetName())) {
            if (auto* f = ReportFailure(0, "Duplicate post processing effect.", kSource, __LINE__))
                f->details += std::string("EffectName: ") + t->GetName().TextOrEmpty();
            return false;
        }
        m_definitions.push_back(new PostProcDefn(*t));
        m_names.push_back(t->GetName());
    }
    return true;
}

bool PostProcessManager::AddDefinition(PostProcDefn* definition)
{
    // Null counts as success and adds nothing.
    if (!definition)
        return true;
    for (PostProcDefn*& d : m_definitions) {
        if (d->GetName() == definition->GetName()) {
            // The old definition is deleted at once, so replacing is for start-up, before any
            // effect points at it. The slot keeps its place and m_names needs no change, as the
            // name is the same.
            delete d;
            d = definition;
            return true;
        }
    }
    m_definitions.push_back(definition);
    m_names.push_back(definition->GetName());
    return true;
}

PostProcDefn* PostProcessManager::FindDefinition(const Zel::PString& name) const
{
    for (PostProcDefn* d : m_definitions)
        if (d->GetName() == name)
            return d;
    return nullptr;
}

std::string PostProcessManager::DefinitionFolder(const Zel::ParamList* engineSettings,
                                                 const ServerSettingsRecord& settings)
{
    Zel::String setting;
    std::string folder = "PostProcess";
    // A setting that is present wins even when its text is empty; the record's folder is then not
    // consulted.
    if (engineSettings && engineSettings->GetString("XMLPostProcDir", setting))
        folder = setting.Text() ? setting.Text() : "";
    else if (*settings.postProcFolder.TextOrEmpty())
        folder = settings.postProcFolder.TextOrEmpty();
    // A relative folder is the installation's, as the program's working
    // folder would be on the system it was made for; this program may be
    // started from anywhere.
    const char* installation = settings.shaderFolder.TextOrEmpty();
    // With the installation folder "/games/demo", "PostProcess" becomes "/games/demo/PostProcess",
    // while "/data/effects" stays as it is. An empty folder is not extended.
    if (!folder.empty() && folder[0] != '/' && *installation)
        folder = std::string(installation) + "/" + folder;
    return folder;
}

bool PostProcessManager::LoadXMLDefinitions(const Zel::ParamList* engineSettings, const ServerSettingsRecord& settings)
{
    const std::string folder = DefinitionFolder(engineSettings, settings);
    // The definitions' shaders lie in the folder's "Shaders".
    PostProcProgramBuilder::AddShaderFolder(folder + "/Shaders");
    // Listed in name order, so that a later file's definition of a name wins
    // the same way on every machine.
    std::vector<std::string> entries;
    std::error_code error;
    // The error code forms are used so that an unreadable folder does not throw. If listing breaks
    // off midway, the entries found so far are still loaded.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path().string());
    // A missing folder is no failure: the server then runs with the built-ins alone.
    if (error && entries.empty())
        return true;
    std::sort(entries.begin(), entries.end());
    for (const std::string& path : entries) {
        const std::string ext = std::filesystem::path(path).extension().string();
        // Case is ignored, so "Glow.XML" is read as well.
        if (strcasecmp(ext.c_str(), ".xml") != 0)
            continue;
        RenderPostProcessXMLParser parser(this);
        // One bad file ends the loading and, through Initialize, the start-up. Definitions added
        // before it stay in the list.
        if (!parser.ParseFile(path))
            return false;
    }
    return true;
}

bool PostProcessManager::PrebuildEffects(const Zel::ParamList* engineSettings, const ServerSettingsRecord& settings)
{
    // Being present is enough; the setting's value is not looked at.
    if (engineSettings && engineSettings->Has("BypassPostProcPrebuild"))
        return true;
    // Without a program builder nothing can be built yet; chains then show
    // the view's picture unchanged.
    if (!PostProcProgramBuilder::IsInstalled())
        return true;
    // Only the multisample index of this description is used, to get the sample count, so no 512
    // by 512 target is made here.
    const RenderTargetDesc desc = RenderViewManager::GetPresetDescription(settings.serverSetting, 512, 512, false, 0);
    const int32_t samples = RenderTargetDesc::SampleCount(desc.multisampleIndex);
    for (PostProcDefn* d : m_definitions) {
        if (d->GetName().CompareText("TEST0") == 0)
            continue;
        // Asks for one variant only: this sample count, no layers and no user defines. BuildChain
        // asks with the values of the actual chain and instance.
        if (!d->GetProgram(samples, false, {})) {
            if (auto* f = ReportFailure(0, "Failed to compile effect.", kSource, __LINE__))
                f->details += std::string("EffectName: ") + d->GetName().TextOrEmpty();
            return false;
        }
    }
    return true;
}

PostProcEffect* PostProcessManager::CreateEffect(const Zel::PString& name)
{
    PostProcDefn* d = FindDefinition(name);
    // The effect points at the registered definition rather than a copy, so it must not outlive
    // this manager's list.
    return d ? new PostProcEffect(d) : nullptr;
}

bool PostProcessManager::CreateErrorEffect()
{
    PostProcEffect* effect = CreateEffect(Zel::PString("EffectError"));
    if (!effect)
        return false;
    // The instance is made on first use; without this call GetInstance would return null for a new
    // effect.
    effect->EnsureInstance();
    // The previous error instance is dropped only now, so it stays in use when the new effect
    // cannot be made.
    ReleaseErrorEffect();
    m_errorInstance = effect->GetInstance();
    // Takes a reference of its own before the effect, which owns the instance, is released below.
    if (m_errorInstance)
        m_errorInstance->AddRef();
    SharedTextureManager* shared = SharedTextureManager::GetPublished();
    if (RenderTextureBuffer* texture = shared ? shared->GetTexture(SharedTextureManager::kEffectError) : nullptr) {
        // Changes the instance directly instead of through the effect's copy-on-write, which is
        // fine because no chain has seen this new instance yet.
        if (m_errorInstance)
            m_errorInstance->SetInputTexture(Zel::PString("errorTexture"), texture);
        // Gives back the reference GetTexture returned; the input slot keeps its own.
        texture->Release();
    }
    effect->Release();
    return m_errorInstance != nullptr;
}

void PostProcessManager::ReleaseErrorEffect()
{
    if (m_errorInstance) {
        m_errorInstance->Release();
        m_errorInstance = nullptr;
    }
}

PostProcCompiledChain* PostProcessManager::BuildChain(PostProcChainProxy* snapshot, int32_t sampleCount, bool layers)
{
    auto chain = std::make_unique<PostProcCompiledChain>();
    // A null snapshot gives an empty, linked chain and not null.
    if (snapshot) {
        for (PostProcEffectProxy* instance : snapshot->GetInstances()) {
            if (!instance)
                continue;
            // The instance hands out its definition as const, but GetProgram needs a mutable one.
            auto* definition = const_cast<PostProcDefn*>(instance->GetDefinition());
            PostProcProgram* program = definition->GetProgram(sampleCount, layers, instance->GetUserDefines());
            if (program) {
                chain->AddPass(instance, program);
                continue;
            }
            // One pass of the error effect; with no program of its own
            // either, that pass draws nothing.
            chain = std::make_unique<PostProcCompiledChain>();
            // Passes already added went with the replaced chain. If the second of three effects
            // has no program, the first one's pass is dropped, the third is never tried, and the
            // result is a single error pass, or an empty chain when there is no error instance.
            if (m_errorInstance) {
                PostProcDefn* error = FindDefinition(Zel::PString("EffectError"));
                chain->AddPass(m_errorInstance, error ? error->GetProgram(sampleCount, layers, {}) : nullptr);
            }
            break;
        }
    }
    // Linking comes after the last AddPass, and the error and empty cases come through here too.
    chain->Link();
    return chain.release();
}

PostProcChain* PostProcessManager::CreateDefaultChain()
{
    RenderServerManager* server = RenderServerManager::GetPublished();
    // Made through the server's registration like a client's own effect, not with CreateEffect, so
    // a published server is needed.
    RenderResource* effect =
        server ? server->RegisterClientObject(KindPostProcEffect, Zel::String("PostProcStd")) : nullptr;
    if (!effect)
        return nullptr;
    auto* chain = new PostProcChain();
    chain->AddEffect(effect);
    // Drops the reference from the registration, and only after the chain has been given the
    // effect.
    effect->Release();
    return chain;
}

} // namespace E2
