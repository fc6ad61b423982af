/*
 * Stores a program's block entries in a fixed number of lists, each entry owning one reference to
 * its layout or none. The caller fills an entry and moves it in through AddBlock, so the reference
 * changes hands without touching the count. FindBlock reads through GetList, which turns a bad
 * index into an empty list.
 */
#include "uniforms/GLSLUniforms.h"

#include "manager/RenderServerManager.h"
#include "uniforms/GLSLUniformLayout.h"

#include <algorithm>
#include <utility>

namespace E2 {

GLSLUniforms::BlockEntry::BlockEntry(BlockEntry&& other) noexcept
    : name(std::move(other.name)), bindSlot(other.bindSlot), layout(std::exchange(other.layout, nullptr))
{
}

GLSLUniforms::BlockEntry& GLSLUniforms::BlockEntry::operator=(BlockEntry&& other) noexcept
{
    // Without this test a self-move would release the layout and leave the entry with none.
    if (this != &other) {
        if (layout)
            layout->Release();
        name = std::move(other.name);
        bindSlot = other.bindSlot;
        layout = std::exchange(other.layout, nullptr);
    }
    return *this;
}

GLSLUniforms::BlockEntry::~BlockEntry()
{
    if (layout)
        layout->Release();
}

void GLSLUniforms::BlockEntry::SetLayout(GLSLUniformLayout* newLayout)
{
    // The new reference first: the two may be one layout held only here.
    if (newLayout)
        newLayout->AddRef();
    if (layout)
        layout->Release();
    layout = newLayout;
}

// A count of 0 still makes one list, so index 0 is usable.
GLSLUniforms::GLSLUniforms(uint32_t listCount) : m_lists(std::max(listCount, 1u)) {}

GLSLUniforms::GLSLUniforms(const RenderServerManager& manager) : GLSLUniforms(manager.GetUniformListCount()) {}

GLSLUniforms::~GLSLUniforms() = default;

bool GLSLUniforms::AddBlock(uint32_t list, BlockEntry& entry)
{
    if (list >= m_lists.size())
        return false;
    // Growth of the vector can move its entries, so pointers from FindBlock may not outlast a
    // later AddBlock to this list.
    m_lists[list].push_back(std::move(entry));
    return true;
}

const std::vector<GLSLUniforms::BlockEntry>& GLSLUniforms::GetList(uint32_t list) const
{
    // Static, because the returned reference must outlive the call.
    static const std::vector<BlockEntry> kEmpty;
    return list < m_lists.size() ? m_lists[list] : kEmpty;
}

size_t GLSLUniforms::GetEntryCount() const
{
    size_t count = 0;
    for (const auto& list : m_lists)
        count += list.size();
    return count;
}

const GLSLUniforms::BlockEntry* GLSLUniforms::FindBlock(uint32_t list, const Zel::PString& name) const
{
    for (const BlockEntry& entry : GetList(list))
        if (entry.name == name)
            return &entry;
    return nullptr;
}

} // namespace E2
