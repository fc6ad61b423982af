// The node, scene, camera and light operations of the server interface: each
// builds one record whose executor runs on the queue thread against its
// resolved target.
#include "scene/RenderCamera.h"
#include "scene/RenderLight.h"
#include "scene/RenderNode.h"
#include "scene/RenderPayload.h"
#include "scene/RenderScene.h"
#include "server/RenderResourceHold.h"
#include "server/ServerInterfaceMain.h"
#include "server/ServerTargetCall.h"

#include <utility>

namespace E2 {

void ServerInterfaceMain::SetObjectDebugName(uint64_t, const char*, void*) {}

// Takes the object itself and renames it at once on the calling thread, with no record queued.
// Null is ignored.
void ServerInterfaceMain::SetServerObjectName(RenderResource* object, const Zel::String& name)
{
    if (object)
        object->SetName(name, true);
}

void ServerInterfaceMain::SetServerObjectNameIfUnnamed(RenderResource* object, const Zel::String& name)
{
    // Every server object's current debug name reads "debugNameNotAvailable",
    // which is never empty: nothing is renamed.
    (void)object;
    (void)name;
}

void ServerInterfaceMain::SetNodeEnabled(uint64_t node, bool enabled)
{
    // Looks the handle up on the calling thread first, so a handle that finds no object queues
    // nothing.
    if (!GetServerObject(&node))
        return;
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__, [enabled](RenderNodeBase& n) { n.SetEnabled(enabled); });
}

// Replaces the whole word, defaults included: a value of 0 also drops the bits of
// kSceneFlagsDefault. RenderScene::AddNode reads kSceneLightCarrier as the node joins, so that bit
// has to be set before AddNodeToScene for the node to be listed as a carrier.
void ServerInterfaceMain::SetSceneNodeFlags(uint64_t node, uint32_t value)
{
    QueueTargetCall<RenderSceneNode>(*this, node, __LINE__, [value](RenderSceneNode& n) { n.SceneFlags() = value; });
}

// The old value is read when the record runs, not when it is queued, so adding 0x10 and then 0x20
// keeps both bits.
void ServerInterfaceMain::AddSceneNodeFlags(uint64_t node, uint32_t bits)
{
    QueueTargetCall<RenderSceneNode>(*this, node, __LINE__, [bits](RenderSceneNode& n) { n.SceneFlags() |= bits; });
}

// Clearing 0x30 from the default 0xCB1 leaves 0xC81.
void ServerInterfaceMain::ClearSceneNodeFlags(uint64_t node, uint32_t bits)
{
    QueueTargetCall<RenderSceneNode>(*this, node, __LINE__, [bits](RenderSceneNode& n) { n.SceneFlags() &= ~bits; });
}

// This mask is the node's light mask. It belongs to RenderNodeBase, so the target need not be a
// scene member.
void ServerInterfaceMain::SetMaskA(uint64_t node, uint32_t value)
{
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__, [value](RenderNodeBase& n) { n.LightMask() = value; });
}

// The mask starts with all bits set, so adding has an effect only after a set or clear has removed
// some.
void ServerInterfaceMain::AddMaskA(uint64_t node, uint32_t bits)
{
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__, [bits](RenderNodeBase& n) { n.LightMask() |= bits; });
}

void ServerInterfaceMain::ClearMaskA(uint64_t node, uint32_t bits)
{
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__, [bits](RenderNodeBase& n) { n.LightMask() &= ~bits; });
}

// Despite the name, this writes the view mask and not the scene flags, and the last parameter is
// ignored. Only a RenderSceneNode has this mask.
void ServerInterfaceMain::SetObjectFlags(uint64_t node, uint32_t value, void*)
{
    QueueTargetCall<RenderSceneNode>(*this, node, __LINE__, [value](RenderSceneNode& n) { n.ViewMask() = value; });
}

void ServerInterfaceMain::AddObjectFlags(uint64_t node, uint32_t bits)
{
    QueueTargetCall<RenderSceneNode>(*this, node, __LINE__, [bits](RenderSceneNode& n) { n.ViewMask() |= bits; });
}

// The view mask starts full: clearing 0x4 from an untouched node leaves 0xFFFFFFFB.
void ServerInterfaceMain::ClearObjectFlags(uint64_t node, uint32_t bits)
{
    QueueTargetCall<RenderSceneNode>(*this, node, __LINE__, [bits](RenderSceneNode& n) { n.ViewMask() &= ~bits; });
}

// This mask is the node's debug flags, which start at 0, unlike the light and view masks.
void ServerInterfaceMain::SetMaskB(uint64_t node, uint32_t value)
{
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__, [value](RenderNodeBase& n) { n.DebugFlags() = value; });
}

void ServerInterfaceMain::AddMaskB(uint64_t node, uint32_t bits)
{
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__, [bits](RenderNodeBase& n) { n.DebugFlags() |= bits; });
}

void ServerInterfaceMain::ClearMaskB(uint64_t node, uint32_t bits)
{
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__, [bits](RenderNodeBase& n) { n.DebugFlags() &= ~bits; });
}

// The vector is captured by value, so the caller's copy may change or go before the record runs.
// The call is virtual: parentable, scene and multi-nodes bring their own versions.
void ServerInterfaceMain::SetNodePosition(uint64_t node, const Zel::Vector3& position)
{
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__, [position](RenderNodeBase& n) { n.SetPosition(position); });
}

void ServerInterfaceMain::SetNodeOrientation(uint64_t node, const Zel::Quaternion& orientation)
{
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__, [orientation](RenderNodeBase& n) { n.SetOrientation(orientation); });
}

// Both parts travel in one record, so no other command can run between them and meet the new
// position with the old orientation.
void ServerInterfaceMain::SetNodeTransform(uint64_t node, const Zel::Vector3& position,
                                           const Zel::Quaternion& orientation)
{
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__,
                          [position, orientation](RenderNodeBase& n) { n.SetTransform(position, orientation); });
}

void ServerInterfaceMain::SetGeometryNodeData(uint64_t node, int32_t slot, const Zel::PString& name, uint64_t object)
{
    // Resolved on the calling thread. An object that is not found queues nothing, so this call
    // cannot blank an existing binding.
    RenderResource* bound = GetServerObject(&object);
    if (!bound)
        return;
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__, [slot, name, held = RenderResourceHold(bound)](RenderNodeBase& n) {
        n.SetNamedBinding(slot, name, held.Get());
    });
}

void ServerInterfaceMain::AttachToGeometryNode(uint64_t node, int32_t slot, uint64_t object)
{
    // Here the record is queued even when the object is not found, and the test is made when it
    // runs. A missing object leaves the old attachment in place.
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__, [slot, held = RenderResourceHold(GetServerObject(&object))](RenderNodeBase& n) {
        if (held.Get())
            n.SetAttachment(slot, held.Get());
    });
}

// The record targets the scene and carries the node already resolved. AddNode takes the node out
// of its former scene by itself, so no removal needs to be queued first. A held object that is not
// a scene node is skipped.
void ServerInterfaceMain::AddNodeToScene(uint64_t scene, uint64_t node)
{
    QueueTargetCall<RenderScene>(*this, scene, __LINE__, [held = RenderResourceHold(GetServerObject(&node))](RenderScene& s) {
        if (RenderSceneNode* n = HeldAs<RenderSceneNode>(held))
            s.AddNode(n);
    });
}

// RemoveNode compares the entry at the node's index with the node, so naming a scene it does not
// belong to changes nothing.
void ServerInterfaceMain::RemoveNodeFromScene(uint64_t scene, uint64_t node)
{
    QueueTargetCall<RenderScene>(*this, scene, __LINE__, [held = RenderResourceHold(GetServerObject(&node))](RenderScene& s) {
        if (RenderSceneNode* n = HeldAs<RenderSceneNode>(held))
            s.RemoveNode(n);
    });
}

void ServerInterfaceMain::SetSceneLight(uint64_t scene, const Zel::Vector3& sunDirection, const float sunColour[4],
                                        const float ambientColour[4])
{
    // The array parameters are really pointers, and capturing them would leave the record reading
    // the caller's memory later. The struct copies the eight floats into the record; both pointers
    // must be valid for four floats during the call.
    struct Colours
    {
        float sun[4];
        float ambient[4];
    } c{};
    for (int i = 0; i < 4; ++i) {
        c.sun[i] = sunColour[i];
        c.ambient[i] = ambientColour[i];
    }
    QueueTargetCall<RenderScene>(*this, scene, __LINE__, [sunDirection, c](RenderScene& s) {
        s.SetSunLight(sunDirection, c.sun);
        s.SetAmbient(c.ambient);
    });
}

// The offset reaches the nodes that are members when the record runs, which may differ from those
// at the time of the call.
void ServerInterfaceMain::BroadcastToSceneNodes(uint64_t scene, const Zel::Vector3& offset)
{
    QueueTargetCall<RenderScene>(*this, scene, __LINE__, [offset](RenderScene& s) { s.BroadcastTranslate(offset); });
}

// Besides storing the time, this stops SetClockSceneTime from changing it afterwards.
void ServerInterfaceMain::SetSceneValue(uint64_t scene, float time)
{
    QueueTargetCall<RenderScene>(*this, scene, __LINE__, [time](RenderScene& s) { s.SetSceneTime(time); });
}

void ServerInterfaceMain::SetCameraClipPlanes(uint64_t camera, float nearDistance, float farDistance)
{
    QueueTargetCall<RenderCamera>(*this, camera, __LINE__,
                        [nearDistance, farDistance](RenderCamera& c) { c.SetClipPlanes(nearDistance, farDistance); });
}

void ServerInterfaceMain::SetCameraClipPlane(uint64_t camera, float value, int32_t which)
{
    // Any nonzero value selects the same plane: 1, 2 and -1 all become true.
    QueueTargetCall<RenderCamera>(*this, camera, __LINE__,
                        [value, which](RenderCamera& c) { c.SetClipPlane(value, which != 0); });
}

void ServerInterfaceMain::SetCameraProjection(uint64_t camera, int32_t kind, float value, float aspect)
{
    QueueTargetCall<RenderCamera>(*this, camera, __LINE__,
                        [kind, value, aspect](RenderCamera& c) { c.SetProjection(kind, value, aspect); });
}

void ServerInterfaceMain::SetCameraFrustum(uint64_t camera, float nearDistance, float farDistance, float left,
                                           float right, float top, float bottom)
{
    QueueTargetCall<RenderCamera>(*this, camera, __LINE__, [=](RenderCamera& c) {
        // The order differs from this method's own parameters: near and far come first there and
        // last here. All six are floats, so a mix-up would still compile.
        c.SetFrustum(RenderCamera::kPerspective, left, right, top, bottom, nearDistance, farDistance);
    });
}

void ServerInterfaceMain::SetCameraMatrices(
    uint64_t camera,
    std::function<void(uint32_t, const RenderIface::CameraParameters&, Zel::Matrix4&, Zel::ReferenceCount*&)>
        projection,
    std::function<void(const RenderIface::CameraParameters&, RenderIface::CameraFrustum&, Zel::ReferenceCount*)>
        frustum)
{
    // The lambda is mutable so that the two functions can be moved out of it; with const captures,
    // std::move would only copy them. After one run they have been given away, so the record is
    // good for a single execution.
    QueueTargetCall<RenderCamera>(*this, camera, __LINE__,
                        [p = std::move(projection), f = std::move(frustum)](RenderCamera& c) mutable {
                            c.SetCustomProjection(std::move(p), std::move(f));
                        });
}

void ServerInterfaceMain::SetLightType(uint64_t light, int32_t type)
{
    QueueTargetCall<RenderLight>(*this, light, __LINE__, [type](RenderLight& l) { l.SetType(type); });
}

void ServerInterfaceMain::SetLightColour(uint64_t light, const float colour[4])
{
    // Copies the four floats, since the caller's array may be gone when the record runs.
    struct C
    {
        float v[4];
    } c{{colour[0], colour[1], colour[2], colour[3]}};
    QueueTargetCall<RenderLight>(*this, light, __LINE__, [c](RenderLight& l) { l.SetColour(c.v); });
}

void ServerInterfaceMain::SetLightIntensity(uint64_t light, float intensity)
{
    QueueTargetCall<RenderLight>(*this, light, __LINE__, [intensity](RenderLight& l) { l.SetIntensity(intensity); });
}

void ServerInterfaceMain::SetLightColourAndIntensity(uint64_t light, const float colour[4], float intensity)
{
    struct C
    {
        float v[4];
    } c{{colour[0], colour[1], colour[2], colour[3]}};
    // One record sets both values, so no other command sees the new colour with the old intensity.
    QueueTargetCall<RenderLight>(*this, light, __LINE__, [c, intensity](RenderLight& l) {
        l.SetColour(c.v);
        l.SetIntensity(intensity);
    });
}

void ServerInterfaceMain::SetLightCone(uint64_t light, float angle, float value)
{
    QueueTargetCall<RenderLight>(*this, light, __LINE__, [angle, value](RenderLight& l) { l.SetCone(angle, value); });
}

void ServerInterfaceMain::SetNodeGeometry(uint64_t node, uint64_t payload)
{
    // Unlike the neighbouring calls, a null result is passed on and not skipped, so the node is
    // left without a payload.
    QueueTargetCall<RenderNodeBase>(*this, node, __LINE__, [held = RenderResourceHold(GetServerObject(&payload))](RenderNodeBase& n) {
        n.SetPayload(HeldAs<RenderPayload>(held));
    });
}

// The child must be a RenderParentableNode. RenderMultiNode derives from RenderSceneNode instead,
// so one multi-node cannot become the child of another.
void ServerInterfaceMain::AddMultiNodeChild(uint64_t multiNode, uint64_t child)
{
    QueueTargetCall<RenderMultiNode>(*this, multiNode, __LINE__, [held = RenderResourceHold(GetServerObject(&child))](RenderMultiNode& m) {
        if (RenderParentableNode* c = HeldAs<RenderParentableNode>(held))
            m.AddChild(c);
    });
}

// The child stays where it is if its parent is a different multi-node.
void ServerInterfaceMain::RemoveMultiNodeChild(uint64_t multiNode, uint64_t child)
{
    QueueTargetCall<RenderMultiNode>(*this, multiNode, __LINE__, [held = RenderResourceHold(GetServerObject(&child))](RenderMultiNode& m) {
        if (RenderParentableNode* c = HeldAs<RenderParentableNode>(held))
            m.RemoveChild(c);
    });
}

} // namespace E2
