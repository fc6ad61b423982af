#pragma once

class W2AttachmentPoint;

// Renderables a point shows while it holds the set (the blades of a
// junction): the point hands itself to the set, which attaches its
// renderables with AddRenderable, and detaches them before the point
// deletes it.
class W2PointRenderableSet
{
public:
    virtual ~W2PointRenderableSet() = default;
    virtual void AttachTo(W2AttachmentPoint& point) = 0;
    virtual void DetachFrom(W2AttachmentPoint& point) = 0;
};
