#pragma once

#include "draw/JUITexture.h"
#include "element/IElement.h"

#include <memory>

// A horizontal progress bar that takes no input: from the standard dialog
// textures (entry 2 of its texture group: a nine-slice frame, the reached
// and the remaining part), or as two flat quads.
class IProgress : public IElement
{
public:
    IProgress();
    ~IProgress() override;

    void Draw(DisplayInterface& display) override;
    // The base list, then "progress".
    void ListProperties(HolvarPropertyList& list) override;

    float emptyColour[4] = {0, 0, 0, 1};
    float fillColour[4] = {1, 1, 1, 1};
    bool useTextures = true;
    float progress = 0.0f;
    // Filled by the program from the standard dialog texture asset; empty, the
    // textured bar draws nothing.
    TextureGroup& GetStandardTextures() { return *m_standard; }

private:
    std::unique_ptr<TextureGroup> m_standard;
};
