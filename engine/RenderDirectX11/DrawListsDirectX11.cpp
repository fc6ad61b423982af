/*
 * Routes the draw lists' clear steps to the render state of the list's own context, and does
 * nothing when that context or its state is absent.
 */
#include "DrawListsDirectX11.h"

#include "DeviceContextDirectX11.h"
#include "RenderBufferManagerDirectX11.h"
#include "RenderContextStateDirectX11.h"
#include "drawlists/DrawListContext.h"

namespace E2 {

void DepthDrawListDirectX11::ClearDepth(DrawListContext& context)
{
    DeviceContextDirectX11* own = DeviceContextOf(context.context);
    if (!own || !own->GetState())
        return;
    // Only fills the parameter, since the colour flag below is false.
    const float none[4] = {};
    own->GetState()->ClearTargets(false, none, true);
}

void PrePassDrawListDirectX11::ClearTargets(DrawListContext& context, uint32_t clearFlags, const float colour[4])
{
    DeviceContextDirectX11* own = DeviceContextOf(context.context);
    // Flags of 3 clear both and 2 clears depth alone; 0 or 4 leaves here.
    if (!own || !own->GetState() || !colour || !(clearFlags & 3u))
        return;
    own->GetState()->ClearTargets((clearFlags & 1u) != 0, colour, (clearFlags & 2u) != 0);
}

} // namespace E2
