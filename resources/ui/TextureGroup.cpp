/*
 * Stores texture handles by index and draws them through the glyph atlas of CustomGlyphs. Setters
 * grow the list as needed, while lookups treat an index outside it as an empty entry. Before an
 * owned entry is replaced or dropped, ForgetGlyph tells CustomGlyphs, which must happen while the
 * handle still names the resource. GetTextureCoords and ResetGlyphs frame the drawing of one
 * entry.
 */
#include "ui/TextureGroup.h"

#include "textures/HolvarTextureResource.h"
#include "ui/CustomGlyphs.h"
#include "ui/UIDrawBatch.h"

namespace {

// The texture of entries that have none: made once, never loaded.
HolvarTextureResource* SharedEmptyTexture()
{
    // Handed out with owned false, so returning its uses never marks it for deletion.
    static HolvarTextureResource* empty = new HolvarTextureResource();
    return empty;
}

} // namespace

TextureGroup::TextureGroup(const CXString& name, MarrowinSpec* owner)
    : m_name(CXString::Format("TextureGroup %s", name.Text())), m_owner(owner)
{
}

TextureGroup::~TextureGroup()
{
    Clear();
    m_owner.Clear();
}

void TextureGroup::ForgetGlyph(const ResourceHandle& entry) const
{
    // Entries copied in by Assign or SetEntry are not owned, so only those made by
    // SetEntryFromFile get past this test.
    if (entry.IsOwned() && entry.GetResource())
        if (CustomGlyphs* glyphs = CustomGlyphs::Get())
            glyphs->RemoveGlyphForResource(entry);
}

void TextureGroup::Grow(int32_t index)
{
    // Only ever lengthens: index 5 in a list of 2 makes 6 entries, the new ones empty.
    if (index >= 0 && size_t(index) >= m_entries.size())
        m_entries.resize(size_t(index) + 1);
}

void TextureGroup::Assign(const std::vector<ResourceHandle>& handles)
{
    Clear();
    m_entries = handles;
}

ResourceHandle TextureGroup::GetEntry(int32_t index, bool create) const
{
    // The returned copy counts its own use, so the resource outlives a later change to the entry.
    if (index >= 0 && size_t(index) < m_entries.size() && m_entries[size_t(index)].GetResource())
        return m_entries[size_t(index)];
    if (create)
        return ResourceHandle(SpecHandle(), SharedEmptyTexture(), false);
    return ResourceHandle();
}

bool TextureGroup::IsTextureLoaded(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_entries.size())
        return false;
    HolvarTextureResource* resource = m_entries[size_t(index)].GetTextureResource();
    return resource && resource->IsLoaded();
}

void TextureGroup::GetTextureCoords(int32_t index, UIDrawBatch& batch, int32_t& width, int32_t& height) const
{
    width = height = 0;
    CustomGlyphs* glyphs = CustomGlyphs::Get();
    if (index >= 0 && size_t(index) < m_entries.size() && m_entries[size_t(index)].GetResource() && glyphs) {
        CXAutoReference<CustomGlyph> glyph = glyphs->GetGlyphForResource(m_entries[size_t(index)]);
        if (glyphs->BindGlyph(glyph.Get(), &batch, 0)) {
            glyphs->GetGlyphSize(glyph.Get(), width, height);
            return;
        }
    }
    // Otherwise the next geometry would be drawn with the texture an earlier caller requested.
    batch.ClearTextureSlot(0);
}

void TextureGroup::ResetGlyphs(UIDrawBatch& batch) const
{
    if (CustomGlyphs* glyphs = CustomGlyphs::Get())
        glyphs->UnbindAtlas(batch);
}

void TextureGroup::SetEntryFromFile(int32_t index, HolvarAssetAccessor* accessor, const CXString& fileName)
{
    if (index < 0)
        return;
    Grow(index);
    // Taken after Grow, since resizing may move the entries.
    ResourceHandle& entry = m_entries[size_t(index)];
    ForgetGlyph(entry);
    entry = ResourceHandle();
    if (fileName.IsEmpty())
        return;
    auto* resource = new HolvarTextureResource();
    entry = ResourceHandle(m_owner, resource, true);
    resource->SetSource(accessor, fileName, false);
}

void TextureGroup::SetEntry(int32_t index, const ResourceHandle& handle)
{
    if (index < 0)
        return;
    // The handle may be one of the entries, which growing moves.
    const ResourceHandle copy = handle;
    Grow(index);
    ForgetGlyph(m_entries[size_t(index)]);
    m_entries[size_t(index)] = copy;
}

void TextureGroup::ClearEntry(int32_t index)
{
    if (index < 0 || size_t(index) >= m_entries.size())
        return;
    ForgetGlyph(m_entries[size_t(index)]);
    m_entries[size_t(index)] = ResourceHandle();
}

void TextureGroup::Clear()
{
    for (const ResourceHandle& entry : m_entries)
        ForgetGlyph(entry);
    m_entries.clear();
}
