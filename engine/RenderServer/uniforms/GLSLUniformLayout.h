#pragma once

#include "sync/ZelReferenceCount.h"
#include "text/ZelPString.h"
#include "uniforms/GLSLUniformType.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace E2 {

// The layout of one uniform block as the programs of one material see it:
// its uniforms (name, kind, array count, byte offset), its byte size and the
// default bytes the programs supplied. The material's group and every
// program entry that uses it hold a reference, so all programs and all
// instances of a material share one layout per block.
//
// Every entry lies wholly inside the block: an entry (or default) reaching
// past the size is refused, so parameter writes and defaults placed by the
// layout never run past a block built from it. While the material's group is
// still open a later program with a larger block grows the layout first
// (Grow); once instances exist the size is fixed.
//
// Lock order: the layout's own mutex is a leaf; a later program may merge
// uniforms while proxies read entries.
class GLSLUniformLayout : public Zel::ReferenceCount
{
public:
    struct Entry
    {
        Zel::PString name;
        GLSLUniformType type = kUniformUndefined;
        int32_t count = 1;
        int32_t offset = 0;
    };

    explicit GLSLUniformLayout(uint32_t size);
    ~GLSLUniformLayout() override;

    // Appends without looking for an existing entry of the name, writing the
    // default first when one is given. False (nothing changed) when the
    // entry would reach past the block.
    bool AddUniform(const Zel::PString& name, GLSLUniformType type, int32_t count, int32_t offset,
                    const void* defaultData);
    // With an entry of the name already there: whether kind, count and offset
    // all match, changing nothing either way. Otherwise as AddUniform.
    bool MergeUniform(const Zel::PString& name, GLSLUniformType type, int32_t count, int32_t offset,
                      const void* defaultData);
    // Copies count elements of the kind from data to the default bytes at
    // offset, making the zeroed default bytes on the first write. Nothing
    // without data; false (nothing written) past the block.
    bool SetDefault(GLSLUniformType type, int32_t count, int32_t offset, const void* data);

    bool HasUniform(const Zel::PString& name) const;
    // Offset of the first entry of the name; -1 for none.
    int32_t GetUniformOffset(const Zel::PString& name) const;
    std::optional<Entry> FindUniform(const Zel::PString& name) const;
    // A copy: a later program may append while the caller walks it.
    std::vector<Entry> GetEntries() const;
    size_t GetEntryCount() const;

    // size bytes of defaults, or size zero bytes when none was written.
    void CopyDefaults(void* destination) const;
    bool HasDefaults() const;

    // Enlarges the block (default bytes padded with zeros); never shrinks.
    // Only while no block instance was built from the layout.
    void Grow(uint32_t size);
    uint32_t GetSize() const;

    // Whether count elements of the kind at offset lie inside size bytes.
    static bool FitsBlock(GLSLUniformType type, int32_t count, int32_t offset, uint32_t size);

private:
    const Entry* FindLocked(const Zel::PString& name) const;
    bool SetDefaultLocked(GLSLUniformType type, int32_t count, int32_t offset, const void* data);
    bool AppendLocked(const Zel::PString& name, GLSLUniformType type, int32_t count, int32_t offset,
                      const void* defaultData);

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    uint32_t m_size;
    std::unique_ptr<uint8_t[]> m_defaults;
};

} // namespace E2
