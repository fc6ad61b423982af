// The texture load operations of the server interface. They check their
// arguments and load on the caller's thread; loads by name are refused at
// once, since the server has no reader of texture files.
#include "log/ZelLogChannel.h"
#include "server/ServerInterfaceMain.h"
#include "textures/RenderTextureBuffer.h"

namespace E2 {

namespace {

RenderTextureBuffer* Buffer(const ServerInterfaceMain& server, uint64_t handle)
{
    return dynamic_cast<RenderTextureBuffer*>(server.GetServerObject(&handle));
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
    RenderTextureBuffer* target = Buffer(*this, buffer);
    if (!target) {
        if (owned)
            delete[] data;
        return kTextureLoadNoBuffer;
    }
    return target->LoadFromMemory(data, desc, sampler, staticFlag, owned) ? kTextureLoadAccepted : kTextureLoadRefused;
}

} // namespace E2
