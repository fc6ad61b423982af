#pragma once

#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <list>

namespace E2 {

class GLSLUniformLayout;

// The blocks that the programs of one material share: one layout per
// parameter block (its uniforms exported one by one as material parameters)
// and the buffer blocks (above binding 8) that the material binds whole.
// Owned by the material's shader group.
//
// Open until the first material proxy of the material is built, then
// assigned for good: the two lists never grow again, so proxies may keep
// pointers to their entries (entries of a list never move). A group that
// holds nothing allocates nothing: every material type has one.
// Additions run under the shader group's lock; after assignment the lists
// are only read, though their layouts may still take merged uniforms.
class GLSLUniformGroup
{
public:
    struct LayoutBlock
    {
        Zel::PString name;
        GLSLUniformLayout* layout = nullptr; // one reference
        int32_t binding = -1;
    };
    struct BufferBlock
    {
        Zel::PString name;
        int32_t binding = -1;
    };

    GLSLUniformGroup() = default;
    GLSLUniformGroup(const GLSLUniformGroup&) = delete;
    GLSLUniformGroup& operator=(const GLSLUniformGroup&) = delete;
    // Releases every layout of the group.
    virtual ~GLSLUniformGroup();

    // False, nothing changed, once assigned; otherwise appends (taking a
    // reference to the layout) and answers true.
    bool AddLayoutBlock(const Zel::PString& name, GLSLUniformLayout* layout, int32_t binding);
    bool AddBufferBlock(const Zel::PString& name, int32_t binding);

    // Names compared by identity.
    LayoutBlock* FindLayoutBlock(const Zel::PString& name);
    const LayoutBlock* FindLayoutBlock(const Zel::PString& name) const;
    BufferBlock* FindBufferBlock(const Zel::PString& name);
    const BufferBlock* FindBufferBlock(const Zel::PString& name) const;
    // The first layout block whose layout has a uniform of the name.
    const LayoutBlock* FindLayoutBlockWithUniform(const Zel::PString& name) const;

    // A later program reports a larger block of a name already in the group:
    // while the group is open the layout grows to it; once assigned (blocks
    // of the old size exist) nothing changes and the answer is false, so the
    // uniforms past the old size are refused by the layout.
    bool GrowLayoutBlock(LayoutBlock& block, uint32_t size);

    // Set when the first material proxy is built from the material.
    void SetAssigned() { m_assigned.store(true, std::memory_order_release); }
    bool IsAssigned() const { return m_assigned.load(std::memory_order_acquire); }

    const std::list<LayoutBlock>& GetLayoutBlocks() const { return m_layoutBlocks; }
    const std::list<BufferBlock>& GetBufferBlocks() const { return m_bufferBlocks; }

private:
    std::list<LayoutBlock> m_layoutBlocks;
    std::list<BufferBlock> m_bufferBlocks;
    std::atomic<bool> m_assigned{false};
};

} // namespace E2
