#pragma once

#include "sync/ZelReferenceCount.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

namespace E2 {

class GLSLUniformLayout;
class RenderServerManager;

// The blocks one program uses, as its uniform discovery found them: one list
// per program under OpenGL, one per stage (vertex, geometry, fragment) under
// Direct3D 11. The program keeps it until it is released.
//
// Built and filled by the thread that creates the program; read only after.
class GLSLUniforms : public Zel::ReferenceCount
{
public:
    // One block of a list: its name, its bind slot (binding number under
    // OpenGL, constant-buffer register under Direct3D 11, -1 for none) and the
    // layout of a parameter block (one reference) or none.
    struct BlockEntry
    {
        BlockEntry() = default;
        BlockEntry(const Zel::PString& blockName, int32_t slot) : name(blockName), bindSlot(slot) {}
        BlockEntry(BlockEntry&& other) noexcept;
        BlockEntry& operator=(BlockEntry&& other) noexcept;
        BlockEntry(const BlockEntry&) = delete;
        BlockEntry& operator=(const BlockEntry&) = delete;
        ~BlockEntry();

        // Releases the previous layout and takes a new reference to this one.
        void SetLayout(GLSLUniformLayout* newLayout);
        GLSLUniformLayout* GetLayout() const { return layout; }

        Zel::PString name;
        int32_t bindSlot = -1;

    private:
        GLSLUniformLayout* layout = nullptr;
    };

    // listCount empty lists (at least one).
    explicit GLSLUniforms(uint32_t listCount = 1);
    // As many lists as the active back end keeps per program.
    explicit GLSLUniforms(const RenderServerManager& manager);
    ~GLSLUniforms() override;

    // Appends the entry to the list, taking over its layout reference (the
    // entry is left without one). False, the entry untouched, for a list
    // index outside the lists.
    bool AddBlock(uint32_t list, BlockEntry& entry);

    uint32_t GetListCount() const { return uint32_t(m_lists.size()); }
    // Empty for an index outside the lists.
    const std::vector<BlockEntry>& GetList(uint32_t list) const;
    size_t GetEntryCount() const;
    const BlockEntry* FindBlock(uint32_t list, const Zel::PString& name) const;

private:
    std::vector<std::vector<BlockEntry>> m_lists;
};

} // namespace E2
