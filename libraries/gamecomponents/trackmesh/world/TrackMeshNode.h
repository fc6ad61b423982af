#pragma once

#include "math/ZelVector3.h"

#include <memory>
#include <vector>

// A node of a stretch's drawn geometry, in place of the render client's
// attachment points until they come: it owns its children (the meshes and
// track objects placed under it) and has a position in its cell.
class TrackMeshNode
{
public:
    TrackMeshNode() = default;
    virtual ~TrackMeshNode() = default;
    TrackMeshNode(const TrackMeshNode&) = delete;
    TrackMeshNode& operator=(const TrackMeshNode&) = delete;

    void AddChild(std::unique_ptr<TrackMeshNode> child)
    {
        child->m_parent = this;
        m_children.push_back(std::move(child));
    }
    const std::vector<std::unique_ptr<TrackMeshNode>>& Children() const { return m_children; }
    void ClearChildren() { m_children.clear(); }
    TrackMeshNode* GetParent() const { return m_parent; }
    void SetPosition(const Zel::Vector3& p) { m_position = p; }
    const Zel::Vector3& GetPosition() const { return m_position; }

private:
    TrackMeshNode* m_parent = nullptr;
    Zel::Vector3 m_position;
    std::vector<std::unique_ptr<TrackMeshNode>> m_children;
};
