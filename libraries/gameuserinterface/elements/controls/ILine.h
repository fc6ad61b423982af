#pragma once

#include "element/IElement.h"

// A filled rectangle used as a separator line; it takes no input.
class ILine : public IElement
{
public:
    void Draw(DisplayInterface& display) override;

    // Channels above 1 pack as full: the initial value draws opaque white.
    float colour[4] = {255.0f, 255.0f, 255.0f, 1.0f};
};
