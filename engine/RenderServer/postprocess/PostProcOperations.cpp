// The post-processing effect operations of the client interface: each is
// queued and works on the effect's writable instance on the queue thread.

#include "postprocess/PostProcEffect.h"
#include "postprocess/PostProcessManager.h"
#include "server/ServerTargetCall.h"

namespace E2 {

void ServerInterfaceMain::SetPostProcEffectInput(uint64_t effect, const Zel::PString& input, const Zel::PString& source,
                                                 bool useDefault, int32_t filter)
{
    // The lambda copies both names because it runs later on the queue thread, when the caller's
    // strings may already be gone. The call returns without waiting for the change.
    QueueTargetCall<PostProcEffect>(*this, effect, __LINE__, [input, source, useDefault, filter](PostProcEffect& e) {
        e.SetInputSource(input, source, useDefault, filter);
    });
}

void ServerInterfaceMain::SetPostProcEffectOutput(uint64_t effect, const Zel::PString& output,
                                                  const Zel::PString& target)
{
    QueueTargetCall<PostProcEffect>(*this, effect, __LINE__,
                                    [output, target](PostProcEffect& e) { e.SetOutputTarget(output, target); });
}

void ServerInterfaceMain::SetPostProcEffectTexture(uint64_t effect, const Zel::PString& source, uint64_t texture)
{
    // The texture id is looked up here on the calling thread, while the capture is being made, and
    // not when the command runs. The hold then travels inside the command until that has run.
    QueueTargetCall<PostProcEffect>(*this, effect, __LINE__,
                                    [source, held = RenderResourceHold(GetServerObject(&texture))](PostProcEffect& e) {
                                        e.SetInputTexture(source, held.Get());
                                    });
}

void ServerInterfaceMain::SetPostProcEffectObject(uint64_t effect, const Zel::PString& block, uint64_t buffer)
{
    // Looked up and held like a texture: the body sees the buffer the id named at the time of the
    // call.
    QueueTargetCall<PostProcEffect>(*this, effect, __LINE__,
                                    [block, held = RenderResourceHold(GetServerObject(&buffer))](PostProcEffect& e) {
                                        e.SetBlockBuffer(block, held.Get());
                                    });
}

void ServerInterfaceMain::SetPostProcEffectRenderSize(uint64_t effect, int32_t width, int32_t height)
{
    QueueTargetCall<PostProcEffect>(*this, effect, __LINE__,
                                    [width, height](PostProcEffect& e) { e.SetSize(width, height); });
}

void ServerInterfaceMain::SetPostProcEffectMaterial(uint64_t effect,
                                                    const std::vector<std::pair<Zel::PString, Zel::PString>>& defines)
{
    // The list is copied once into the command. "mutable" lets the body move that copy on instead
    // of copying it again, which leaves the command empty, so it can deliver its defines only
    // once.
    QueueTargetCall<PostProcEffect>(*this, effect, __LINE__,
                                    [copy = defines](PostProcEffect& e) mutable { e.SetDefines(std::move(copy)); });
}

const void* ServerInterfaceMain::GetSystemObject() const
{
    PostProcessManager* manager = PostProcessManager::GetPublished();
    // Points straight at the manager's own name list, so it is usable only while that manager
    // lives; null when no manager is published.
    return manager ? manager->GetNamesObject() : nullptr;
}

Zel::PString ServerInterfaceMain::GetPostProcFolder() const
{
    std::lock_guard<std::mutex> hold(m_settingsLock);
    // The result is copied while the lock is still held. An empty setting reads as "PostProcess",
    // so storing an empty name brings the default back.
    return *m_settings.postProcFolder.TextOrEmpty() ? m_settings.postProcFolder : Zel::PString("PostProcess");
}

void ServerInterfaceMain::SetPostProcFolder(const Zel::PString& folder)
{
    std::lock_guard<std::mutex> hold(m_settingsLock);
    // Only stores the name. Definitions are not read again here; LoadXMLDefinitions works from the
    // record it is given.
    m_settings.postProcFolder = folder;
}

} // namespace E2
