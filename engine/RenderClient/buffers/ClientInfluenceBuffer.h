#pragma once

#include "buffers/ClientBuffer.h"

// Bone influence matrices (64 bytes each). The server copies them when they
// are loaded, so the proxy frees its block when it goes; no load is tracked.
class ClientInfluenceBuffer : public ClientBuffer
{
public:
    static constexpr int32_t kInfluenceBytes = 64;

    ~ClientInfluenceBuffer() override;

    // Takes the block (count records of 64 bytes, made with new[]). False,
    // and nothing sent, when already loaded, for no data or when no server
    // object can be made.
    bool LoadInfluences(uint8_t* influences, uint32_t count);
    int32_t GetLoadState() const override;

protected:
    int32_t GetServerKind() const override { return E2::KindInfluenceBuffer; }
};
