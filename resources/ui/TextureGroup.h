#pragma once

#include "lifetime/SpecHandle.h"
#include "text/CXString.h"
#include "ui/ResourceHandle.h"

#include <cstdint>
#include <vector>

class HolvarAssetAccessor;
class UIDrawBatch;

// An indexed list of textures handled as one thing (an interface skin's
// images, the textures of a texture-group asset, a row of icons). Each entry
// holds its texture resource, so a group's textures stay loaded while the
// group holds them. Used from the thread that owns the group.
class TextureGroup
{
public:
    TextureGroup(const CXString& name, MarrowinSpec* owner);
    ~TextureGroup();
    TextureGroup(const TextureGroup&) = delete;
    TextureGroup& operator=(const TextureGroup&) = delete;

    void Assign(const std::vector<ResourceHandle>& handles);
    // The entry when it has a resource; otherwise, with create, a handle to
    // the one shared empty texture; otherwise an empty handle.
    ResourceHandle GetEntry(int32_t index, bool create) const;
    bool IsTextureLoaded(int32_t index) const;
    // Binds entry index to slot 0 of the batch for drawing and answers its size
    // in pixels; 0 by 0 (slot cleared) when there is nothing to bind.
    void GetTextureCoords(int32_t index, UIDrawBatch& batch, int32_t& width, int32_t& height) const;
    // Ends a binding of GetTextureCoords.
    void ResetGlyphs(UIDrawBatch& batch) const;

    // A new owned texture resource for the file (nothing loads yet); an empty
    // name leaves the entry empty.
    void SetEntryFromFile(int32_t index, HolvarAssetAccessor* accessor, const CXString& fileName);
    void SetEntry(int32_t index, const ResourceHandle& handle);
    void ClearEntry(int32_t index);
    void Clear();

    const CXString& GetName() const { return m_name; }
    uint32_t GetEntryCount() const { return uint32_t(m_entries.size()); }

private:
    void Grow(int32_t index);
    void ForgetGlyph(const ResourceHandle& entry) const;

    CXString m_name;
    std::vector<ResourceHandle> m_entries;
    SpecHandle m_owner;
};
