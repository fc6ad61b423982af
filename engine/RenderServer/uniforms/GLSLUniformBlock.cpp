/*
 * Keeps a uniform block's bytes, either its own array or a borrowed pointer, along with one
 * reference to the device object; m_owns alone decides whether FreeOwned deletes the bytes.
 */
#include "uniforms/GLSLUniformBlock.h"

#include "uniforms/GLSLUniformLayout.h"

#include <algorithm>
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

// Without own the block has the layout's size but null data, and IsSameData then returns false.
GLSLUniformBlock* GLSLUniformBlock::FromLayout(const GLSLUniformLayout* layout, bool own)
{
    const uint32_t size = layout ? layout->GetSize() : 0;
    auto* block = new GLSLUniformBlock(size, nullptr);
    block->m_layout = layout;
    if (own && size) {
        block->m_data = new uint8_t[size];
        layout->CopyDefaults(block->m_data);
        block->m_owns = true;
    }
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
    // Copying onto itself would free the source bytes before they are read.
    if (&other == this)
        return;
    FreeOwned();
    SetAPIInfo(nullptr);
    m_layout = other.m_layout;
    m_size = other.m_size;
    if (other.m_owns && other.m_data && other.m_size) {
        // The layout's size, but never less than the bytes copied: a size set
        // past the layout must not write past the new array.
        const uint32_t capacity = std::max(m_layout ? m_layout->GetSize() : 0u, other.m_size);
        // Layout 64 and size 80 allocate 80 bytes; layout 64 and size 48 allocate 64, the last 16
        // staying zero.
        m_data = new uint8_t[capacity]();
        std::memcpy(m_data, other.m_data, other.m_size);
        m_owns = true;
    } else {
        // Borrowed, so it is valid only while the bytes' keeper holds them.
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

// Passing the current object again still releases one reference, namely the one handed in by the
// caller.
void GLSLUniformBlock::SetAPIInfo(APIInfo* info)
{
    APIInfo* old = m_api;
    m_api = info;
    if (old)
        old->Release();
}

} // namespace E2
