/*
 * Holds a value as a kind plus an optional data block; without a block it reports null data of
 * size 0.
 */
#include "libraries/holvarkernel/tagdb/TDBDataTag.h"

const uint8_t* TDBDataTag::GetData()
{
    return m_data ? m_data->GetBytes() : nullptr;
}

uint64_t TDBDataTag::GetDataSize()
{
    return m_data ? m_data->GetLength() : 0;
}

uint32_t TDBDataTag::GetKind()
{
    return m_kind;
}

void TDBDataTag::SetData(uint32_t kind, BCSRawDataPtr data)
{
    m_kind = kind;
    m_data = std::move(data);
}
