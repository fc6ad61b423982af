/*
 * Draws a bar whose split position is worked out anew from the rectangle and progress on each
 * draw, so changing progress needs no further call. The textured path draws a frame, then the
 * reached and remaining parts inside its border, and sets JUITexture's shared draw context only
 * for that time. The flat path fills the two sides of the split with plain quads.
 */
#include "controls/IProgress.h"
#include "element/ElementProperties.h"

#include "draw/DisplayInterface.h"

#include "text/CXString.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IProgress::IProgress()
    : m_standard(std::make_unique<TextureGroup>(CXString("IProgress::m_standardDialogTextureGroup"), nullptr))
{
    LoadAssetImage(kStandardDialogTextures, *m_standard);
}

IProgress::~IProgress() = default;

void IProgress::Draw(DisplayInterface& display)
{
    UpdateLayout();
    // With left 10, right 210 and progress 0.25 the split lies at x 60.
    const float x = left + (right - left) * progress;
    if (useTextures) {
        JUITexture::SetDrawContext(&display);
        display.PushState();
        JUITexture frame;
        frame.group = m_standard.get();
        frame.textureIndex = 2;
        frame.sourceWidth = 128;
        frame.sourceHeight = 20;
        frame.insetLeft = frame.insetRight = 5;
        frame.insetTop = frame.insetBottom = 4;
        const int32_t l = int32_t(left), t = int32_t(top), r = int32_t(right), b = int32_t(bottom);
        JUITexture::Draw(frame, UIClipRect{l, t, r, b}, 1.0f);
        // Keeps the split inside the frame's border of 4. For a bar from 0 to 100, progress 0.5
        // gives 46, progress 0 gives 4 (no reached part) and progress 1 gives 96.
        const float e = std::min(right - 4.0f, std::max(x - 4.0f, left + 4.0f));
        JUITexture reached;
        reached.group = m_standard.get();
        reached.textureIndex = 2;
        reached.sourceY = 20;
        reached.sourceWidth = 64;
        reached.sourceHeight = 12;
        std::memcpy(reached.colour, fillColour, sizeof fillColour);
        JUITexture::Draw(reached, UIClipRect{l + 4, t + 4, int32_t(e), b - 4}, 1.0f);
        // At full progress the split already sits on the inner right edge, so no remaining part is
        // left to draw.
        if (progress < 1.0f) {
            // The copy keeps the picture, row and size; only the source column and the colour
            // differ.
            JUITexture rest = reached;
            rest.sourceX = 64;
            std::memcpy(rest.colour, emptyColour, sizeof emptyColour);
            JUITexture::Draw(rest, UIClipRect{int32_t(e), t + 4, r - 4, b - 4}, 1.0f);
        }
        display.PopState();
        JUITexture::SetDrawContext(nullptr);
        return;
    }
    display.SetTextureMode(false);
    display.PushState();
    const float* c = emptyColour;
    display.AddVertex(x, top, 0, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(right, top, 1, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(right, bottom, 1, 1, c[0], c[1], c[2], c[3]);
    display.AddVertex(x, bottom, 0, 1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
    c = fillColour;
    display.AddVertex(left, top, 0, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x, top, 1, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x, bottom, 1, 1, c[0], c[1], c[2], c[3]);
    display.AddVertex(left, bottom, 0, 1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
    display.PopState();
    display.SetTextureMode(true);
}

void IProgress::ListProperties(HolvarPropertyList& list)
{
    IElement::ListProperties(list);
    AppendElementProperty(list, new FloatProperty(Zel::PString("progress"), &progress));
}
