/*
 * Supplies only the server kind; registration, loading and waiting come from the base class.
 */
#pragma once

#include "buffers/ClientBuffer.h"

// 16-bit indices.
class ClientIndexBuffer : public ClientBuffer
{
protected:
    int32_t GetServerKind() const override { return E2::KindIndexBuffer; }
};
