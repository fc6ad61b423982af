/*
 * Holds a material's named blocks in two lists and finds them by walking from the front, so the
 * first of two equal names wins. The add methods and GrowLayoutBlock test the assigned flag before
 * they change anything. Layout references are counted by hand: one is taken on adding and given
 * back in the destructor.
 */
#include "uniforms/GLSLUniformGroup.h"

#include "uniforms/GLSLUniformLayout.h"

namespace E2 {

GLSLUniformGroup::~GLSLUniformGroup()
{
    for (LayoutBlock& block : m_layoutBlocks)
        if (block.layout)
            block.layout->Release();
}

bool GLSLUniformGroup::AddLayoutBlock(const Zel::PString& name, GLSLUniformLayout* layout, int32_t binding)
{
    if (IsAssigned())
        return false;
    if (layout)
        layout->AddRef();
    // LayoutBlock has no destructor of its own, so copying this temporary into the list leaves the
    // reference count alone.
    m_layoutBlocks.push_back(LayoutBlock{name, layout, binding});
    return true;
}

bool GLSLUniformGroup::AddBufferBlock(const Zel::PString& name, int32_t binding)
{
    if (IsAssigned())
        return false;
    m_bufferBlocks.push_back(BufferBlock{name, binding});
    return true;
}

GLSLUniformGroup::LayoutBlock* GLSLUniformGroup::FindLayoutBlock(const Zel::PString& name)
{
    for (LayoutBlock& block : m_layoutBlocks)
        if (block.name == name)
            return &block;
    return nullptr;
}

const GLSLUniformGroup::LayoutBlock* GLSLUniformGroup::FindLayoutBlock(const Zel::PString& name) const
{
    return const_cast<GLSLUniformGroup*>(this)->FindLayoutBlock(name);
}

GLSLUniformGroup::BufferBlock* GLSLUniformGroup::FindBufferBlock(const Zel::PString& name)
{
    for (BufferBlock& block : m_bufferBlocks)
        if (block.name == name)
            return &block;
    return nullptr;
}

const GLSLUniformGroup::BufferBlock* GLSLUniformGroup::FindBufferBlock(const Zel::PString& name) const
{
    return const_cast<GLSLUniformGroup*>(this)->FindBufferBlock(name);
}

const GLSLUniformGroup::LayoutBlock* GLSLUniformGroup::FindLayoutBlockWithUniform(const Zel::PString& name) const
{
    for (const LayoutBlock& block : m_layoutBlocks)
        if (block.layout && block.layout->HasUniform(name))
            return &block;
    return nullptr;
}

bool GLSLUniformGroup::GrowLayoutBlock(LayoutBlock& block, uint32_t size)
{
    if (!block.layout)
        return false;
    // Tested before the assigned flag, so a size that already fits succeeds even in an assigned
    // group: with 64 bytes laid out, 48 answers true at any time, while 96 grows an open group and
    // is refused by an assigned one.
    if (size <= block.layout->GetSize())
        return true;
    if (IsAssigned())
        return false;
    block.layout->Grow(size);
    return true;
}

} // namespace E2
