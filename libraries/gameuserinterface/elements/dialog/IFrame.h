#pragma once

#include "element/IElement.h"

// A filled or textured rectangle behind other elements (skin image 0 a
// bevelled panel, else the fill colour over image 1 or untextured); with
// absorbClicks it takes every pointer event inside it, so nothing under it
// sees one.
class IFrame : public IElement
{
public:
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;

    float fill[4] = {0.0f, 0.0f, 0.0f, 0.6f};
    bool absorbClicks = false;
};
