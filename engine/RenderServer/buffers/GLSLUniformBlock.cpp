/*
 * Holds the bytes of a uniform block, either its own zeroed allocation or memory that the caller
 * lends and must keep alive. FreeOwned deletes only the former, and CopyFrom duplicates owned
 * bytes but shares lent ones. The API info belongs to one block and is not copied along.
 */
#include "buffers/GLSLUniformBlock.h"

#include <cstring>

namespace E2 {

GLSLUniformBlock::GLSLUniformBlock(uint32_t size, void* data) : m_data(static_cast<uint8_t*>(data)), m_size(size) {}

GLSLUniformBlock::~GLSLUniformBlock()
{
    FreeOwned();
    SetAPIInfo(nullptr);
}

GLSLUniformBlock* GLSLUniformBlock::CreateOwned(uint32_t size)
{
    auto* block = new GLSLUniformBlock(size, size ? new uint8_t[size]() : nullptr);
    block->m_owns = size != 0;
    return block;
}

void GLSLUniformBlock::FreeOwned()
{
    if (m_owns)
        delete[] m_data;
    m_owns = false;
    m_data = nullptr;
}

void GLSLUniformBlock::CopyFrom(const GLSLUniformBlock& other)
{
    if (&other == this)
        return;
    FreeOwned();
    SetAPIInfo(nullptr);
    m_size = other.m_size;
    if (other.m_owns && other.m_data && other.m_size) {
        m_data = new uint8_t[other.m_size];
        std::memcpy(m_data, other.m_data, other.m_size);
        m_owns = true;
    } else {
        m_data = other.m_data;
        m_owns = false;
    }
}

bool GLSLUniformBlock::IsSameData(const void* data, uint32_t size) const
{
    if (!m_data || !data || m_size != size)
        return false;
    return std::memcmp(m_data, data, size) == 0;
}

// Takes over the caller's reference, with no AddRef here. The old info is released after the new
// pointer is stored.
void GLSLUniformBlock::SetAPIInfo(APIInfo* info)
{
    APIInfo* old = m_api;
    m_api = info;
    if (old)
        old->Release();
}

} // namespace E2
