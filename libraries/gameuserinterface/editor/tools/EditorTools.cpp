/*
 * Turns presses, drags and releases at the editor's pointer target into edits of the ground, the
 * world's objects and the track. A typical tool checks target, layer and locks, finds what was hit
 * through the picking helpers in editortools, opens an undo step, records the states the edit will
 * change, edits and closes the step. Ground strokes use the ground history, while object and track
 * edits use world steps. Gestures that last beyond the press keep their step open until Release,
 * so the whole gesture is undone at once, and they remember objects and vertices by id and look
 * them up again on each event. Area selection changes just the editor's marked area, and deleting
 * a ground section empties the undo instead of adding to it.
 */
#include "tools/EditorTools.h"

#include "MeshObject.h"
#include "MeshObjectWorld.h"
#include "Objects.h"
#include "graph/GroundVertexRect.h"
#include "graph/LayerTable.h"
#include "graph/TrackBridge.h"
#include "graph/TrackBridgeEdits.h"
#include "graph/TrackPicking.h"
#include "graph/TrackSpecLookup.h"
#include "graph/Trackpos.h"
#include "graph/TrackStretch.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "ground/GroundEditing.h"
#include "log/ZelLogChannel.h"
#include "manager/KOBSpecLookup.h"
#include "module/EditorUndo.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindSpec.h"
#include "cameras/MOCamera.h"
#include "sections/GSECTION.h"
#include "trackside/MOTracksideSpecParams.h"
#include "undo/UndoHistory.h"
#include "scenery/MOSceneryWithTrack.h"
#include "textures/GroundTextureSpec.h"
#include "coordinates/SpatialCellIndex.h"
#include "undo/UndoHistory.h"
#include "undo/UndoItemRef.h"
#include "undo/UndoStateBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

GroundBrushTool::GroundBrushTool(EditorToolWorld world, int32_t id)
    : m_w(world), m_id(id), m_brushSource(&LoadGroundBrushImage)
{
}

// Returns the picture chosen on the topology tab, or null when no asset is chosen or its image is
// empty; a null tells the height tool to use its round brush. The last asset read is cached,
// failures included: m_brushRead is set before the load, so an unreadable image is not loaded
// again for each dab. The pointer refers to the member and its contents change when another asset
// is read.
const GroundHeightBitmap* GroundBrushTool::BrushImage()
{
    const KUID asset = m_w.editor.GetTabAsset(EditorToolIds::kTopologyTab);
    if (asset.IsNull())
        return nullptr;
    if (!m_brushRead || !(asset == m_brushAsset)) {
        m_brushAsset = asset;
        m_brushRead = true;
        if (!m_brushSource || !m_brushSource(asset, m_brushImage))
            m_brushImage = GroundHeightBitmap();
    }
    return m_brushImage.width > 0 && m_brushImage.height > 0 ? &m_brushImage : nullptr;
}

// Applies the picture over a square around the point and returns how many vertices changed, 0
// without an image or when the brush refuses. The ground must be present, which Press checks
// before the first dab. Passing the ground history puts the change into the stroke's open step.
int32_t GroundBrushTool::StampBrushImage(const WorldCoordinate& at, int32_t mode, float strength, float height)
{
    const GroundHeightBitmap* image = BrushImage();
    if (image == nullptr)
        return 0;
    GEDisplacementBrush brush;
    brush.Init(*m_w.ground, m_w.undo.GetGroundHistory());
    brush.SetDisplacement(&GroundDisplacementStamp::Get());
    WorldCoordinate centre = at;
    WorldBox box;
    box.InitAround(centre, radius);
    if (!brush.Apply(strength, mode, image, box, false, height))
        return 0;
    // The square's corners lie further out than the radius.
    if (brush.GetChanged() > 0)
        GroundChangedAround(at, radius * 1.5f);
    return brush.GetChanged();
}

void GroundBrushTool::GroundChangedAround(const WorldCoordinate& at, float reach)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // infinity needs the second test.
    if (!(reach > 0.0f) || !std::isfinite(reach))
        return;
    WorldCoordinate centre = at;
    WorldBox box;
    box.InitAround(centre, reach);
    m_w.undo.RefitToGround(box, m_w.objects);
}

// Starts a stroke. m_stroke is cleared first, so after a refused press the following Drag and
// Release do nothing. The history step opens before the first dab, which makes the press and its
// drags one undo entry. m_vertices adds up the results of the dabs, so a vertex changed by two
// dabs counts twice.
void GroundBrushTool::Press()
{
    m_stroke = false;
    m_vertices = 0;
    WorldCoordinate at;
    if (!m_w.ground || !m_w.editor.GetPointerTarget(at))
        return;
    if (m_w.editor.IsLocked(true))
        return;
    if (GroundUndoHistory* undo = m_w.undo.GetGroundHistory())
        undo->BeginStep();
    m_stroke = true;
    m_vertices += Dab(at);
}

void GroundBrushTool::Drag()
{
    WorldCoordinate at;
    if (m_stroke && m_w.editor.GetPointerTarget(at))
        m_vertices += Dab(at);
}

void GroundBrushTool::Release()
{
    if (!m_stroke)
        return;
    // Ends the step Press began, without another dab. The flag makes sure a release without a
    // started stroke does not close a step that this tool never opened.
    m_stroke = false;
    if (GroundUndoHistory* undo = m_w.undo.GetGroundHistory())
        undo->EndStep();
}

// Raises or lowers the ground by one dab. With a brush picture the sign of m_amount picks the
// direction and its size the strength: -0.25 becomes lowering with strength 25. Without one, the
// round effector takes the signed amount directly. The picture path refits objects and track
// inside StampBrushImage, so just the round path does it here.
int32_t GroundHeightTool::Dab(const WorldCoordinate& at)
{
    if (BrushImage() != nullptr)
        return StampBrushImage(at, m_amount < 0.0f ? Ground::kDisplaceLower : Ground::kDisplaceRaise,
                               std::fabs(m_amount) * 100.0f, 0.0f);
    GEAdjustHeight effector(m_amount);
    effector.Init(*m_w.ground, m_w.undo.GetGroundHistory());
    const int32_t changed = GroundEffector::ApplyBrush(effector, at, radius);
    // The objects and track on the raised or lowered ground stand on it again.
    if (changed > 0)
        GroundChangedAround(at, radius);
    return changed;
}

int32_t PaintDrawTool::Dab(const WorldCoordinate& at)
{
    const KUID texture = m_w.editor.GetTabAsset(EditorToolIds::kPaintTab);
    // With no texture chosen on the paint tab the dab reports 0 changes and the stroke goes on, so
    // a later drag can still paint once an asset is set.
    if (texture.IsNull())
        return 0;
    GEAdjustTexture effector;
    effector.Init(*m_w.ground, m_w.undo.GetGroundHistory());
    effector.texture = texture;
    effector.strength = strength;
    effector.rotation = rotation;
    effector.scale = scale;
    return GroundEffector::ApplyBrush(effector, at, radius);
}

int32_t PaintSetTool::Dab(const WorldCoordinate& at)
{
    const KUID texture = m_w.editor.GetTabAsset(EditorToolIds::kPaintTab);
    if (texture.IsNull())
        return 0;
    // Unlike the drawing tool, this effector gets no strength, only the texture with its rotation
    // and scale.
    GESetTexture effector;
    effector.Init(*m_w.ground, m_w.undo.GetGroundHistory());
    effector.texture = texture;
    effector.rotation = rotation;
    effector.scale = scale;
    return GroundEffector::ApplyBrush(effector, at, radius);
}

// Places the asset chosen on the objects tab at the pointer. m_last is reset first and set again
// only after a successful creation, so it names the object of this press or kWorldNoId. An asset
// whose spec is not a map kind is turned away before a step is opened.
void ObjectAddTool::Press()
{
    m_last = kWorldNoId;
    WorldCoordinate at;
    KUID kuid = m_w.editor.GetTabAsset(EditorToolIds::kObjectsTab);
    if (!m_w.objects || kuid.IsNull() || !m_w.editor.GetPointerTarget(at))
        return;
    SpecReference spec;
    KOBGetSpecFromAsset(spec, nullptr, kuid, nullptr, false, false);
    if (!MapKindSpec::Of(spec))
        return;
    const uint8_t layer = m_w.editor.GetActiveLayer();
    // CreateObject refuses locked and hidden layers; the step stays empty then and is dropped.
    UndoStateBuffer* step = m_w.undo.BeginWorldStep();
    MapKindBase* made = m_w.objects->CreateObject(spec, at, yaw, 0.0f, layer);
    // The creation is recorded once the object exists, because the undo reference is built from
    // the object itself. It has to happen before EndWorldStep closes the step.
    if (made && step)
        step->RecordCreate(UndoItemRef::ForItem(UndoItemRef::kMapObject, made, false));
    m_w.undo.EndWorldStep();
    if (made)
        m_last = made->GetId();
}

// Places a trackside object or a track mark on the track under the pointer. The point itself is
// only used for picking: the object is created at the Trackpos found, and a press with no track
// under it makes nothing.
void TracksideAddTool::Press()
{
    m_last = kWorldNoId;
    WorldCoordinate at;
    KUID kuid = m_w.editor.GetTabAsset(EditorToolIds::kTracksideTab);
    if (!m_w.objects || !m_cel || kuid.IsNull() || !m_w.editor.GetPointerTarget(at))
        return;
    SpecReference spec;
    KOBGetSpecFromAsset(spec, nullptr, kuid, nullptr, false, false);
    if (!MapKindSpec::Of(spec))
        return;
    const uint8_t layer = m_w.editor.GetActiveLayer();
    const LayerTable* layers = m_w.editor.GetLayerTable();
    if (layers && layers->HasLayer(layer) && layers->IsLocked(layer)) {
        // The table has already shown that the layer is locked, so the answer of this call is not
        // used.
        m_w.editor.IsLocked(true);
        return;
    }
    at.NormaliseIfNeeded();
    Trackpos best;
    // Bridges and carried track both count, and track on a locked layer is accepted too: the lock
    // that matters here is that of the layer the new object goes on, tested above.
    if (!editortools::PickTrackUnderPointer(*m_cel, layers, at, true, true, false, best))
        return;
    // The list refuses hidden layers and other kinds; the step stays empty then and is dropped.
    const bool mark = MapKindSpec::Of(spec)->HasFlagBit(MOTracksideSpecParams::kBitTrackMark);
    UndoStateBuffer* step = m_w.undo.BeginWorldStep();
    MapKindBase* made = mark ? m_w.objects->CreateTrackMark(spec, best, layer)
                             : m_w.objects->CreateTracksideObject(spec, best, layer);
    if (made && step)
        step->RecordCreate(UndoItemRef::ForItem(UndoItemRef::kMapObject, made, false));
    m_w.undo.EndWorldStep();
    if (made)
        m_last = made->GetId();
}

// Sets a camera above the pressed point and leaves the undo step open, so that the aiming done by
// Drag belongs to the same entry as the creation. The step stays open even when no camera could be
// made, and Release closes it either way.
void CameraAddTool::Press()
{
    m_last = kWorldNoId;
    WorldCoordinate at;
    if (!m_w.objects || !m_w.editor.GetPointerTarget(at))
        return;
    const uint8_t layer = m_w.editor.GetActiveLayer();
    if (const LayerTable* layers = m_w.editor.GetLayerTable()) {
        if (layers->HasLayer(layer) && layers->IsLocked(layer)) {
            m_w.editor.IsLocked(true);
            return;
        }
        if (!layers->IsVisible(layer))
            return;
    }
    at.NormaliseIfNeeded();
    WorldCoordinate position = at;
    position.z += height;
    WorldCoordinate look = at;
    // The first look point lies kFirstLook along y from the press. The shift can cross a cell's
    // edge, so the coordinate is normalised before the ground height is asked for.
    look.TranslateXYZ(0.0f, kFirstLook, 0.0f);
    look.NormaliseIfNeeded();
    if (m_w.ground)
        look.z = m_w.ground->GetHeightAtZ(look, at.z);
    UndoStateBuffer* step = m_w.undo.BeginWorldStep();
    m_stepOpen = true;
    MapKindBase* made = m_w.objects->AddCamera(position, look, mode, layer);
    if (made && step)
        step->RecordCreate(UndoItemRef::ForItem(UndoItemRef::kMapObject, made, false));
    if (made)
        m_last = made->GetId();
}

void CameraAddTool::Drag()
{
    WorldCoordinate at;
    // The camera is looked up by id on each drag rather than held by pointer, so one that has gone
    // from the list ends as null here and the drag is ignored.
    auto* camera = m_last != kWorldNoId ? dynamic_cast<MOCamera*>(m_w.objects->GetList().GetItem(m_last)) : nullptr;
    if (!camera || !m_w.editor.GetPointerTarget(at))
        return;
    at.NormaliseIfNeeded();
    camera->SetLookAt(at);
}

void CameraAddTool::Release()
{
    // The step closes with the camera as it was last aimed.
    if (m_stepOpen)
        m_w.undo.EndWorldStep();
    m_stepOpen = false;
}

// Deletes the ground section under the pointer together with the objects on it. The last remaining
// section is kept. No undo step is made for this.
void SectionDeleteTool::Press()
{
    m_objects = 0;
    m_removed = false;
    WorldCoordinate at;
    if (!m_w.ground || !m_w.editor.GetPointerTarget(at) || m_w.editor.IsLocked(true))
        return;
    at.NormaliseIfNeeded();
    GSECTION* section = m_w.ground->FindSection(at, true);
    if (!section || m_w.ground->CountSections() <= 1)
        return;
    // The ground tells the world's objects: those of the cell go with it.
    const uint32_t before = m_w.objects ? m_w.objects->GetList().CountItems() : 0;
    m_w.ground->DeleteSection(section);
    // The number of objects lost is the drop in the list's count: 40 before and 37 after gives 3.
    // The std::min keeps the unsigned subtraction from wrapping should the list not have shrunk.
    if (m_w.objects)
        m_objects = before - std::min(before, m_w.objects->GetList().CountItems());
    m_removed = true;
    // Older steps may refer to ground and objects that are gone now, so the history is emptied. As
    // the deletion itself leaves no step, the route is marked as modified explicitly.
    m_w.undo.Clear();
    if (UndoHistory* history = m_w.undo.GetWorldHistory())
        history->SetRouteModified(true);
}

namespace editortools {

// Finds the vertex under the pointer and gathers the stretches linked to it. One carried or locked
// stretch, or a scenery one where the caller refuses those, rules out the whole vertex, since
// editing it would change that stretch as well. After false the outputs may be partly filled and
// are not to be used. A vertex without links succeeds with an empty list.
bool PickEditableVertex(WorldCel& cel, const LayerTable* layers, const WorldCoordinate& at, bool refuseSceneryTrack,
                        int32_t& vertexId, std::vector<TrackStretch*>& stretches)
{
    stretches.clear();
    vertexId = TrackPicking::PickVertex(cel, at, nullptr, -1, false, nullptr);
    TrackVertex* vertex = vertexId >= 0 ? cel.GetTrackVertex(uint32_t(vertexId)) : nullptr;
    if (!vertex)
        return false;
    for (int n = 0; n < vertex->CountLinks(); ++n) {
        TrackStretch* stretch = cel.GetTrackStretch(uint32_t(vertex->GetLink(n)));
        if (!stretch)
            continue;
        if (stretch->GetParentBridge() || (layers && layers->IsLocked(stretch->GetLayer())) ||
            (refuseSceneryTrack && (stretch->GetStateFlags() & TrackStretch::kFlagSceneryTrack)))
            return false;
        stretches.push_back(stretch);
    }
    return true;
}

// The common start of the vertex tools: the cell must exist, the pointer must have a target and
// the editor must not be locked before anything is picked. It returns null on failure, though at
// may have been written by then.
TrackVertex* PressedVertex(const EditorToolWorld& w, WorldCel* cel, bool refuseSceneryTrack, WorldCoordinate& at,
                           int32_t& vertexId, std::vector<TrackStretch*>& stretches)
{
    if (!cel || !w.editor.GetPointerTarget(at) || w.editor.IsLocked(true))
        return nullptr;
    if (!PickEditableVertex(*cel, w.editor.GetLayerTable(), at, refuseSceneryTrack, vertexId, stretches))
        return nullptr;
    return cel->GetTrackVertex(uint32_t(vertexId));
}

// Picks the track position at the pointer through a layer filter. Without a layer table everything
// passes. Hidden track is refused whenever the table knows its layer, while locked track is
// refused only on request, because some callers merely place things on it.
bool PickTrackUnderPointer(WorldCel& cel, const LayerTable* layers, const WorldCoordinate& at, bool includeBridges,
                           bool includeCarried, bool refuseLocked, Trackpos& out)
{
    const auto pickable = [&](TrackStretch& stretch) {
        if (!layers)
            return true;
        const uint8_t layer = stretch.GetLayer();
        return !(refuseLocked && layers->IsLocked(layer)) && !(layers->HasLayer(layer) && !layers->IsVisible(layer));
    };
    return TrackPicking::PickTrackpos(cel, at, out, includeBridges, includeCarried, 0.0f, -1, 0, pickable);
}

// Looks for another loose end that the dropped vertex could join and returns its id or a negative
// number. A loose end has exactly one link, touches no scenery object, and its stretch is neither
// carried by a bridge nor on a locked layer. Both ends must meet this, and the search is limited
// by the dragged stretch's track asset.
int32_t EndToJoin(WorldCel& cel, const LayerTable* layers, uint32_t end)
{
    TrackVertex* moving = cel.GetTrackVertex(end);
    const auto plainEnd = [&](TrackVertex* vertex) -> TrackStretch* {
        if (!vertex || vertex->CountLinks() != 1 || vertex->HasSceneryObjects())
            return nullptr;
        TrackStretch* stretch = cel.GetTrackStretch(uint32_t(vertex->GetLink(0)));
        if (!stretch || stretch->GetParentBridge() || (layers && layers->IsLocked(stretch->GetLayer())))
            return nullptr;
        return stretch;
    };
    const TrackStretch* own = plainEnd(moving);
    if (!own)
        return -1;
    // The end is dropped where it shows: the other end is picked on the screen, as the tools pick.
    const KUID track = own->GetTrackKUID();
    return TrackPicking::PickVertex(cel, moving->GetPosition(), &track, int32_t(end), false, nullptr,
                                    [&](TrackVertex& other) {
                                        const TrackStretch* theirs = plainEnd(&other);
                                        // The far end of the same stretch may be loose as well;
                                        // joining the two would close the stretch on itself.
                                        return theirs && theirs != own;
                                    });
}

// The object nearest the point within the radius, not on a locked layer.
bool IsOnHiddenLayer(const MapKindBase& object, const LayerTable* layers)
{
    if (!layers)
        return false;
    // An object belongs to two layers, and one hidden layer of the two is enough to hide it.
    // Layers missing from the table hide nothing.
    for (const uint8_t layer : {object.GetLayer(), object.GetSecondaryLayer()})
        if (layers->HasLayer(layer) && !layers->IsVisible(layer))
            return true;
    return false;
}

// Measures the horizontal distance from the point to each object's position and returns the
// closest, or null. Height is ignored, as is the object's extent. Objects on locked or hidden
// layers are passed over. Of two equally near, the one met first in the list stays.
MapKindBase* NearestObject(Objects& objects, const LayerTable* layers, WorldCoordinate at, float radius)
{
    at.NormaliseIfNeeded();
    MapKindBase* nearest = nullptr;
    // Distances are compared squared, which saves the root. The limit itself is outside: with
    // radius 5 the start value is 25, and an object 3 across and 4 along gives 25, which is not
    // less.
    float best = radius * radius;
    objects.GetList().ForEach([&](WorldListItem* item) {
        auto* object = dynamic_cast<MapKindBase*>(item);
        if (!object || (layers && (layers->IsLocked(object->GetLayer()) || IsOnHiddenLayer(*object, layers))))
            return;
        WorldCoordinate p = object->GetPosition();
        p.NormaliseIfNeeded();
        // x and y are relative to their own cell, so the distance between the two cells has to be
        // added before they can be subtracted.
        const float dx = p.x + CellDifferenceMetres(p.cellX, at.cellX) - at.x;
        const float dy = p.y + CellDifferenceMetres(p.cellY, at.cellY) - at.y;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            nearest = object;
        }
    });
    return nearest;
}

// Sends a ray from the eye to the pointer target and returns the object whose mesh it hits
// nearest, or null. The distance goes to along only when something was found, so the caller's
// value survives a miss. Locked objects are still found here; only hidden ones are skipped.
MapKindBase* ObjectUnderPointer(Objects& objects, const LayerTable* layers, WorldCoordinate eye, WorldCoordinate at,
                                float& along)
{
    eye.NormaliseIfNeeded();
    at.NormaliseIfNeeded();
    const float d[3] = {at.x + CellDifferenceMetres(at.cellX, eye.cellX) - eye.x,
                        at.y + CellDifferenceMetres(at.cellY, eye.cellY) - eye.y, at.z - eye.z};
    const float reach = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // When eye and target practically coincide there is no direction to divide out, so nothing is
    // picked; the negated form also catches NaN.
    if (!(reach > 1e-3f))
        return nullptr;
    const Zel::Vector3 direction{d[0] / reach, d[1] / reach, d[2] / reach};
    // A hit at the target itself (an object's foot on the ground) still counts.
    constexpr float kGroundSlack = 0.05f;
    // The search stops just behind the target: with the target 20 metres away, hits up to 20.05
    // count. Each accepted hit becomes the new limit, so later objects must be nearer to replace
    // it.
    float best = reach + kGroundSlack;
    MapKindBase* found = nullptr;
    objects.GetList().ForEach([&](WorldListItem* item) {
        auto* object = dynamic_cast<MapKindBase*>(item);
        MeshObject* mesh = object ? object->GetMeshObject() : nullptr;
        const MeshObjectWorld* world = mesh ? mesh->GetWorld() : nullptr;
        if (!world || object->IsHidden() || IsOnHiddenLayer(*object, layers))
            return;
        // The mesh world's render space has its origin at the corner of its origin cell.
        const Zel::Ray ray(direction, Zel::Vector3{eye.x + CellDifferenceMetres(eye.cellX, world->renderOriginX),
                                                   eye.y + CellDifferenceMetres(eye.cellY, world->renderOriginY),
                                                   eye.z});
        if (object->IntersectPickRay(ray, best))
            found = object;
    });
    if (found)
        along = best;
    return found;
}

namespace {

// A vertex a scenery object's end may join: linked track, none of it on a
// locked or hidden layer or carried by a bridge.
bool TakesSceneryEnd(WorldCel& cel, const TrackVertex& vertex, const LayerTable* layers)
{
    if (vertex.CountLinks() == 0)
        return false;
    for (int n = 0; n < vertex.CountLinks(); ++n) {
        const int32_t link = vertex.GetLink(n);
        const TrackStretch* stretch = link < 0 ? nullptr : cel.GetTrackStretch(uint32_t(link));
        // Unlike PickEditableVertex, which skips a link whose stretch is gone, this refuses the
        // vertex for it.
        if (!stretch || stretch->GetParentBridge())
            return false;
        if (layers && layers->HasLayer(stretch->GetLayer()) &&
            (layers->IsLocked(stretch->GetLayer()) || !layers->IsVisible(stretch->GetLayer())))
            return false;
    }
    return true;
}

// Records the stretches at a vertex as they are now, so it has to run before the merge that
// changes them. Empty links and missing stretches are skipped.
void RecordLinkedStretches(WorldCel& cel, const TrackVertex& vertex, UndoStateBuffer& undo)
{
    for (int n = 0; n < vertex.CountLinks(); ++n)
        if (const TrackStretch* s = vertex.GetLink(n) < 0 ? nullptr : cel.GetTrackStretch(uint32_t(vertex.GetLink(n))))
            undo.RecordModify(TrackUndoItems::FromStretch(s, false));
}

} // namespace

// Joins each shared-track end of a scenery object to the nearest suitable vertex close by and
// returns how many joined. An end tries its candidates in order of distance and stops at the first
// the object agrees to merge with. A null undo makes the same joins without recording them. In a
// successful join the object's own end goes and the other vertex stays.
int32_t JoinSceneryEnds(WorldCel& cel, MOSceneryWithTrack& object, const LayerTable* layers, UndoStateBuffer* undo)
{
    std::vector<TrackVertex*> ends;
    object.CollectEndVertices(ends, false, true);
    int32_t joined = 0;
    for (TrackVertex* end : ends) {
        WorldCoordinate at = end->GetPosition();
        WorldBox box;
        box.InitAround(at, kSceneryJoinMetres);
        // Nearest first; of two as near, the lower id.
        std::vector<std::pair<double, TrackVertex*>> near;
        for (SpatialBoxQuery q(cel.GetVertexIndex(), box); q.IsValid(); q.Next()) {
            auto* v = static_cast<TrackVertex*>(q.Current());
            const WorldCoordinate::Vector d = v->GetPosition().Difference(at);
            // The box is only a coarse filter: a vertex 0.8 of the reach away along both x and y
            // is inside the box but 1.13 of the reach away in a straight line, and so is dropped
            // here.
            const double distance = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
            if (v == end || distance > double(kSceneryJoinMetres) || !TakesSceneryEnd(cel, *v, layers))
                continue;
            // The query gives a vertex once per cell it is registered in.
            if (std::none_of(near.begin(), near.end(), [v](const auto& n) { return n.second == v; }))
                near.emplace_back(distance, v);
        }
        std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second->GetId() < b.second->GetId();
        });
        for (const auto& [distance, to] : near) {
            if (!object.CanMergeVertex(end, to))
                continue;
            // Everything is recorded before MergeVertex, as afterwards the links have changed and
            // the end can no longer be described.
            if (undo) {
                RecordLinkedStretches(cel, *end, *undo);
                undo->RecordModify(TrackUndoItems::FromVertex(to, false));
                RecordLinkedStretches(cel, *to, *undo);
                undo->RecordDelete(TrackUndoItems::FromVertex(end, false));
            }
            if (object.MergeVertex(end, to))
                ++joined;
            break;
        }
    }
    return joined;
}

} // namespace editortools

// Only remembers which object was grabbed, where, and its position at that moment. No undo step is
// opened yet, so a click without a drag leaves the history alone.
void ObjectMoveTool::Press()
{
    m_moving = kWorldNoId;
    m_recorded = false;
    WorldCoordinate at;
    if (!m_w.objects || !m_w.editor.GetPointerTarget(at))
        return;
    MapKindBase* object = editortools::NearestObject(*m_w.objects, m_w.editor.GetLayerTable(), at, radius);
    if (!object)
        return;
    m_moving = object->GetId();
    m_grab = at;
    m_from = object->GetPosition();
}

void ObjectMoveTool::Drag()
{
    WorldCoordinate at;
    if (m_moving == kWorldNoId || !m_w.objects || !m_w.editor.GetPointerTarget(at))
        return;
    auto* object = dynamic_cast<MapKindBase*>(m_w.objects->GetList().GetItem(m_moving));
    if (!object) {
        m_moving = kWorldNoId; // gone meanwhile
        return;
    }
    auto* carrier = dynamic_cast<MOSceneryWithTrack*>(object);
    // The first drag opens the step and records the object before anything changes. Detaching a
    // carrier's shared track ends alters other track too, so the same step is handed on. Later
    // drags skip this, which keeps the state from before the gesture.
    if (!m_recorded) {
        UndoStateBuffer* step = m_w.undo.BeginWorldStep();
        if (step)
            step->RecordModify(UndoItemRef::ForItem(UndoItemRef::kMapObject, object, false));
        // Its track lets go of the track it joins before it moves.
        if (carrier)
            carrier->DetachSharedEnds(step, false);
        m_recorded = true;
    }
    // Where it was, moved as far as the pointer has moved since the press.
    const WorldCoordinate::Vector moved = at.Difference(m_grab);
    // The place is worked out from the start each time, so small errors do not add up over many
    // drags. An object at x 100 grabbed at 103 goes to 107 when the pointer is at 110.
    WorldCoordinate to = m_from;
    to.x += moved.x;
    to.y += moved.y;
    to.z += moved.z;
    to.NormaliseIfNeeded();
    // Scenery with track goes through its own placing call, which keeps its height offset; other
    // objects store the position and are then placed from it.
    if (carrier) {
        carrier->SetPositionAndHeight(to, carrier->GetHeightOffset());
        return;
    }
    object->StorePosition(to);
    object->PlaceFromOwnPosition();
}

// Finishes a move. The joins come before EndWorldStep because they record into the step Drag
// opened, so that undoing the move also undoes them. Without a drag m_recorded is false, and
// neither joining nor closing takes place.
void ObjectMoveTool::Release()
{
    m_joined = 0;
    auto* carrier = m_recorded && m_w.objects
                        ? dynamic_cast<MOSceneryWithTrack*>(m_w.objects->GetList().GetItem(m_moving))
                        : nullptr;
    if (carrier && m_cel) {
        UndoHistory* history = m_w.undo.GetWorldHistory();
        m_joined = editortools::JoinSceneryEnds(*m_cel, *carrier, m_w.editor.GetLayerTable(),
                                                history ? history->OpenStep() : nullptr);
    }
    if (m_recorded)
        m_w.undo.EndWorldStep();
    m_recorded = false;
    m_moving = kWorldNoId;
}

// Builds the box between the pressed point and the pointer. Its height is left unbounded, so the
// marked area covers whatever stands above or below those two points. It returns false and leaves
// the box alone when the pointer has no target.
bool AreaSelectTool::Span(WorldBox& box)
{
    WorldCoordinate at;
    if (!m_editor.GetPointerTarget(at))
        return false;
    WorldCoordinate anchor = m_anchor;
    box.InitSpanning(anchor, at);
    box.SetUnboundedZ();
    return true;
}

void AreaSelectTool::Press()
{
    // A press off the ground gives no anchor, and the flag then turns off the drags and the
    // release that follow.
    m_pressed = m_editor.GetPointerTarget(m_anchor);
}

void AreaSelectTool::Drag()
{
    WorldBox box;
    if (m_pressed && Span(box))
        m_editor.SetSelectedArea(box);
}

void AreaSelectTool::Release()
{
    if (!m_pressed)
        return;
    m_pressed = false;
    WorldBox box;
    if (!Span(box))
        return;
    // A click, not a drag: the marked area goes.
    if (box.maxX - box.minX < kClickMetres && box.maxY - box.minY < kClickMetres)
        m_editor.ClearSelectedArea();
    else
        m_editor.SetSelectedArea(box);
}

// Deletes the nearest editable object within the radius. The order matters: the id is read and the
// object recorded while it still exists, then it leaves the list, and only then is it freed.
// m_last is set at the end, so it names an object that has really gone.
void ObjectDeleteTool::Press()
{
    m_last = kWorldNoId;
    WorldCoordinate at;
    if (!m_w.objects || !m_w.editor.GetPointerTarget(at))
        return;
    MapKindBase* nearest = editortools::NearestObject(*m_w.objects, m_w.editor.GetLayerTable(), at, radius);
    if (!nearest)
        return;
    const uint32_t id = nearest->GetId();
    if (UndoStateBuffer* step = m_w.undo.BeginWorldStep())
        step->RecordDelete(UndoItemRef::ForItem(UndoItemRef::kMapObject, nearest, false));
    m_w.objects->GetList().Remove(nearest);
    delete nearest;
    m_w.undo.EndWorldStep();
    m_last = id;
}

// Fits the ground to the stretch under the pointer, bridges and carried track included. Track on a
// locked layer is refused here, although it is the ground that changes. The edit belongs to the
// ground history, so no world step is opened.
void TrackFlattenTool::Press()
{
    m_samples = 0;
    WorldCoordinate at;
    if (!m_cel || !m_w.ground || !m_w.editor.GetPointerTarget(at) || m_w.editor.IsLocked(true))
        return;
    Trackpos picked;
    TrackStretch* stretch = editortools::PickTrackUnderPointer(*m_cel, m_w.editor.GetLayerTable(), at, true, true,
                                                               true, picked)
                                ? picked.GetStretch()
                                : nullptr;
    if (!stretch)
        return;
    GroundUndoHistory* undo = m_w.undo.GetGroundHistory();
    if (undo)
        undo->BeginStep();
    m_samples = stretch->FlattenGround(undo);
    if (undo)
        undo->EndStep();
}

// Keeps a single world origin marker: if the world already has one it is moved to the pointer,
// with its old place recorded, and only otherwise is a new one created. A negative id means there
// is none so far.
void WorldOriginAddTool::Press()
{
    WorldCoordinate at;
    if (!m_w.objects || !m_w.editor.GetPointerTarget(at) || m_w.editor.IsLocked(true))
        return;
    at.NormaliseIfNeeded();
    const int32_t id = m_w.objects->GetWorldOriginId();
    if (auto* marker = id >= 0 ? dynamic_cast<MapKindBase*>(m_w.objects->GetList().GetItem(uint32_t(id))) : nullptr) {
        UndoStateBuffer* step = m_w.undo.BeginWorldStep();
        if (step)
            step->RecordModify(UndoItemRef::ForItem(UndoItemRef::kMapObject, marker, false));
        marker->StorePosition(at);
        marker->PlaceFromOwnPosition();
        m_w.undo.EndWorldStep();
        return;
    }
    SpecReference spec;
    KUID kuid = kMarker;
    KOBGetSpecFromAsset(spec, nullptr, kuid, nullptr, false, false);
    if (!MapKindSpec::Of(spec)) {
        Zel::LogWarning("WorldOriginAddTool::Press> the world origin marker %s is not installed",
                        kuid.ToString().TextOrEmpty());
        return;
    }
    UndoStateBuffer* step = m_w.undo.BeginWorldStep();
    MapKindBase* made = m_w.objects->CreateObject(spec, at, 0.0f, 0.0f, m_w.editor.GetActiveLayer());
    if (made && step)
        step->RecordCreate(UndoItemRef::ForItem(UndoItemRef::kMapObject, made, false));
    m_w.undo.EndWorldStep();
}

// Grabs a vertex that has at least one link. The step is opened and filled here, before the first
// drag, so it holds the state from before the move, and the pointer to it is kept for a join on
// release.
void TrackVertexMoveTool::Press()
{
    m_moving = -1;
    WorldCoordinate at;
    int32_t id = -1;
    std::vector<TrackStretch*> stretches;
    TrackVertex* vertex = editortools::PressedVertex(m_w, m_cel, false, at, id, stretches);
    if (!vertex || vertex->CountLinks() == 0)
        return;
    std::vector<TrackBridge*> bridges;
    for (TrackStretch* stretch : stretches)
        if (auto* bridge = dynamic_cast<TrackBridge*>(stretch))
            bridges.push_back(bridge);
    UndoStateBuffer* step = m_w.undo.BeginWorldStep();
    m_stepOpen = true;
    m_step = step;
    if (step) {
        step->RecordModify(TrackUndoItems::FromVertex(vertex, false));
        // The carried tracks' vertices a bridge here moves along with it.
        for (TrackBridge* bridge : bridges)
            for (const TrackBridge::TrackEntry& entry : bridge->GetTrackEntries())
                for (const int32_t carried : {entry.startVertex, entry.endVertex})
                    if (TrackVertex* v = carried >= 0 ? m_cel->GetTrackVertex(uint32_t(carried)) : nullptr)
                        step->RecordModify(TrackUndoItems::FromVertex(v, false));
    }
    m_moving = id;
    m_grab = at;
    m_from = vertex->GetPosition();
}

namespace {

// A dragged vertex goes as far as the pointer has moved since the press,
// keeping the ground's height under it where it follows the ground.
void DragVertex(EditorToolWorld& w, WorldCel* cel, int32_t id, const WorldCoordinate& grab, const WorldCoordinate& from)
{
    WorldCoordinate at;
    TrackVertex* vertex = id >= 0 && cel ? cel->GetTrackVertex(uint32_t(id)) : nullptr;
    if (!vertex || !w.editor.GetPointerTarget(at))
        return;
    // Only the horizontal part of the movement is used. The height stays that of the start unless
    // FollowGround sets it, so dragging across a hill does not add the pointer's rise.
    const WorldCoordinate::Vector moved = at.Difference(grab);
    WorldCoordinate to = from;
    to.x += moved.x;
    to.y += moved.y;
    to.NormaliseIfNeeded();
    vertex->SetPosition(to);
    vertex->FollowGround();
}

// After a moved vertex is let go, the track over the ground it crossed,
// from where it was to where it is, is measured and stood on the ground
// again: stretches that merely pass there are rebuilt as well.
void InvalidateMovedArea(WorldCel* cel, int32_t id, const WorldCoordinate& from)
{
    TrackVertex* vertex = id >= 0 && cel ? cel->GetTrackVertex(uint32_t(id)) : nullptr;
    if (!vertex)
        return;
    // The rectangle spans the old and the new place: from (10, 10) to (30, 5) it covers x 10 to 30
    // and y 5 to 10. It needs the final position, so it is called after the last move or join.
    GroundVertexRect rect;
    rect.Add(from);
    rect.Add(vertex->GetPosition());
    cel->InvalidateGridRect(rect);
}

} // namespace

void TrackVertexMoveTool::Drag()
{
    DragVertex(m_w, m_cel, m_moving, m_grab, m_from);
}

// Tries to join the dropped vertex to a loose end nearby and returns its id, or -1 when no join
// was made. The caller must have checked m_cel. On success the dragged id stays valid and the
// other vertex is gone.
int32_t TrackVertexMoveTool::JoinDroppedEnd(uint32_t end, UndoStateBuffer* step)
{
    const int32_t target = editortools::EndToJoin(*m_cel, m_w.editor.GetLayerTable(), end);
    TrackVertex* other = target >= 0 ? m_cel->GetTrackVertex(uint32_t(target)) : nullptr;
    TrackVertex* moving = m_cel->GetTrackVertex(end);
    if (!other || !moving)
        return -1;
    // The dragged end must be the point kept (its state at the press is in
    // the step): not where the other is raised or scenery track and it is not.
    const bool otherKept =
        ((other->GetFlags() & TrackVertex::kFlagRaised) && !(moving->GetFlags() & TrackVertex::kFlagRaised)) ||
        (!other->IsFreeOfSceneryTrack() && moving->IsFreeOfSceneryTrack());
    if (otherKept)
        return -1;
    // Link 0 is the right one on both sides, since EndToJoin accepts only vertices with exactly
    // one link.
    TrackStretch* own = m_cel->GetTrackStretch(uint32_t(moving->GetLink(0)));
    TrackStretch* theirs = m_cel->GetTrackStretch(uint32_t(other->GetLink(0)));
    // The dragged end (recorded as it was at the press) takes the other's
    // place and stretch; the other goes.
    if (step) {
        step->RecordModify(TrackUndoItems::FromStretch(own, false));
        step->RecordModify(TrackUndoItems::FromStretch(theirs, false));
        step->RecordDelete(TrackUndoItems::FromVertex(other, false));
    }
    const WorldCoordinate place = other->GetPosition();
    moving->SetPosition(place);
    // The merge returns the id it kept, and the step was written for the dragged vertex staying,
    // so a different result does not count as a join.
    if (moving->MergeWith(other, true) != int32_t(end))
        return -1;
    // The tracks on a bridge can be connected only now that the bridges themselves share a vertex.
    for (TrackStretch* stretch : {own, theirs})
        if (auto* bridge = dynamic_cast<TrackBridge*>(stretch))
            TrackBridgeEdits::JoinTrackEntries(*bridge, step);
    return int32_t(end);
}

// Closes the move in a fixed order: the join first, as it can shift the vertex once more, then the
// rebuild of the crossed area from the final place, then the end of the step, which must still be
// open while the join records into it.
void TrackVertexMoveTool::Release()
{
    m_joined = -1;
    if (m_stepOpen && m_moving >= 0 && m_cel)
        m_joined = JoinDroppedEnd(uint32_t(m_moving), m_step);
    if (m_stepOpen)
        InvalidateMovedArea(m_cel, m_moving, m_from);
    if (m_stepOpen)
        m_w.undo.EndWorldStep();
    m_stepOpen = false;
    m_step = nullptr;
    m_moving = -1;
}

// Pulls one stretch off a joint and gives it a vertex of its own, which the drags then move. At
// least two stretches must meet there. Joints with scenery track are handled by
// SeparateSceneryTrack, which opens and closes its own step.
void TrackVertexSeparateTool::Press()
{
    m_stretch = m_end = -1;
    WorldCoordinate at;
    int32_t id = -1;
    std::vector<TrackStretch*> stretches;
    TrackVertex* joint = editortools::PressedVertex(m_w, m_cel, false, at, id, stretches);
    if (!joint || stretches.size() < 2)
        return;
    if (joint->HasSceneryObjects()) {
        SeparateSceneryTrack(*joint);
        return;
    }
    // The stretch that runs nearest the pointer: its point a few metres from the joint.
    at.NormaliseIfNeeded();
    TrackStretch* pulled = nullptr;
    float best = std::numeric_limits<float>::max();
    for (TrackStretch* stretch : stretches) {
        const float length = stretch->GetLength();
        // The probe point lies 3 metres from the joint, or halfway on stretches shorter than 6,
        // since near the joint the stretches run too close together to tell apart. On a stretch of
        // 20 that ends at the joint, it is 17 from the start.
        const float along = std::min(length * 0.5f, 3.0f);
        const bool fromStart = stretch->GetStartVertexId() == id;
        WorldCoordinate p = stretch->PointAtDistanceFromStart(fromStart ? along : length - along);
        p.NormaliseIfNeeded();
        const float dx = p.x + CellDifferenceMetres(p.cellX, at.cellX) - at.x;
        const float dy = p.y + CellDifferenceMetres(p.cellY, at.cellY) - at.y;
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            pulled = stretch;
        }
    }
    // The new vertex is made before the step opens, so running out of ids leaves no step behind.
    const uint32_t made = m_cel->NewTrackVertex(joint->GetPosition());
    TrackVertex* fresh = made != kWorldNoId ? m_cel->GetTrackVertex(made) : nullptr;
    if (!pulled || !fresh) {
        if (fresh)
            m_cel->DeleteTrackVertex(made);
        return;
    }
    UndoStateBuffer* step = m_w.undo.BeginWorldStep();
    m_stepOpen = true;
    auto* bridge = dynamic_cast<TrackBridge*>(pulled);
    // The carried tracks come off while the bridge is still linked to the old joint, and are
    // attached again once it has its new vertex.
    if (bridge)
        TrackBridgeEdits::DetachTrackEntries(*bridge, id, step);
    if (step) {
        step->RecordModify(TrackUndoItems::FromVertex(joint, false));
        step->RecordModify(TrackUndoItems::FromStretch(pulled, false));
    }
    const int32_t stretchId = int32_t(pulled->GetId());
    joint->RemoveLink(stretchId);
    // Zero means the link was taken. On a refusal the stretch goes back to the joint and the fresh
    // vertex is deleted. m_end is still -1 then, so the drags move nothing, and Release closes the
    // open step.
    if (fresh->AddLink(stretchId) != 0) {
        joint->AddLink(stretchId);
        m_cel->DeleteTrackVertex(made);
        Zel::LogWarning("TrackVertexSeparateTool::Press> stretch %d could not leave vertex %d", stretchId, id);
        return;
    }
    if (step)
        step->RecordCreate(TrackUndoItems::FromVertex(fresh, false));
    if (bridge)
        bridge->AttachTrackEntries();
    m_stretch = stretchId;
    m_end = int32_t(made);
    m_grab = at;
    m_from = fresh->GetPosition();
}

void TrackVertexSeparateTool::SeparateSceneryTrack(TrackVertex& joint)
{
    // The first scenery object whose track shares the joint with other track
    // takes a vertex of its own there; its end stays on its point.
    const LayerTable* layers = m_w.editor.GetLayerTable();
    // Handles at most one object per press. Objects on locked layers are passed over and the next
    // one at the joint is tried.
    for (int i = 0; TrackObject* held = joint.GetSceneryObject(i); ++i) {
        auto* object = dynamic_cast<MOSceneryWithTrack*>(held);
        if (!object || (layers && layers->IsLocked(object->GetLayer())))
            continue;
        const std::vector<MOSceneryWithTrack::VertexEntry>& entries = object->GetVertexList();
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const MOSceneryWithTrack::VertexEntry& e) {
            return e.id == int32_t(joint.GetId());
        });
        // If the object accounts for all links at the joint there is nothing to part it from: with
        // 1 use of 2 links it can be separated, with 2 of 2 it cannot.
        if (entry == entries.end() || entry->uses >= joint.CountLinks())
            continue;
        // The position in the list is kept, not the entry, because the detaching gives that entry
        // a new vertex id, which is read afterwards.
        const size_t index = size_t(entry - entries.begin());
        // The object's own stretch at the joint, which goes with it.
        int32_t own = -1;
        // The object's stretch is found while the joint still has the link to it; after the
        // detaching this test would fail.
        for (size_t n = 0; n < object->CountStretches() && own < 0; ++n)
            if (joint.HasLink(object->GetStretchId(n)))
                own = object->GetStretchId(n);
        // m_stepOpen is left false on purpose of the drag test below: this step begins and ends
        // within the press, so neither Drag nor Release touches it.
        UndoStateBuffer* step = m_w.undo.BeginWorldStep();
        if (step) {
            step->RecordModify(UndoItemRef::ForItem(UndoItemRef::kMapObject, object, false));
            for (int n = 0; n < joint.CountLinks(); ++n)
                if (const TrackStretch* s = m_cel->GetTrackStretch(uint32_t(joint.GetLink(n))))
                    step->RecordModify(TrackUndoItems::FromStretch(s, false));
        }
        if (object->DetachFromVertex(joint, step)) {
            m_stretch = own;
            m_end = object->GetVertexList()[index].id;
        }
        m_w.undo.EndWorldStep();
        return;
    }
}

void TrackVertexSeparateTool::Drag()
{
    // A scenery object's end separated by the press stays on its point.
    if (m_stepOpen)
        DragVertex(m_w, m_cel, m_end, m_grab, m_from);
}

void TrackVertexSeparateTool::Release()
{
    // The crossed area is rebuilt before the step closes. After a failed separation m_end is -1
    // and the rebuild returns at once, but the step still has to be closed.
    if (m_stepOpen) {
        InvalidateMovedArea(m_cel, m_end, m_from);
        m_w.undo.EndWorldStep();
    }
    m_stepOpen = false;
}

// Removes a vertex. Where exactly two stretches meet they are first tried as one joined stretch,
// which keeps the line whole. With another number, or when the join is refused, the vertex goes
// with its stretches. Scenery track is refused both by the pick and by the test for scenery
// objects.
void TrackVertexDeleteTool::Press()
{
    m_last = -1;
    m_joined = false;
    WorldCoordinate at;
    int32_t id = -1;
    std::vector<TrackStretch*> stretches;
    TrackVertex* vertex = editortools::PressedVertex(m_w, m_cel, true, at, id, stretches);
    if (!vertex || vertex->HasSceneryObjects())
        return;
    UndoStateBuffer* step = m_w.undo.BeginWorldStep();
    m_joined = stretches.size() == 2 && stretches[0]->JoinAt(uint32_t(id), step);
    if (!m_joined) {
        // The records are made before the deletion, which leaves nothing to describe. The vertex
        // is listed itself only when no stretch is linked to it.
        if (step) {
            for (TrackStretch* stretch : stretches)
                step->RecordDelete(TrackUndoItems::FromStretch(stretch, false));
            if (stretches.empty())
                step->RecordDelete(TrackUndoItems::FromVertex(vertex, false));
        }
        vertex->DeleteWithStretches();
    }
    m_w.undo.EndWorldStep();
    m_last = id;
}

// Cuts the stretch under the pointer in two. Bridges can be split, but track carried by one is not
// picked, and neither is track on a locked layer. m_vertex holds the new vertex, or kWorldNoId
// when nothing was split.
void TrackSplitTool::Press()
{
    m_vertex = kWorldNoId;
    WorldCoordinate at;
    if (!m_cel || !m_w.editor.GetPointerTarget(at) || m_w.editor.IsLocked(true))
        return;
    at.NormaliseIfNeeded();
    Trackpos picked;
    if (!editortools::PickTrackUnderPointer(*m_cel, m_w.editor.GetLayerTable(), at, true, false, true, picked))
        return;
    TrackStretch* nearest = picked.GetStretch();
    // Away from the ends: a split there would leave a stretch of no length.
    const float length = nearest ? nearest->GetLength() : 0.0f;
    // Half a metre is kept at each end, so a stretch needs at least 1 metre. This also keeps the
    // limits of std::clamp in order, as it requires: at length 1 both are 0.5. A pick at 9.9 on a
    // stretch of 10 is moved to 9.5.
    if (length < 1.0f)
        return;
    const float along = std::clamp(picked.distance, 0.5f, length - 0.5f);
    if (!nearest)
        return;
    UndoStateBuffer* step = m_w.undo.BeginWorldStep();
    m_vertex = nearest->SplitAt(along, step);
    m_w.undo.EndWorldStep();
    if (m_vertex == kWorldNoId)
        Zel::LogWarning("TrackSplitTool::Press> stretch %u could not be split", nearest->GetId());
}

namespace {

// The horizontal distance between two points, metres.
float GroundDistance(WorldCoordinate a, WorldCoordinate b)
{
    // Both points are copies, so they can be normalised here without changing the caller's
    // coordinates.
    a.NormaliseIfNeeded();
    b.NormaliseIfNeeded();
    const float dx = a.x + CellDifferenceMetres(a.cellX, b.cellX) - b.x;
    const float dy = a.y + CellDifferenceMetres(a.cellY, b.cellY) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A vertex holds at most four links.
constexpr int kVertexLinks = 4;

} // namespace

void SplineAddTool::EndChain()
{
    // m_started tells whether a chain is open, and m_fromVertex where it goes on. Started with -1
    // means the chain began on free ground and its first vertex does not exist yet.
    m_started = false;
    m_fromVertex = -1;
}

// Tells whether this tool may lay the asset. The spline and track tabs share the class, and
// m_track says which of the two this instance serves. Assets unknown to the lookup or belonging to
// the other tab are refused with a log line.
bool SplineAddTool::Lays(const KUID& kuid) const
{
    const TrackSpecLookup* specs = m_cel->GetTrackSpecLookup();
    TrackSpecMarks marks;
    if (!specs || !specs->FindTrackSpec(kuid, marks)) {
        Zel::LogWarning("SplineAddTool::Lays> %s is no track or spline asset", kuid.ToString().TextOrEmpty());
        return false;
    }
    // A bridge is the track tab's when it is track or carries track.
    bool isTrack = marks.isTrack;
    // One carried part that is track makes the whole bridge track, so a bridge whose own mark is
    // not set but which carries rails is laid from the track tab.
    if (marks.bridge)
        for (const TrackSpecPart& carried : marks.bridgeTracks) {
            TrackSpecMarks part;
            isTrack = isTrack || (specs->FindTrackSpec(carried.kuid, part) && part.isTrack);
        }
    if (isTrack != m_track) {
        Zel::LogWarning("SplineAddTool::Lays> %s is %s", kuid.ToString().TextOrEmpty(),
                        isTrack ? "track, laid from the track tab" : "no track, laid from the spline tab");
        return false;
    }
    return true;
}

// Returns the vertex at the pointer that a new stretch may link to, or -1, in which case Press
// uses a free point. The vertex needs a spare link, and all stretches already there must be
// unlocked and compatible with the new asset.
int32_t SplineAddTool::JoinableVertex(const WorldCoordinate& at, const KUID& kuid) const
{
    const int32_t id = TrackPicking::PickVertex(*m_cel, at, &kuid, -1, false, nullptr);
    TrackVertex* vertex = id >= 0 ? m_cel->GetTrackVertex(uint32_t(id)) : nullptr;
    if (!vertex || vertex->CountLinks() >= kVertexLinks)
        return -1;
    const LayerTable* layers = m_w.editor.GetLayerTable();
    for (int n = 0; n < vertex->CountLinks(); ++n) {
        const int32_t link = vertex->GetLink(n);
        const TrackStretch* stretch = link >= 0 ? m_cel->GetTrackStretch(uint32_t(link)) : nullptr;
        if (!stretch)
            continue;
        // Track on a locked layer is not joined: the join would change it.
        if (layers && layers->IsLocked(stretch->GetLayer()))
            return -1;
        if (!TrackKUIDsCompatible(m_cel->GetTrackSpecLookup(), kuid, stretch->GetTrackKUID()))
            return -1;
    }
    return id;
}

// Makes a bridge between two different existing vertices and returns its id, or kWorldNoId. If one
// of the links is refused the bridge is deleted again, so none is left with a single end.
uint32_t SplineAddTool::ConnectBridge(uint32_t from, uint32_t to, uint8_t layer)
{
    TrackVertex* a = m_cel->GetTrackVertex(from);
    TrackVertex* b = m_cel->GetTrackVertex(to);
    const uint32_t id = a && b && a != b ? m_cel->NewTrackBridge(layer) : kWorldNoId;
    if (id == kWorldNoId)
        return id;
    // The first vertex linked is the bridge's start.
    if (a->AddLink(int32_t(id)) != 0 || b->AddLink(int32_t(id)) != 0) {
        m_cel->DeleteTrackStretch(id);
        return kWorldNoId;
    }
    return id;
}

// Lays a chain of stretches, one press at a time. The first press only remembers a start; the
// second lays a stretch from there and its end becomes the next start. Presses at A, B and C
// therefore give the stretches A to B and B to C. Pressing the last point again ends the chain.
void SplineAddTool::Press()
{
    m_lastStretch = kWorldNoId;
    WorldCoordinate at;
    const KUID kuid = m_w.editor.GetTabAsset(Tab());
    if (!m_cel || kuid.IsNull() || !m_w.editor.GetPointerTarget(at) || !Lays(kuid))
        return;
    const uint8_t layer = m_w.editor.GetActiveLayer();
    const LayerTable* layers = m_w.editor.GetLayerTable();
    if (layers && layers->HasLayer(layer) && layers->IsLocked(layer)) {
        m_w.editor.IsLocked(true);
        return;
    }
    if (layers && layers->HasLayer(layer) && !layers->IsVisible(layer))
        return;
    // A chain whose last vertex went (an undo) starts again here.
    if (m_started && m_fromVertex >= 0 && !m_cel->GetTrackVertex(uint32_t(m_fromVertex)))
        EndChain();
    const int32_t join = JoinableVertex(at, kuid);
    TrackVertex* joined = join >= 0 ? m_cel->GetTrackVertex(uint32_t(join)) : nullptr;
    // A joinable vertex attracts the point: the chain continues from the vertex's own position,
    // not from where the pointer was.
    const WorldCoordinate point = joined ? joined->GetPosition() : at;
    // No vertex is created for a start on free ground, so a chain given up after one press leaves
    // nothing in the world.
    if (!m_started) {
        m_started = true;
        m_fromVertex = join;
        m_from = point;
        return;
    }
    // Pressing the start vertex again, or closer to it than kShortest, ends the chain and also
    // prevents stretches of almost no length.
    if ((m_fromVertex >= 0 && join == m_fromVertex) || GroundDistance(point, m_from) < kShortest) {
        EndChain();
        return;
    }
    // A second stretch between the same two vertices is refused, but the chain stays open, so the
    // next press can go elsewhere.
    if (m_fromVertex >= 0 && join >= 0 && m_cel->HasStretchBetween(uint32_t(m_fromVertex), uint32_t(join))) {
        Zel::LogWarning("SplineAddTool::Press> vertices %d and %d are joined already", m_fromVertex, join);
        return;
    }
    if (m_fromVertex >= 0 && m_cel->GetTrackVertex(uint32_t(m_fromVertex))->CountLinks() >= kVertexLinks) {
        Zel::LogWarning("SplineAddTool::Press> vertex %d takes no more links", m_fromVertex);
        EndChain();
        return;
    }

    UndoStateBuffer* step = m_w.undo.BeginWorldStep();
    // The joined vertices' links change: their states before go into the step.
    for (const int32_t id : {m_fromVertex, join})
        if (id >= 0 && step)
            step->RecordModify(TrackUndoItems::FromVertex(m_cel->GetTrackVertex(uint32_t(id)), false));
    // Holds just the vertices created by this press, so the cleanup after a failure cannot remove
    // one that was joined.
    std::vector<uint32_t> made;
    const auto vertexAt = [&](int32_t id, const WorldCoordinate& where) -> uint32_t {
        if (id >= 0)
            return uint32_t(id);
        const uint32_t fresh = m_cel->NewTrackVertex(where);
        if (fresh != kWorldNoId)
            made.push_back(fresh);
        return fresh;
    };
    const uint32_t a = vertexAt(m_fromVertex, m_from);
    // The second vertex is not made once the first has failed, and b then carries the failure on
    // to the test below.
    const uint32_t b = a == kWorldNoId ? kWorldNoId : vertexAt(join, point);
    TrackSpecMarks marks;
    const bool bridge = m_cel->GetTrackSpecLookup()->FindTrackSpec(kuid, marks) && marks.bridge;
    uint32_t stretchId = kWorldNoId;
    if (b != kWorldNoId)
        stretchId = bridge ? ConnectBridge(a, b, layer) : m_cel->Connect(a, b, layer);
    TrackStretch* stretch = stretchId != kWorldNoId ? m_cel->GetTrackStretch(stretchId) : nullptr;
    if (!stretch) {
        Zel::LogWarning("SplineAddTool::Press> no stretch could be laid on layer %d", int32_t(layer));
        // Only ids ran out: the step keeps the joined vertices as they are.
        for (const uint32_t id : made)
            m_cel->DeleteTrackVertex(id);
        m_w.undo.EndWorldStep();
        EndChain();
        return;
    }
    // The asset is set before the creation is recorded and before a bridge's carried tracks are
    // laid.
    stretch->SetTrackAsset(kuid);
    for (const uint32_t id : made) {
        TrackVertex* vertex = m_cel->GetTrackVertex(id);
        vertex->FollowGround();
        if (step)
            step->RecordCreate(TrackUndoItems::FromVertex(vertex, false));
    }
    if (step)
        step->RecordCreate(TrackUndoItems::FromStretch(stretch, false));
    // A bridge is laid with the tracks it carries, in the same step.
    auto* laid = dynamic_cast<TrackBridge*>(stretch);
    // When the carried tracks fail the bridge itself stays, and the press still counts as laid.
    if (laid && !TrackBridgeEdits::CreateTrackEntries(*laid, layer, step))
        Zel::LogWarning("SplineAddTool::Press> the tracks of bridge %u could not be laid", stretchId);
    m_w.undo.EndWorldStep();
    m_lastStretch = stretchId;
    // The end just laid is the next start. It is now a real vertex even if the press was on free
    // ground, so the next stretch links to it rather than making another at the same place.
    m_fromVertex = int32_t(b);
    m_from = m_cel->GetTrackVertex(b)->GetPosition();
}
