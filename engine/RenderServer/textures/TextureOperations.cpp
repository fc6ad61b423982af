// The texture load operations of the server interface. They check their
// arguments and load on the caller's thread; loads by name are refused at
// once, since the server has no reader of texture files.
#include "log/ZelLogChannel.h"
#include "server/ServerInterfaceMain.h"
#include "manager/RenderServerManager.h"
#include "stages/RenderWorkStageManager.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/TextureExtractor.h"
#include "views/RenderView.h"

namespace E2 {

namespace {

RenderTextureBuffer* Buffer(const ServerInterfaceMain& server, uint64_t handle)
{
    return dynamic_cast<RenderTextureBuffer*>(server.GetServerObject(&handle));
}

constexpr const char* kSource = "engine/RenderServer/ServerInterfaceMainImpl";

// A read-back request: the target names the texture or view; the record
// holds its own reference to the extractor.
template <typename F>
struct ExtractCall : RequestHeader
{
    ExtractCall(RenderResource* target, int32_t line, TextureExtractorMain* e, F&& f)
        : RequestHeader(&RunTypedRequest<ExtractCall>, target, kSource, line), extractor(e), fn(std::move(f))
    {
        extractor->AddRef();
    }
    ~ExtractCall() { extractor->Release(); }
    void Execute(uint32_t) { fn(target, *extractor); }
    TextureExtractorMain* extractor;
    F fn;
};

template <typename F>
void QueueExtract(ServerInterfaceMain& server, uint64_t handle, TextureExtractorMain* extractor, int32_t line, F f)
{
    if (!server.Send<ExtractCall<F>>(server.GetServerObject(&handle), line, extractor, std::move(f)))
        extractor->Fail(TextureExtractorMain::kCopyFailed); // never queued: answered at once
}

} // namespace

int32_t ServerInterfaceMain::LoadTextureFile(uint64_t buffer, const char* name)
{
    if (!Buffer(*this, buffer))
        return kTextureLoadNoBuffer;
    if (const int32_t code = CheckTextureFileName(name))
        return code;
    Zel::LogWarning("ServerInterfaceMain::LoadTextureFile> no texture file reader: %s", name);
    return kTextureLoadRefused;
}

int32_t ServerInterfaceMain::LoadTextureSource(uint64_t buffer, const char* name, const TextureDesc&,
                                               const SamplerDesc&)
{
    if (!Buffer(*this, buffer))
        return kTextureLoadNoBuffer;
    if (const int32_t code = CheckTextureSourceName(name))
        return code;
    Zel::LogWarning("ServerInterfaceMain::LoadTextureSource> no texture source reader: %s", name ? name : "");
    return kTextureLoadRefused;
}

int32_t ServerInterfaceMain::LoadTextureData(uint64_t buffer, MipSource* images, const TextureDesc& desc,
                                             const SamplerDesc& sampler, bool staticFlag, bool owned)
{
    const OwnServer bound(*this);
    RenderTextureBuffer* target = Buffer(*this, buffer);
    if (!target) {
        delete images;
        return kTextureLoadNoBuffer;
    }
    if (const int32_t code = CheckTextureImages(images, desc)) {
        delete images;
        return code;
    }
    return target->LoadFromImages(images, desc, sampler, staticFlag, owned) ? kTextureLoadAccepted
                                                                            : kTextureLoadRefused;
}

int32_t ServerInterfaceMain::LoadTextureMemory(uint64_t buffer, const uint8_t* data, const TextureDesc& desc,
                                               const SamplerDesc& sampler, bool staticFlag, bool owned)
{
    const OwnServer bound(*this);
    RenderTextureBuffer* target = Buffer(*this, buffer);
    if (!target) {
        if (owned)
            delete[] data;
        return kTextureLoadNoBuffer;
    }
    return target->LoadFromMemory(data, desc, sampler, staticFlag, owned) ? kTextureLoadAccepted : kTextureLoadRefused;
}

TextureExtractorMain* ServerInterfaceMain::CreateTextureExtractor()
{
    const ManagerUse manager = UseManager();
    return manager ? manager->CreateTextureExtractor() : new TextureExtractorMain();
}

void ServerInterfaceMain::ExtractTexture(uint64_t texture, TextureExtractorMain* extractor)
{
    if (!extractor)
        return;
    QueueExtract(*this, texture, extractor, __LINE__, [](RenderResource* target, TextureExtractorMain& e) {
        if (auto* buffer = dynamic_cast<RenderTextureBuffer*>(target))
            e.SetSource(buffer);
        else
            e.Fail(TextureExtractorMain::kNoSource);
    });
}

void ServerInterfaceMain::ExtractViewTexture(uint64_t view, TextureExtractorMain* extractor)
{
    if (!extractor)
        return;
    QueueExtract(*this, view, extractor, __LINE__, [](RenderResource* target, TextureExtractorMain& e) {
        auto* v = dynamic_cast<RenderView*>(target);
        if (!v) {
            e.Fail(TextureExtractorMain::kNoView);
            return;
        }
        RenderWorkStageManager* stages = RenderWorkStageManager::GetPublished();
        // A view that will not read back must still answer the client.
        if (!v->RequestExtraction(&e, stages ? stages->GetCurrentFrame() : 0))
            e.Fail(TextureExtractorMain::kNoSource);
    });
}

} // namespace E2
