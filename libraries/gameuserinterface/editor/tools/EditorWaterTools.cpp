#include "tools/EditorWaterTools.h"

#include "Objects.h"
#include "ground/Ground.h"
#include "groundedit/EditorGroundEffectors.h"
#include "module/EditorUndo.h"

#include <cmath>

void SetHeightTool::Press()
{
    WorldCoordinate at;
    if (sampleAtPress && m_w.ground && m_w.editor.GetPointerTarget(at)) {
        const float h = m_w.ground->GetHeightAt(at);
        if (std::isfinite(h))
            height = h;
    }
    GroundBrushTool::Press();
}

int32_t SetHeightTool::Dab(const WorldCoordinate& at)
{
    // With a brush image each vertex moves by its grey's share of the way
    // (all of it at white, or the strength's share when one is set).
    if (BrushImage() != nullptr)
        return StampBrushImage(at, Ground::kDisplaceLevel, (strength > 0.0f ? strength : 1.0f) * 100.0f, height);
    GESetHeight effector;
    effector.Init(*m_w.ground, m_w.undo.GetGroundHistory());
    effector.strength = strength;
    effector.targetHeight = height;
    effector.reference = at;
    const int32_t changed = GroundEffector::ApplyBrush(effector, at, radius);
    // The objects and track on the levelled ground stand on it again.
    if (changed > 0)
        GroundChangedAround(at, radius);
    return changed;
}

void WaterBrushTool::Press()
{
    WorldCoordinate at;
    if (!m_clear && levelFromGround && m_w.ground && m_w.editor.GetPointerTarget(at)) {
        const float h = m_w.ground->GetHeightAt(at);
        if (std::isfinite(h))
            level = h + depth;
    }
    GroundBrushTool::Press();
}

int32_t WaterBrushTool::Dab(const WorldCoordinate& at)
{
    GEWaterBrush brush;
    brush.Init(*m_w.ground, m_w.undo.GetGroundHistory());
    const int32_t changed = m_clear ? brush.Clear(at, radius) : brush.Paint(at, radius, level);
    // Floating objects ride the new water.
    if (changed > 0 && m_w.objects)
        m_w.objects->RefreshFloating();
    return changed;
}

void FloodWaterTool::Press()
{
    m_flooded = 0;
    WorldCoordinate at;
    if (!m_w.ground || !m_w.editor.GetPointerTarget(at) || m_w.editor.IsLocked(true))
        return;
    float current = 0.0f;
    if (!m_w.ground->GetWaterHeightAt(at, current))
        return;
    GroundUndoHistory* undo = m_w.undo.GetGroundHistory();
    if (undo)
        undo->BeginStep();
    GEWaterBrush brush;
    brush.Init(*m_w.ground, undo);
    if (brush.FloodFill(at, current + step))
        m_flooded = brush.GetFloodedSections();
    if (m_flooded > 0 && m_w.objects)
        m_w.objects->RefreshFloating();
    if (undo)
        undo->EndStep();
}
