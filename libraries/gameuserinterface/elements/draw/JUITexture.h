#pragma once

#include "draw/UIVertex.h"

#include <cstdint>

class DisplayInterface;
class TextureGroup;

// One rectangular region of an interface texture drawn nine-slice: the
// corners keep their size, the borders stretch (or repeat) along one axis and
// the centre along both. Frames, buttons, edit boxes and drop lists build
// these records in code; "ui-texture-group" assets list them.
//
// Drawing happens between SetDrawContext(dc) and SetDrawContext(none) on one
// thread: the pair holds the process-wide interface mutex and pushes the
// context's clip onto the interface clip stack, which every piece is clipped
// to in software.
struct JUITexture
{
    enum Flags : int32_t
    {
        kRepeatCentreAcross = 0x01,
        kRepeatCentreDown = 0x02,
        kRepeatTopBottom = 0x04,
        kRepeatLeftRight = 0x08,
        kSwapColumns = 0x10,
        kSwapRows = 0x20,
        kTransposed = 0x40,
        kHalfBorders = 0x80,
    };

    TextureGroup* group = nullptr;
    int32_t textureIndex = 0;
    int32_t sourceX = 0;
    int32_t sourceY = 0;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int32_t insetLeft = 0;
    int32_t insetTop = 0;
    int32_t insetRight = 0;
    int32_t insetBottom = 0;
    float colour[4] = {1, 1, 1, 1};
    int32_t flags = 0;

    static void SetDrawContext(DisplayInterface* display);
    // Draws the region into (left, top, right, bottom); alpha multiplies the colour's.
    static void Draw(const JUITexture& region, const UIClipRect& destination, float alpha);
};
