#pragma once

#include "libraries/holvarkernel/tagdb/BCSChunk.h"

// An in-memory value: a kind and a data block (or none).
class TDBDataTag : public BCSChunk
{
public:
    TDBDataTag() = default;
    TDBDataTag(uint32_t kind, BCSRawDataPtr data) : m_data(std::move(data)), m_kind(kind) {}

    const uint8_t* GetData() override;
    uint64_t GetDataSize() override;
    uint32_t GetKind() override;
    void SetData(uint32_t kind, BCSRawDataPtr data) override;

    const BCSRawDataPtr& GetBlock() const { return m_data; }

private:
    BCSRawDataPtr m_data;
    uint32_t m_kind = BCSKindNull;
};
