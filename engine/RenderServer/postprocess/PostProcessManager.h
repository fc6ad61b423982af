#pragma once

#include "postprocess/PostProcDefn.h"
#include "text/ZelPString.h"

#include <string>
#include <vector>

namespace Zel {
class ParamList;
}

namespace E2 {

class PostProcChain;
class PostProcChainProxy;
class PostProcCompiledChain;
class PostProcEffect;
class PostProcEffectProxy;
class RenderServerManager;
struct ServerSettingsRecord;
namespace RenderIface {
class RenderFailure;
}

// The render server's registry of post-processing effect definitions: the
// four built-ins, then every "xml" file of the post-processing folder; it
// pre-builds their programs, makes effects by name for clients and compiles
// chain snapshots for compositors. One per server, published while it lives.
// The definition list is fixed after start-up, so lookups take no lock.
class PostProcessManager
{
public:
    static constexpr const char* kSource = "PostProcessManager";

    explicit PostProcessManager(RenderServerManager* owner);
    ~PostProcessManager();
    PostProcessManager(const PostProcessManager&) = delete;
    PostProcessManager& operator=(const PostProcessManager&) = delete;

    static PostProcessManager* GetPublished();

    bool Initialize(const Zel::ParamList* engineSettings, const ServerSettingsRecord& settings);
    bool RegisterBuiltInEffects();
    bool LoadXMLDefinitions(const Zel::ParamList* engineSettings, const ServerSettingsRecord& settings);
    bool PrebuildEffects(const Zel::ParamList* engineSettings, const ServerSettingsRecord& settings);
    // Takes ownership; a definition of the same name is replaced in place.
    bool AddDefinition(PostProcDefn* definition);
    PostProcDefn* FindDefinition(const Zel::PString& name) const;
    // A new effect (one reference) of the named definition, or null.
    PostProcEffect* CreateEffect(const Zel::PString& name);
    bool CreateErrorEffect();
    void ReleaseErrorEffect();
    PostProcEffectProxy* GetErrorInstance() const { return m_errorInstance; }
    // A new compiled, linked chain the caller owns. An effect without a
    // program makes it the one pass of the error effect.
    PostProcCompiledChain* BuildChain(PostProcChainProxy* snapshot, int32_t sampleCount, bool layers);
    // A chain of one "PostProcStd" effect (one reference), or null.
    static PostProcChain* CreateDefaultChain();

    const std::vector<PostProcDefn*>& GetDefinitions() const { return m_definitions; }
    // The object GetSystemObject hands out.
    const std::vector<Zel::PString>& GetNames() const { return m_names; }
    const std::vector<Zel::PString>* GetNamesObject() const { return &m_names; }

    RenderIface::RenderFailure* ReportFailure(int32_t kind, const char* summary, const char* source, int32_t line);
    // The folder the definitions come from: "XMLPostProcDir", else the
    // record's post-processing folder, else "PostProcess"; a relative one
    // lies in the record's shader (installation) folder when it has one.
    static std::string DefinitionFolder(const Zel::ParamList* engineSettings, const ServerSettingsRecord& settings);

private:
    RenderServerManager* m_owner;
    std::vector<PostProcDefn*> m_definitions;
    std::vector<Zel::PString> m_names;
    PostProcEffectProxy* m_errorInstance = nullptr;
};

} // namespace E2
