#pragma once

#include "buffers/ClientBuffer.h"

// The data of one uniform block. Loaded with mode 1 (the server takes and
// frees the block) or with a mode that keeps it (the server copies it into
// the queued command).
class ClientUniformBuffer : public ClientBuffer
{
public:
    // A kept block is freed at once: the server worked on its own copy.
    ~ClientUniformBuffer() override;

    // False, and nothing kept, when already loaded, for no data, when no
    // server object can be made, or when the server did not queue the load
    // (a copy too large for its queue, say): nothing would ever arrive.
    bool LoadData(uint8_t* data, uint32_t size, int32_t mode);
    int32_t GetLoadState() const override;

protected:
    int32_t GetServerKind() const override { return E2::KindUniformBuffer; }
};
