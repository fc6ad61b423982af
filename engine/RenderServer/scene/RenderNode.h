#pragma once

#include "scene/SceneMath.h"
#include "server/RenderResource.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

namespace E2 {

class CullContext;
class RenderMultiNode;
class RenderPayload;
class RenderScene;
class RenderSceneNode;
class SceneView;

// Node types (fixed at construction).
enum RenderNodeType : int32_t
{
    kNodeScene = 1,
    kNodeMulti = 2,
    kNodeParentable = 3,
    kNodeCamera = 4,
    kNodeLight = 5
};

// Scene flag bits.
enum SceneNodeFlag : uint32_t
{
    kSceneMovable = 0x1,
    kSceneLightCarrier = 0x2,
    kSceneCastsShadows = 0x10,
    kSceneReceivesLight = 0x20,
    kSceneExcludedFromLights = 0x40,
    kSceneListHalf0 = 0x80,
    kSceneAlwaysVisible = 0x100,
    kSceneNoLODHysteresis = 0x200,
    kSceneLayer1 = 0x400,
    kSceneLayer2 = 0x800,
    kSceneFlagsDefault = 0xCB1
};

// The base of the server's scene hierarchy. Nodes carry no locks: their
// commands run on the queue thread, and the frame pipeline runs them before
// the stages that read the nodes.
class RenderNodeBase : public RenderResource
{
public:
    struct Binding
    {
        Zel::PString name;
        Zel::ReferenceCount* object = nullptr;
    };

    explicit RenderNodeBase(int32_t nodeType);
    // A copy takes its own references to the attachment and the bindings.
    RenderNodeBase(const RenderNodeBase& other);
    ~RenderNodeBase() override;

    bool PrepareForDelete() override;

    virtual bool IsNodeType(int32_t type) const
    {
        (void)type;
        return false;
    }
    virtual uint32_t GetSceneFlags() const { return 0; }
    virtual void SetPayload(RenderPayload* payload) { m_payload = payload; }
    // Replaces the object bound under name, or appends a binding (the slot is
    // not used).
    virtual void SetNamedBinding(int32_t slot, const Zel::PString& name, Zel::ReferenceCount* object);
    virtual void SetAttachment(int32_t slot, Zel::ReferenceCount* object);
    virtual void SetPosition(const Vector3& position) { m_position = position; }
    virtual void SetOrientation(const Quaternion& orientation) { m_orientation = orientation; }
    virtual void SetTransform(const Vector3& position, const Quaternion& orientation)
    {
        m_position = position;
        m_orientation = orientation;
    }
    virtual bool GetWorldPosition(Vector3& out) const
    {
        (void)out;
        return false;
    }
    virtual bool GetWorldOrientation(Quaternion& out) const
    {
        (void)out;
        return false;
    }
    virtual void Collect(CullContext& context, RenderSceneNode* member, SceneView* view, const Matrix4& parent);
    virtual bool IsInRange(SceneView* view, RenderSceneNode* member, const Matrix4& drawMatrix);

    // The draw matrix: local rigid transform times the parent matrix.
    Matrix4 ComputeWorldMatrix(const Matrix4& parent) const;

    int32_t GetNodeType() const { return m_nodeType; }
    bool IsEnabled() const { return (m_flags & 1) != 0; }
    void SetEnabled(bool on) { m_flags = static_cast<uint8_t>(on ? (m_flags | 1) : (m_flags & ~1)); }
    uint32_t& LightMask() { return m_lightMask; }
    uint32_t GetLightMask() const { return m_lightMask; }
    uint32_t& DebugFlags() { return m_debugFlags; }
    uint32_t GetDebugFlags() const { return m_debugFlags; }
    const Vector3& GetPosition() const { return m_position; }
    const Quaternion& GetOrientation() const { return m_orientation; }
    RenderPayload* GetPayload() const { return m_payload; }
    Zel::ReferenceCount* GetAttachment() const { return m_attachment; }
    const std::vector<Binding>& GetBindings() const { return m_bindings; }
    const float* GetDebugColour() const { return m_debugColour; }

protected:
    void SetDebugColour(float r, float g, float b, float a);
    Vector3 m_position;
    Quaternion m_orientation;
    RenderPayload* m_payload = nullptr;

private:
    void ReleaseHeld();

    int32_t m_nodeType;
    uint8_t m_flags = 1;
    uint32_t m_lightMask = 0xFFFFFFFFu;
    Zel::ReferenceCount* m_attachment = nullptr;
    std::vector<Binding> m_bindings;
    uint32_t m_debugFlags = 0;
    float m_debugColour[4] = {0.6f, 0.0f, 0.0f, 0.6f};
};

// A node that can hang under a multi-node (cameras, lights, sub-nodes). The
// parent holds a reference to the child; the child's link back holds none.
class RenderParentableNode : public RenderNodeBase
{
public:
    explicit RenderParentableNode(int32_t nodeType = kNodeParentable) : RenderNodeBase(nodeType) {}
    // A copy has no parent.
    RenderParentableNode(const RenderParentableNode& other) : RenderNodeBase(other) {}
    ~RenderParentableNode() override;

    // The client let go: the node leaves its parent at once, so no parent
    // keeps a link to a node the client no longer drives.
    void Unlink() override;
    bool IsNodeType(int32_t type) const override { return type == kNodeParentable; }
    void SetPayload(RenderPayload* payload) override;
    void SetPosition(const Vector3& position) override;
    void SetOrientation(const Quaternion& orientation) override;
    void SetTransform(const Vector3& position, const Quaternion& orientation) override;
    bool GetWorldPosition(Vector3& out) const override;
    bool GetWorldOrientation(Quaternion& out) const override;
    virtual void OnParentMoved(int32_t code) { (void)code; }

    RenderMultiNode* GetParent() const { return m_parent; }
    void SetParent(RenderMultiNode* parent);
    void ClearParent(RenderMultiNode* parent);

private:
    friend class RenderMultiNode;
    void MarkParentBounds();
    RenderMultiNode* m_parent = nullptr;
};

// A member of a render scene.
class RenderSceneNode : public RenderNodeBase
{
public:
    explicit RenderSceneNode(int32_t nodeType = kNodeScene);
    ~RenderSceneNode() override;

    // The client let go: the node leaves its payload's users, its scene and
    // its parent's bounds at once, so nothing keeps a raw link to it.
    void Unlink() override;
    // A node whose last reference goes without an Unlink still leaves.
    bool PrepareForDelete() override;
    bool IsNodeType(int32_t type) const override { return type == kNodeScene; }
    uint32_t GetSceneFlags() const override { return m_sceneFlags; }
    void SetPayload(RenderPayload* payload) override;
    void SetPosition(const Vector3& position) override;
    void SetOrientation(const Quaternion& orientation) override;
    void SetTransform(const Vector3& position, const Quaternion& orientation) override;
    bool GetWorldPosition(Vector3& out) const override
    {
        out = m_position;
        return true;
    }
    bool GetWorldOrientation(Quaternion& out) const override
    {
        out = m_orientation;
        return true;
    }
    virtual void Translate(const Vector3& offset);
    // Recomputes the world box from the payload's box and clears the dirty mark.
    virtual void UpdateBounds();

    // Read-only: the bounds are refreshed in the update stage before any cull
    // of the frame (RefreshBoundsIfDirty), so culls on several threads never
    // write the node.
    bool IsVisible(const SceneView* view, const FrustumPlane planes[6]) const;
    void RefreshBoundsIfDirty()
    {
        if (m_boundsDirty)
            UpdateBounds();
    }
    // Refreshed first when dirty.
    const AxisBox& GetWorldBounds()
    {
        RefreshBoundsIfDirty();
        return m_worldBounds;
    }
    const AxisBox& PeekWorldBounds() const { return m_worldBounds; }
    bool AreBoundsDirty() const { return m_boundsDirty != 0; }
    void MarkBoundsDirty() { m_boundsDirty = 1; }

    uint32_t& SceneFlags() { return m_sceneFlags; }
    uint32_t& ViewMask() { return m_viewMask; }
    uint32_t GetViewMask() const { return m_viewMask; }
    RenderScene* GetScene() const { return m_scene; }
    int32_t GetSceneIndex() const { return m_sceneIndex; }
    void SetSceneMembership(RenderScene* scene, int32_t index)
    {
        m_scene = scene;
        m_sceneIndex = index;
    }

protected:
    // A static node (no movable flag, server switch off) takes a transform
    // only while it still stands at the origin unrotated.
    bool MayMove(bool position, bool orientation) const;
    void SetWorldBounds(const AxisBox& box)
    {
        m_worldBounds = box;
        m_boundsDirty = 0;
    }

private:
    uint32_t m_sceneFlags = kSceneFlagsDefault;
    RenderScene* m_scene = nullptr;
    int32_t m_sceneIndex = -1;
    AxisBox m_worldBounds;
    uint8_t m_boundsDirty = 1;
    uint32_t m_viewMask = 0xFFFFFFFFu;
};

// A scene node with children, newest first; it holds one reference to each.
class RenderMultiNode : public RenderSceneNode
{
public:
    RenderMultiNode() : RenderSceneNode(kNodeMulti) {}
    ~RenderMultiNode() override;

    // Also drops the children, whose links back would otherwise dangle.
    void Unlink() override;
    bool IsNodeType(int32_t type) const override { return type == kNodeMulti || type == kNodeScene; }
    void SetPosition(const Vector3& position) override;
    void SetOrientation(const Quaternion& orientation) override;
    void SetTransform(const Vector3& position, const Quaternion& orientation) override;
    void Translate(const Vector3& offset) override;
    void UpdateBounds() override;
    void Collect(CullContext& context, RenderSceneNode* member, SceneView* view, const Matrix4& parent) override;

    void AddChild(RenderParentableNode* child);
    // Only a child whose parent this is.
    void RemoveChild(RenderParentableNode* child);
    // Unlinks and releases without touching the child's parent field.
    void DropChild(RenderParentableNode* child);
    const std::vector<RenderParentableNode*>& GetChildren() const { return m_children; }

private:
    void TellChildren(int32_t code);
    void ReleaseChildren();
    std::vector<RenderParentableNode*> m_children; // newest first
};

} // namespace E2
