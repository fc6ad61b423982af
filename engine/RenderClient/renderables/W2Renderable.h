#pragma once

#include "memory/CXAutoReference.h"
#include "memory/CXNonCopyable.h"
#include "memory/CXSafePointer.h"
#include "renderables/W2Positionable.h"

class ClientGeometryNode;
class W2RenderWorld;

// A positionable that is drawn: one geometry node shown in its world's
// scene. Changes that affect what the server shows (transform, showing,
// world) only queue the renderable in its world; the world applies the
// queue on its command thread once a frame, so a renderable moved many times
// between two frames sends one transform. Hiding takes effect at once.
// A renderable belongs to its world's command thread.
class W2Renderable : public W2Positionable, private CXNonCopyable, public CXSafePointerTarget
{
public:
    // Takes a reference on the node (may be null: such a renderable never
    // enters a world's queue or scene).
    explicit W2Renderable(ClientGeometryNode* node);
    // Leaves its parent point, its world's scene and queue.
    virtual ~W2Renderable();

    void AssignWorld(W2RenderWorld* world);
    void SetVisible(bool visible);
    // The parent's transform changed.
    void OnTransformChanged();
    // Queue only on a change (exact comparison).
    void SetLocalPosition(const Zel::Vector3& position);
    void SetLocalOrientation(const Zel::Quaternion& orientation);
    void SetLocalTransform(const Zel::Vector3& position, const Zel::Quaternion& orientation);
    // The world's queue drain: the node takes the world transform and joins
    // the scene when it is not there yet.
    void ApplyToScene();

    Zel::Vector3 GetNodePosition() const;
    Zel::Quaternion GetNodeOrientation() const;
    ClientGeometryNode* GetNode() const { return m_node.Get(); }
    W2RenderWorld* GetWorld() const { return m_world; }
    bool IsVisible() const { return m_visible; }
    bool IsInScene() const { return m_inScene; }

private:
    void QueueIfShown();
    void LeaveScene();

    CXAutoReference<ClientGeometryNode> m_node;
    W2RenderWorld* m_world = nullptr;
    bool m_visible = true;
    bool m_inScene = false;
};
