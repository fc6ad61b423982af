/*
 * Keeps a uniform block's entries, size and optional default bytes behind one mutex. Public
 * methods take the lock and pass shared work to the Locked helpers, which must be entered with it
 * held, because one thread cannot take a std::mutex twice. New entries and default bytes are
 * checked by FitsBlock before they are stored. The default bytes stay unallocated until a write
 * brings some.
 */
#include "uniforms/GLSLUniformLayout.h"

#include <cstring>

namespace E2 {

GLSLUniformLayout::GLSLUniformLayout(uint32_t size) : m_size(size) {}

GLSLUniformLayout::~GLSLUniformLayout() = default;

bool GLSLUniformLayout::FitsBlock(GLSLUniformType type, int32_t count, int32_t offset, uint32_t size)
{
    if (count < 0 || offset < 0)
        return false;
    // Widened to 64 bits so that a large count cannot wrap round and seem to fit. Three Float4 at
    // offset 16 end at 16 + 3 * 16 = 64, which fits a 64-byte block but not a 60-byte one.
    const uint64_t end = uint64_t(offset) + uint64_t(count) * GLSLUniformTypeSize(type);
    return end <= size;
}

// The pointer is good only while the lock is held, since a later append may move the vector's
// storage.
const GLSLUniformLayout::Entry* GLSLUniformLayout::FindLocked(const Zel::PString& name) const
{
    for (const Entry& entry : m_entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

bool GLSLUniformLayout::SetDefaultLocked(GLSLUniformType type, int32_t count, int32_t offset, const void* data)
{
    if (!data)
        return true;
    if (!FitsBlock(type, count, offset, m_size))
        return false;
    const size_t bytes = size_t(count) * GLSLUniformTypeSize(type);
    // Zero bytes, from a count of 0 or an undefined kind, must not allocate, or HasDefaults would
    // turn true with nothing written.
    if (bytes == 0)
        return true;
    if (!m_defaults)
        m_defaults.reset(new uint8_t[m_size]());
    std::memcpy(m_defaults.get() + offset, data, bytes);
    return true;
}

bool GLSLUniformLayout::AppendLocked(const Zel::PString& name, GLSLUniformType type, int32_t count, int32_t offset,
                                     const void* defaultData)
{
    if (!FitsBlock(type, count, offset, m_size))
        return false;
    // The answer can be dropped: the range was just checked against the same m_size under the same
    // lock.
    SetDefaultLocked(type, count, offset, defaultData);
    m_entries.push_back(Entry{name, type, count, offset});
    return true;
}

bool GLSLUniformLayout::AddUniform(const Zel::PString& name, GLSLUniformType type, int32_t count, int32_t offset,
                                   const void* defaultData)
{
    std::lock_guard lock(m_mutex);
    return AppendLocked(name, type, count, offset, defaultData);
}

bool GLSLUniformLayout::MergeUniform(const Zel::PString& name, GLSLUniformType type, int32_t count, int32_t offset,
                                     const void* defaultData)
{
    std::lock_guard lock(m_mutex);
    // Search and append share one lock, so two programs merging the same name cannot both add it.
    // The default data given with a repeated name is ignored.
    if (const Entry* existing = FindLocked(name))
        return existing->type == type && existing->count == count && existing->offset == offset;
    return AppendLocked(name, type, count, offset, defaultData);
}

bool GLSLUniformLayout::SetDefault(GLSLUniformType type, int32_t count, int32_t offset, const void* data)
{
    std::lock_guard lock(m_mutex);
    return SetDefaultLocked(type, count, offset, data);
}

bool GLSLUniformLayout::HasUniform(const Zel::PString& name) const
{
    std::lock_guard lock(m_mutex);
    return FindLocked(name) != nullptr;
}

int32_t GLSLUniformLayout::GetUniformOffset(const Zel::PString& name) const
{
    std::lock_guard lock(m_mutex);
    const Entry* entry = FindLocked(name);
    return entry ? entry->offset : -1;
}

std::optional<GLSLUniformLayout::Entry> GLSLUniformLayout::FindUniform(const Zel::PString& name) const
{
    std::lock_guard lock(m_mutex);
    const Entry* entry = FindLocked(name);
    if (!entry)
        return std::nullopt;
    return *entry;
}

std::vector<GLSLUniformLayout::Entry> GLSLUniformLayout::GetEntries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

size_t GLSLUniformLayout::GetEntryCount() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void GLSLUniformLayout::CopyDefaults(void* destination) const
{
    std::lock_guard lock(m_mutex);
    if (!destination || m_size == 0)
        return;
    if (m_defaults)
        std::memcpy(destination, m_defaults.get(), m_size);
    else
        std::memset(destination, 0, m_size);
}

bool GLSLUniformLayout::HasDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_defaults != nullptr;
}

void GLSLUniformLayout::Grow(uint32_t size)
{
    std::lock_guard lock(m_mutex);
    if (size <= m_size)
        return;
    if (m_defaults) {
        // Growing from 64 to 96 bytes copies the old 64 and leaves bytes 64 to 95 zero. m_size
        // must change after the copy, which still needs the old length.
        std::unique_ptr<uint8_t[]> grown(new uint8_t[size]());
        std::memcpy(grown.get(), m_defaults.get(), m_size);
        m_defaults = std::move(grown);
    }
    m_size = size;
}

uint32_t GLSLUniformLayout::GetSize() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}

} // namespace E2
