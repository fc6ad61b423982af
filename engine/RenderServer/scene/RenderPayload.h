#pragma once

#include "scene/SceneMath.h"
#include "server/RenderResource.h"

#include <vector>

namespace E2 {

class CullContext;
class RenderNodeBase;
class RenderSceneNode;
class SceneView;

// What a node draws (a mesh). It keeps the nodes that use it, so that a
// change of its box marks their bounds dirty. Users are not counted: a node
// leaves the list when it changes payload or goes.
class RenderPayload : public RenderResource
{
public:
    ~RenderPayload() override;

    const OrientedBox& GetBox() const { return m_box; }
    void SetBox(const OrientedBox& box);
    void AddUser(RenderSceneNode* node);
    void RemoveUser(RenderSceneNode* node);
    size_t GetUserCount() const { return m_users.size(); }

    // Puts what the node draws into the view's lists; the base draws nothing.
    virtual void Collect(CullContext& context, RenderSceneNode* member, RenderNodeBase* node, SceneView* view,
                         const Matrix4& drawMatrix);
    virtual bool IsInRange(SceneView* view, RenderSceneNode* member, const Matrix4& drawMatrix)
    {
        (void)view;
        (void)member;
        (void)drawMatrix;
        return true;
    }

private:
    OrientedBox m_box;
    std::vector<RenderSceneNode*> m_users;
};

} // namespace E2
