#pragma once

#include "draw/JUITexture.h"

#include "containers/TagContainer.h"

#include <cstddef>
#include <vector>

class TextureGroup;

// The regions a "ui-texture-group" asset lists for its texture group, one a
// child of its "texture-params" container, in order: "texture-index",
// "coordinates" (x0, y0, x1, y1 in texels, truncated) and the insets
// "inset-top-left" and "inset-bottom-right". A region missing a value reads
// it as 0 (a region without coordinates draws nothing). Regions from assets
// draw in opaque white and have no flags.
class UITextureRegions
{
public:
    void Read(const TagContainer& config, TextureGroup* group);
    size_t GetCount() const { return m_regions.size(); }
    // The region, or a shared empty one (no group: draws nothing) past the end.
    const JUITexture& GetTexture(size_t index) const;

private:
    std::vector<JUITexture> m_regions;
};
