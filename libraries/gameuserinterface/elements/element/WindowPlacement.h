#pragma once

#include "element/IElement.h"

#include <algorithm>

namespace windowplacement
{
// Puts a window's top left corner at the screen point, keeping its size.
// A window's elements stand in its own frame, so they stay where they are
// inside it; IElement::MoveTo would move them by the same step and carry
// them out of the window's clip.
inline void PlaceWindow(IElement& window, float x, float y)
{
    const float width = window.right - window.left;
    const float height = window.bottom - window.top;
    window.left = x;
    window.top = y;
    window.right = x + width;
    window.bottom = y + height;
}

// The window's left edge that keeps it `margin` inside the screen's right
// edge (0 when the screen is narrower than the window).
inline float RightAlignedLeft(const IElement& window, float screenWidth, float margin)
{
    return std::max(0.0f, screenWidth - (window.right - window.left) - margin);
}
} // namespace windowplacement
