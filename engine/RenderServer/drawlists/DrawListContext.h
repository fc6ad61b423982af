#pragma once

namespace E2 {

class RenderContext;
class RenderDrawStage;
class ViewDrawState;

// What every draw-list operation is given: the draw stage, the view being
// drawn and the draw thread's render context.
class DrawListContext
{
public:
    DrawListContext(RenderDrawStage* stage, ViewDrawState* view, RenderContext* context)
        : stage(stage), view(view), context(context)
    {
    }
    RenderDrawStage* stage;
    ViewDrawState* view;
    RenderContext* context;
};

} // namespace E2
