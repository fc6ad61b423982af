#pragma once

#include "sync/ZelReferenceCount.h"

#include <cstdint>

namespace E2 {

class RenderContext;
class ViewDrawState;

// An object told, on the draw thread, each time a view it listens to has
// been drawn: after the scene, the composite and the interface, before the
// view is finished or read back. A view that waited for the back buffer in
// vain tells nobody. Views and their snapshots hold references.
class RenderDrawListener : public Zel::ReferenceCount
{
public:
    virtual void OnViewDrawn(RenderContext* context, ViewDrawState* state, int32_t frame) = 0;
};

} // namespace E2
