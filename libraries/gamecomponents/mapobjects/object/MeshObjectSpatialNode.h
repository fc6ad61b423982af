#pragma once

#include "coordinates/WorldCoordinate.h"
#include "spatial/SpatialNode.h"

class MeshObject;

// A mesh object's leaf in the world's spatial hierarchy, for owners that
// show an object by the camera's reach: the object's meshes exist while the
// node is shown. Queued for showing, the node answers ready once the ground
// under it is loaded (a backdrop does not wait for it), every mesh the object
// can show has loaded (each missing load is asked for) and the object's
// level-of-detail update succeeds. Shown, the object refreshes its
// season and night state, takes lock 1, runs its animations and joins the
// cull step's lists, and then its owner hears that it came into view;
// hidden, the owner hears it leave first and the object lets all of that go
// again.
//
// The rectangle is a square round the owner's placement (MeshObjectOwner) of
// the spec's bounding radius (2 m without one, 16000 m for a backdrop) in
// 20 m grid units; an object without an owner has none and is never shown.
// An owner that moves the object calls Reinsert.
//
// An editor-only object (a planner-only asset) outside a world being edited
// answers ready at once and shows nothing: its meshes are never made, so it
// is neither drawn nor picked while driving. When the world's editing mode
// changes, the owner calls OnEditorModeChanged: the node of an editor-only
// object is hidden and shown again by a later pass in the new mode.
//
// World thread only, like the spatial manager and the mesh object.
class MeshObjectSpatialNode final : public SpatialNode
{
public:
    static constexpr float kSmallRadius = 2.0f;
    static constexpr float kBackdropRadius = 16000.0f;

    // Visibility class 1 (ordinary objects).
    explicit MeshObjectSpatialNode(MeshObject& object);

    // A backdrop is seen from 15000 m whatever the settings (class 4).
    void SetBackdrop(bool backdrop);
    bool IsBackdrop() const { return m_backdrop; }
    void SetEditorOnly(bool editorOnly) { m_editorOnly = editorOnly; }
    bool IsEditorOnly() const { return m_editorOnly; }
    // After the world's editor flag changed: hides an editor-only node, then
    // the mesh object updates its editor-only attachments.
    void OnEditorModeChanged();
    MeshObject& GetObject() const { return m_object; }

    // The grid rectangle of a square of the radius round p:
    // X = 36 cellX - trunc(-0.05 x), e = trunc(0.05 r + 0.999), (X - e .. X + e).
    static SpatialRect RectAround(const WorldCoordinate& p, float radius);
    float GetRadius() const;

    void ComputeBounds(SpatialRect& rect) override;
    int32_t PrepareShow() override;
    void Show() override;
    void OnHide() override;
    // Spec radius / 50 + 0.6; 1.0 without a spec.
    float GetShowWeight() override;
    // The spec's description; without a mesh spec ":missing asset <kuid>:",
    // or ":mapobject with nullkuid spec:" for no spec or the null KUID.
    CXString GetSpatialName() override;

private:
    // An editor-only object outside the editor: shown, nothing made.
    bool IsHiddenOutsideEditor() const;

    MeshObject& m_object;
    bool m_backdrop = false;
    bool m_editorOnly = false;
    // Shown without its meshes (editor-only outside the editor): OnHide has nothing to let go.
    bool m_shownEmpty = false;
};
