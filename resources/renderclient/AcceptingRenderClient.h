#pragma once

#include "renderclient/ClientTexture.h"

// A render client that takes every texture load as finished at once, as a
// server that has the data would: for tools that read assets without a
// server, and for tests. Installed while it lives.
class AcceptingRenderClient final : public ResourceRenderClient
{
public:
    AcceptingRenderClient() { Install(this); }
    ~AcceptingRenderClient() override { Install(nullptr); }
    AcceptingRenderClient(const AcceptingRenderClient&) = delete;
    AcceptingRenderClient& operator=(const AcceptingRenderClient&) = delete;

    bool LoadTextureData(ClientTextureBuffer& buffer, std::unique_ptr<MipSource>) override
    {
        buffer.SetLoadState(kTextureLoaded);
        return true;
    }
    bool LoadTexturePixels(ClientTextureBuffer& buffer, std::unique_ptr<uint8_t[]>, uint64_t) override
    {
        buffer.SetLoadState(kTextureLoaded);
        return true;
    }
    void WaitForLoad(ClientTextureBuffer& buffer) override { buffer.SetLoadState(kTextureLoaded); }
};
