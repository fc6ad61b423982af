/*
 * Keeps a scene's members in a dense array and tests them against a view's planes. AddNode appends
 * and RemoveNode fills the gap with the last entry, so slots 0 to m_count - 1 stay in use while
 * m_nodes.size() is only the capacity; the views hear of both changes under m_viewsLock.
 * RefreshBounds has to run before a frame's culls, since IsVisible reads the world boxes without
 * refreshing them. CullForView and FeedbackCull walk the same entries but stamp separate pass
 * numbers, and the feedback stamps tell which nodes appeared or went.
 */
#include "scene/RenderScene.h"

#include "scene/CullContext.h"
#include "scene/CullQueryInfo.h"
#include "scene/RenderNode.h"
#include "scene/SceneView.h"

#include <algorithm>
#include <climits>

namespace E2 {

RenderScene::RenderScene() = default;

RenderScene::~RenderScene()
{
    ClearMembers();
}

// Shared by Unlink, PrepareForDelete and the destructor: a repeated call finds m_count at 0 and
// changes nothing. Members are dereferenced here, so they must still be alive. The slots keep
// their old pointers, but the loops stop at m_count.
void RenderScene::ClearMembers()
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_nodes[i].node && m_nodes[i].node->GetScene() == this)
            m_nodes[i].node->SetSceneMembership(nullptr, -1);
    m_count = 0;
    m_carriers.clear();
}

void RenderScene::Unlink()
{
    ClearMembers();
}

bool RenderScene::PrepareForDelete()
{
    ClearMembers();
    return true;
}

void RenderScene::AddNode(RenderSceneNode* node)
{
    if (!node)
        return;
    // A member of another scene (or already of this one) leaves first, so no
    // scene keeps a stale entry.
    if (RenderScene* old = node->GetScene())
        old->RemoveNode(node);
    // Rounds up to a multiple of kNodeGrowth: the first node makes 512 slots, the 513th makes
    // 1024.
    if (m_count == m_nodes.size())
        m_nodes.resize((m_count + 1 + kNodeGrowth - 1) / kNodeGrowth * kNodeGrowth);
    const int32_t index = static_cast<int32_t>(m_count);
    node->SetSceneMembership(this, index);
    m_nodes[m_count++] = Entry{node, 0, kNeverSeen};
    {
        std::lock_guard<std::mutex> hold(m_viewsLock);
        for (SceneView* view : m_views)
            view->OnSceneNodeAdded(node, index);
    }
    // The flag is read only at this point, so a node given it while already a member does not
    // enter the carrier list.
    if (node->GetSceneFlags() & kSceneLightCarrier) {
        if (m_carriers.size() == m_carrierCapacity) {
            m_carrierCapacity = (static_cast<uint32_t>(m_carriers.size()) / kCarrierGrowth + 1) * kCarrierGrowth;
            m_carriers.reserve(m_carrierCapacity);
        }
        m_carriers.push_back(node);
    }
}

void RenderScene::RemoveNode(RenderSceneNode* node)
{
    if (!node)
        return;
    const int32_t index = node->GetSceneIndex();
    if (index < 0 || static_cast<uint32_t>(index) >= m_count || m_nodes[index].node != node)
        return;
    // Example: removing index 2 of 5 copies entry 4, pass stamps included, into slot 2 and blanks
    // slot 4. Scene indices are therefore not stable across removals.
    --m_count;
    const bool moved = static_cast<uint32_t>(index) != m_count;
    if (moved)
        m_nodes[index] = m_nodes[m_count];
    m_nodes[m_count] = Entry{};
    {
        std::lock_guard<std::mutex> hold(m_viewsLock);
        for (SceneView* view : m_views)
            view->OnSceneNodeRemoved(index);
    }
    // The entry moved into the gap must learn its new index, or its own later RemoveNode would
    // fail the check at the top and leave it listed.
    if (moved)
        m_nodes[index].node->SetSceneMembership(this, index);
    node->SetSceneMembership(nullptr, -1);
    auto it = std::find(m_carriers.begin(), m_carriers.end(), node);
    if (it != m_carriers.end()) {
        *it = m_carriers.back();
        m_carriers.pop_back();
    }
}

void RenderScene::BroadcastTranslate(const Vector3& offset)
{
    for (uint32_t i = 0; i < m_count; ++i)
        m_nodes[i].node->Translate(offset);
}

void RenderScene::SetSunLight(const Vector3& direction, const float colour[4])
{
    const float l = Length(direction);
    // A zero direction has no unit form, so (0, 0, -1) stands in. Otherwise (0, 3, 4) with length
    // 5 becomes (0, 0.6, 0.8).
    m_sunDirection = l > 0.0f ? direction * (1.0f / l) : Vector3{0, 0, -1};
    std::copy(colour, colour + 4, m_sunColour);
}

void RenderScene::SetAmbient(const float colour[4])
{
    std::copy(colour, colour + 4, m_ambient);
}

void RenderScene::SetSceneTime(float value)
{
    m_sceneTime = value;
    m_sceneTimeSet = 1;
}

void RenderScene::SetClockSceneTime(float value)
{
    // Once SetSceneTime has run, the clock no longer changes the value; nothing in this class
    // lowers the mark again.
    if (!m_sceneTimeSet)
        m_sceneTime = value;
}

void RenderScene::AddView(SceneView* view)
{
    std::lock_guard<std::mutex> hold(m_viewsLock);
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) {
        if (m_views.size() == m_views.capacity())
            m_views.reserve(m_views.capacity() + std::max<size_t>(1, m_views.capacity() / 2));
        m_views.push_back(view);
    }
}

void RenderScene::RemoveView(SceneView* view)
{
    std::lock_guard<std::mutex> hold(m_viewsLock);
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it != m_views.end())
        m_views.erase(it);
}

void RenderScene::RefreshBounds()
{
    for (uint32_t i = 0; i < m_count; ++i)
        m_nodes[i].node->RefreshBoundsIfDirty();
}

int32_t RenderScene::CullForView(CullContext& context, SceneView* view, const FrustumPlane planes[6],
                                 const Matrix4& viewMatrix)
{
    if (context.IsDumpOn()) {
        context.DumpLine("%s", "");
        context.DumpLine("%s", std::string(79, '=').c_str());
        context.DumpLine("Dumping SceneData for scene: %p from view: %p", static_cast<void*>(this),
                         static_cast<void*>(view));
        context.OpenDumpGroup();
        context.DumpLine("NumNodes: %d", static_cast<int>(m_count));
        context.DumpLine("NumLights: %d", static_cast<int>(m_carriers.size()));
    }
    // Each call takes a new pass, also for a second view in the same frame: a node seen in passes
    // 7 and 8 keeps only 8. The first pass is 1, so a new entry's 0 matches none.
    const int32_t pass = ++m_mainPass;
    int32_t visible = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        Entry& entry = m_nodes[i];
        if (!entry.node->IsVisible(view, planes))
            continue;
        entry.lastVisibleMain = pass;
        ++visible;
        entry.node->Collect(context, entry.node, view, viewMatrix);
    }
    if (context.IsDumpOn()) {
        context.CloseDumpGroup();
        context.DumpLine("%s", "");
    }
    return visible;
}

RenderIface::CullQueryInfo* RenderScene::FeedbackCull(SceneView* view, const FrustumPlane planes[6], int32_t queryId)
{
    if (m_count == 0)
        return nullptr;
    // Passes stay positive, so no pass is ever one after the never-seen mark.
    m_feedbackPass = m_feedbackPass == INT32_MAX ? 1 : m_feedbackPass + 1;
    const int32_t pass = m_feedbackPass;
    // Undoes the wrap above: before pass 1 comes INT32_MAX. In the scene's very first pass no
    // entry holds that value, so each visible node counts as appeared.
    const int32_t previous = pass == 1 ? INT32_MAX : pass - 1;
    std::vector<RenderSceneNode*> visible, appeared, hidden;
    for (uint32_t i = 0; i < m_count; ++i) {
        Entry& entry = m_nodes[i];
        if (!entry.node)
            continue;
        // In pass 5, a visible node stamped 4 is merely visible and one stamped 3 has also
        // appeared; a node out of view is hidden if stamped 4 and unlisted if stamped 3.
        const bool was = entry.lastVisibleFeedback == previous;
        if (entry.node->IsVisible(view, planes)) {
            entry.lastVisibleFeedback = pass;
            visible.push_back(entry.node);
            if (!was)
                appeared.push_back(entry.node);
        } else if (was) {
            hidden.push_back(entry.node);
        }
    }
    auto* query = new RenderIface::CullQueryInfo(queryId);
    // The sizes must be set before GetArrays, whose arrays are then filled with raw node pointers.
    query->SetSizes(int32_t(visible.size()), int32_t(appeared.size()), int32_t(hidden.size()));
    RenderSceneNode** a = nullptr;
    RenderSceneNode** b = nullptr;
    RenderSceneNode** c = nullptr;
    query->GetArrays(a, b, c);
    std::copy(visible.begin(), visible.end(), a);
    std::copy(appeared.begin(), appeared.end(), b);
    std::copy(hidden.begin(), hidden.end(), c);
    return query;
}

} // namespace E2
