// The render texture operations of the server interface: stream requests
// the client fetches, its poll of a texture's load and the texture's buffer.
#include "server/RenderResourceHold.h"
#include "server/ServerInterfaceMain.h"
#include "textures/RenderTexture.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/RenderTextureManager.h"

#include <utility>

namespace E2 {

namespace {

constexpr const char* kTextureSource = "engine/RenderServer/ServerInterfaceMainImpl";

// The item the client gets: it holds the texture until it goes.
class E2TextureStreamItem : public RenderIface::TextureStreamItem
{
public:
    ~E2TextureStreamItem() override
    {
        if (texture)
            texture->Release();
    }
};

template <typename F>
struct TextureCall : RequestHeader
{
    TextureCall(RenderResource* target, int32_t line, F&& f)
        : RequestHeader(&RunTypedRequest<TextureCall>, target, kTextureSource, line), fn(std::move(f))
    {
    }
    void Execute(uint32_t)
    {
        if (auto* t = dynamic_cast<RenderTexture*>(target))
            fn(*t);
    }
    F fn;
};

} // namespace

RenderIface::TextureStreamItem* ServerInterfaceMain::GetNextTextureStreamItem()
{
    RenderTextureManager* manager = RenderTextureManager::GetGlobal();
    RenderTextureManager::Request request;
    if (!manager || !manager->PopClientRequest(request))
        return nullptr;
    auto* item = new E2TextureStreamItem();
    item->texture = request.texture; // the request's reference moves to the item
    item->level = int32_t(request.levels);
    if (request.buffer)
        request.buffer->Release();
    return item;
}

uint8_t ServerInterfaceMain::PollTextureLoad(uint64_t texture)
{
    // Never forces a pending load: the load thread answers in time.
    auto* t = dynamic_cast<RenderTexture*>(GetServerObject(&texture));
    return t ? uint8_t(t->PollLoad(false)) : uint8_t(0);
}

void ServerInterfaceMain::SetTextureBuffer(uint64_t texture, uint64_t buffer, uint8_t flag)
{
    Send<TextureCall<std::function<void(RenderTexture&)>>>(
        GetServerObject(&texture), __LINE__,
        [flag, held = std::make_shared<RenderResourceHold>(GetServerObject(&buffer))](RenderTexture& t) {
            t.SetTextureBuffer(dynamic_cast<RenderTextureBuffer*>(held->Get()), flag);
        });
}

} // namespace E2
