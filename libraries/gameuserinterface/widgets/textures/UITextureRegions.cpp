/*
 * Turns the region list of a texture group's configuration into drawable textures that are looked
 * up by index. Read replaces the whole list, and GetTexture then serves it by reference, so a
 * reference into the list must not be held across another Read. The group pointer is stored in
 * each region without ownership.
 */
#include "textures/UITextureRegions.h"

namespace uitextureregions {

// The i-th value of a float list, 0 when the list is shorter.
float At(const std::vector<float>& values, size_t i)
{
    return i < values.size() ? values[i] : 0.0f;
}

int32_t Truncated(float value)
{
    // Outside the int range the region is meaningless; keep it drawable-empty.
    if (!(value > -1.0e9f && value < 1.0e9f))
        return 0;
    return int32_t(value);
}

} // namespace uitextureregions

void UITextureRegions::Read(const TagContainer& config, TextureGroup* group)
{
    using uitextureregions::At;
    using uitextureregions::Truncated;
    m_regions.clear();
    static const Zel::PString kParams("texture-params"), kIndex("texture-index"), kCoordinates("coordinates"),
        kTopLeft("inset-top-left"), kBottomRight("inset-bottom-right");
    const TagContainer params = config.GetSoup(kParams);
    if (!params.IsAssigned())
        return;
    for (uint64_t i = 0; i < params.GetTagCount(); ++i) {
        const TagContainer child = params.GetSoupAt(i);
        if (!child.IsAssigned())
            continue;
        JUITexture region;
        region.group = group;
        region.textureIndex = child.GetInt(kIndex, 0);
        std::vector<float> values;
        child.GetFloatArray(kCoordinates, values);
        region.sourceX = Truncated(At(values, 0));
        region.sourceY = Truncated(At(values, 1));
        // Both corners are truncated before subtracting: 10.6 to 20.4 gives 20 - 10 = 10 texels.
        region.sourceWidth = Truncated(At(values, 2)) - region.sourceX;
        region.sourceHeight = Truncated(At(values, 3)) - region.sourceY;
        // Emptied so that a missing inset tag reads as 0 and not as leftover coordinates.
        values.clear();
        child.GetFloatArray(kTopLeft, values);
        region.insetLeft = Truncated(At(values, 0));
        region.insetTop = Truncated(At(values, 1));
        values.clear();
        child.GetFloatArray(kBottomRight, values);
        region.insetRight = Truncated(At(values, 0));
        region.insetBottom = Truncated(At(values, 1));
        m_regions.push_back(region);
    }
}

const JUITexture& UITextureRegions::GetTexture(size_t index) const
{
    static const JUITexture kEmpty{};
    return index < m_regions.size() ? m_regions[index] : kEmpty;
}
