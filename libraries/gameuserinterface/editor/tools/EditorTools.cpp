#include "tools/EditorTools.h"

#include "Objects.h"
#include "graph/LayerTable.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "ground/GroundEditing.h"
#include "manager/KOBSpecLookup.h"
#include "module/EditorUndo.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindSpec.h"
#include "undo/UndoItemRef.h"
#include "undo/UndoStateBuffer.h"

#include <cmath>
#include <limits>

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
    m_stroke = false;
    if (GroundUndoHistory* undo = m_w.undo.GetGroundHistory())
        undo->EndStep();
}

int32_t GroundHeightTool::Dab(const WorldCoordinate& at)
{
    GEAdjustHeight effector(m_amount);
    effector.Init(*m_w.ground, m_w.undo.GetGroundHistory());
    const int32_t changed = GroundEffector::ApplyBrush(effector, at, radius);
    // The objects on the raised or lowered ground stand on it again.
    if (changed > 0 && m_w.objects)
        m_w.objects->RefreshAround(at, radius);
    return changed;
}

int32_t PaintDrawTool::Dab(const WorldCoordinate& at)
{
    const KUID texture = m_w.editor.GetTabAsset(EditorToolIds::kPaintTab);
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
    GESetTexture effector;
    effector.Init(*m_w.ground, m_w.undo.GetGroundHistory());
    effector.texture = texture;
    effector.rotation = rotation;
    effector.scale = scale;
    return GroundEffector::ApplyBrush(effector, at, radius);
}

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
    if (made && step)
        step->RecordCreate(UndoItemRef::ForItem(UndoItemRef::kMapObject, made, false));
    m_w.undo.EndWorldStep();
    if (made)
        m_last = made->GetId();
}

namespace editortools {

// The object nearest the point within the radius, not on a locked layer.
bool IsOnHiddenLayer(const MapKindBase& object, const LayerTable* layers)
{
    if (!layers)
        return false;
    for (const uint8_t layer : {object.GetLayer(), object.GetSecondaryLayer()})
        if (layers->HasLayer(layer) && !layers->IsVisible(layer))
            return true;
    return false;
}

MapKindBase* NearestObject(Objects& objects, const LayerTable* layers, WorldCoordinate at, float radius)
{
    at.NormaliseIfNeeded();
    MapKindBase* nearest = nullptr;
    float best = radius * radius;
    objects.GetList().ForEach([&](WorldListItem* item) {
        auto* object = dynamic_cast<MapKindBase*>(item);
        if (!object || (layers && (layers->IsLocked(object->GetLayer()) || IsOnHiddenLayer(*object, layers))))
            return;
        WorldCoordinate p = object->GetPosition();
        p.NormaliseIfNeeded();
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

} // namespace editortools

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
    if (!m_recorded) {
        if (UndoStateBuffer* step = m_w.undo.BeginWorldStep())
            step->RecordModify(UndoItemRef::ForItem(UndoItemRef::kMapObject, object, false));
        m_recorded = true;
    }
    // Where it was, moved as far as the pointer has moved since the press.
    const WorldCoordinate::Vector moved = at.Difference(m_grab);
    WorldCoordinate to = m_from;
    to.x += moved.x;
    to.y += moved.y;
    to.z += moved.z;
    to.NormaliseIfNeeded();
    object->StorePosition(to);
    object->PlaceFromOwnPosition();
}

void ObjectMoveTool::Release()
{
    if (m_recorded)
        m_w.undo.EndWorldStep();
    m_recorded = false;
    m_moving = kWorldNoId;
}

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

TrackStretch* TrackFlattenTool::NearestStretch(const WorldCoordinate& target) const
{
    WorldCoordinate at = target;
    at.NormaliseIfNeeded();
    const LayerTable* layers = m_w.editor.GetLayerTable();
    TrackStretch* nearest = nullptr;
    float best = radius * radius;
    for (uint32_t id = 0; id < m_cel->GetTrackStretchIdLimit(); ++id) {
        TrackStretch* stretch = m_cel->GetTrackStretch(id);
        if (!stretch || (layers && (layers->IsLocked(stretch->GetLayer()) ||
                                    (layers->HasLayer(stretch->GetLayer()) && !layers->IsVisible(stretch->GetLayer())))))
            continue;
        // Sampled every metre, as the flatten itself samples it.
        const float length = stretch->GetLength();
        for (float d = 0.0f; d <= length; d += 1.0f) {
            WorldCoordinate p = stretch->PointAtDistanceFromStart(d);
            p.NormaliseIfNeeded();
            const float dx = p.x + CellDifferenceMetres(p.cellX, at.cellX) - at.x;
            const float dy = p.y + CellDifferenceMetres(p.cellY, at.cellY) - at.y;
            if (dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                nearest = stretch;
            }
        }
    }
    return nearest;
}

void TrackFlattenTool::Press()
{
    m_samples = 0;
    WorldCoordinate at;
    if (!m_cel || !m_w.ground || !m_w.editor.GetPointerTarget(at) || m_w.editor.IsLocked(true))
        return;
    TrackStretch* stretch = NearestStretch(at);
    if (!stretch)
        return;
    GroundUndoHistory* undo = m_w.undo.GetGroundHistory();
    if (undo)
        undo->BeginStep();
    m_samples = stretch->FlattenGround(undo);
    if (undo)
        undo->EndStep();
}
