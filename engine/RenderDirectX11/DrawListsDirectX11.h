#pragma once

#include "drawlists/DepthDrawList.h"
#include "drawlists/OpaqueDrawList.h"
#include "drawlists/PrePassDrawList.h"

#include <cstdint>

namespace E2 {

// The server's lists with this back end's clears, on the drawing context's
// bound targets (its target frame, else its window's back buffer).

// Depth only, before the list draws.
class DepthDrawListDirectX11 : public DepthDrawList
{
protected:
    void ClearDepth(DrawListContext& context) override;
};

// Colour to the list's clear colour (flag bit 0) and depth (bit 1).
class PrePassDrawListDirectX11 : public PrePassDrawList
{
protected:
    void ClearTargets(DrawListContext& context, uint32_t clearFlags, const float colour[4]) override;
};

// The server's behaviour only.
class OpaqueDrawListDirectX11 : public OpaqueDrawList
{};

} // namespace E2
