/*
 * Fills the element's laid-out rectangle with one untextured quad in a single colour, restores
 * texture mode for whatever draws next, then lets the base class draw.
 */
#include "controls/ILine.h"

#include "draw/DisplayInterface.h"

void ILine::Draw(DisplayInterface& display)
{
    UpdateLayout();
    const float* c = colour;
    display.SetTextureMode(false);
    display.AddVertex(left, top, 0, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(right, top, 1, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(right, bottom, 1, 1, c[0], c[1], c[2], c[3]);
    display.AddVertex(left, bottom, 0, 1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
    display.SetTextureMode(true);
    IElement::Draw(display);
}
