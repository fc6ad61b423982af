#pragma once

#include "memory/CXSafePointer.h"
#include "renderables/W2AttachmentPoint.h"
#include "renderables/W2Renderable.h"
#include "renderables/W2TimeUpdater.h"

// A point that follows a named bone of a renderable's geometry node every
// frame, at an offset in the bone's space. It is a per-frame updater of its
// world while shown. When the renderable goes, the point reads not visible
// and takes the name ".dead".
class W2AttachmentPointAnimated : public W2AttachmentPoint, public W2TimeUpdater
{
public:
    struct Binding
    {
        Zel::Vector3 position;
        Zel::Quaternion orientation;
        Zel::PString bone;
    };

    // Runs one update at once.
    W2AttachmentPointAnimated(W2Renderable* renderable, const Binding& binding);
    ~W2AttachmentPointAnimated() override;

    bool IsVisible() const override;
    void OnVisibilityChanged(W2RenderWorld* world) override;
    void UpdateTransform() override;
    // False once the renderable is gone (the world drops the updater) or
    // while hidden; true otherwise.
    bool Update(float step) override;

private:
    CXSafePointer<W2Renderable> m_renderable;
    Zel::Vector3 m_offsetPosition;
    Zel::Quaternion m_offsetOrientation;
    Zel::PString m_bone;
    bool m_updating = false;
    // The world whose updater list holds this point.
    W2RenderWorld* m_updaterWorld = nullptr;
};
