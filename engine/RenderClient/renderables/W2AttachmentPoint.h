#pragma once

#include "memory/CXNonCopyable.h"
#include "renderables/W2Positionable.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

class W2AttachmentPointSnapshot;
class W2Renderable;
class W2RenderWorld;

// A named place in a world that child points and renderables hang from.
// Points form trees: a point's world transform is its parent's composed with
// its own, and changes of transform, visibility and world go down the tree.
// A point owns its children (deletes them when it goes) but not its
// renderables, whose owners release them; a point that goes first leaves
// them without a parent. Points carry no locks: the world's command thread
// changes them. Other threads read them through snapshots.
class W2AttachmentPoint : public W2Positionable, private CXNonCopyable
{
public:
    W2AttachmentPoint();
    // Snapshots lose their point, the point leaves its parent, its children
    // are detached and deleted, its renderables are left without a parent.
    virtual ~W2AttachmentPoint();

    // Visible, and no parent or a shown parent.
    virtual bool IsVisible() const;
    virtual void OnVisibilityChanged(W2RenderWorld* world) { (void)world; }
    // Recomputes the world transform here and below.
    virtual void UpdateTransform();

    // Nothing for null or a child with a parent already.
    void AddChild(W2AttachmentPoint* child);
    // Detaches without deleting; nothing for a point that is no child.
    void RemoveChild(W2AttachmentPoint* child);
    // Detaches and deletes every named child; unnamed ones stay.
    void DeleteNamedChildren();
    void AddRenderable(W2Renderable* renderable);
    void RemoveRenderable(W2Renderable* renderable);
    void AssignWorld(W2RenderWorld* world);
    void SetVisible(bool visible);
    // Both always update the subtree.
    void SetLocalPosition(const Zel::Vector3& position);
    void SetLocalOrientation(const Zel::Quaternion& orientation);
    // Updates only when a part changed (a NaN always differs).
    void SetLocalTransform(const Zel::Vector3& position, const Zel::Quaternion& orientation);
    void SetName(const Zel::PString& name) { m_name = name; }

    // By interned identity; an empty name finds nothing.
    W2AttachmentPoint* FindChild(const Zel::PString& name) const;
    // The first child whose name's first occurrence of the text ends at its end.
    W2AttachmentPoint* FindChildBySuffix(const char* text) const;
    // A snapshot of this point under the world key, for another thread.
    W2AttachmentPointSnapshot* CreateSnapshot(W2RenderWorld* world);

    const Zel::PString& GetName() const { return m_name; }
    W2RenderWorld* GetWorld() const { return m_world; }
    bool IsShown() const { return m_shown; }
    bool IsParentInWorld() const { return m_parentInWorld; }
    bool IsTransformValid() const { return m_transformValid; }
    bool GetVisibleFlag() const { return m_visible; }
    int64_t GetAttachmentCount() const { return m_attachments.load(); }
    const std::vector<W2AttachmentPoint*>& GetChildren() const { return m_children; }
    const std::vector<W2Renderable*>& GetRenderables() const { return m_renderables; }

protected:
    void UpdateVisibility(bool recurse);

    std::atomic<int64_t> m_attachments{0};
    std::vector<W2Renderable*> m_renderables;
    std::vector<W2AttachmentPoint*> m_children;
    W2RenderWorld* m_world = nullptr;
    bool m_visible = true;
    bool m_shown = false;
    bool m_parentInWorld = false;
    bool m_transformValid = false;
    Zel::PString m_name;

private:
    friend class W2AttachmentPointSnapshot;
    // Under the snapshot lock.
    std::set<W2AttachmentPointSnapshot*> m_snapshots;
};
