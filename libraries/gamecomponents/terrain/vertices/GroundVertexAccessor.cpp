/*
 * Reads and edits one terrain vertex together with its ring. Each method that touches vertex data
 * takes the ground's vertex-ring lock itself, shared to read and exclusive to change; that lock is
 * not recursive, so a caller must not hold it when calling in. Setters write to the vertex at once
 * but only collect flags for the sections. The destructor then sorts and normalises the weights if
 * they changed and tells the sections of the ring, so several edits through one handle cost one
 * round of notices.
 */
#include "vertices/GroundVertexAccessor.h"

#include "ground/Ground.h"
#include "sections/GSECTION.h"
#include "vertices/GVERTEX.h"

#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <vector>

GroundVertexAccessor::GroundVertexAccessor(GSECTION& section, GVERTEX& vertex) : m_section(section), m_vertex(vertex) {}

// The section and the vertex are held by reference and used here for the last time, so both must
// outlive the handle.
GroundVertexAccessor::~GroundVertexAccessor()
{
    // Filled under the lock but walked after it is released, so MarkModified and InvalidateAt run
    // without the ring lock held.
    std::vector<GSECTION*> touched;
    WorldCoordinate position;
    {
        std::unique_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
        // Between a setter and this point the ring's weights need not be normalised, for example
        // after RemoveLayer alone.
        if (m_weightsChanged) {
            m_vertex.SortLayers(true);
            m_vertex.NormaliseWeights(true);
        }
        if (m_changeFlags != 0) {
            position = WorldCoordinate(m_section.CellX(), m_section.CellY(), m_vertex.x, m_vertex.y, m_vertex.height);
            GVERTEX* v = &m_vertex;
            // The ring is closed: a lone vertex has itself as next and is visited once.
            do {
                if (v->section != nullptr)
                    touched.push_back(v->section);
                v = v->next;
            } while (v != &m_vertex);
        }
    }
    for (GSECTION* s : touched) {
        s->MarkModified();
        s->InvalidateAt(position, uint32_t(m_changeFlags));
    }
}

WorldCoordinate GroundVertexAccessor::GetPosition() const
{
    std::shared_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    return WorldCoordinate(m_section.CellX(), m_section.CellY(), m_vertex.x, m_vertex.y, m_vertex.height, false);
}

void GroundVertexAccessor::Save(CXStream& stream) const
{
    std::shared_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    m_vertex.WriteRecord(stream);
}

void GroundVertexAccessor::Load(CXStream& stream, bool force)
{
    std::unique_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    // WriteRecord writes the current form, so a record made by Save has to be read back with the
    // current version.
    m_vertex.ReadRecord(stream, Ground::kCurrentVersion, force);
    m_changeFlags |= 7;
}

float GroundVertexAccessor::GetHeight() const
{
    std::shared_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    return m_vertex.height;
}

void GroundVertexAccessor::SetHeight(float height)
{
    std::unique_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    // An equal height sets no flag, so a handle with no other change notifies no section. Since
    // 0.0 equals -0.0, writing one over the other counts as no change.
    if (m_vertex.height != height || std::isnan(height) || std::isnan(m_vertex.height)) {
        m_vertex.SetHeight(height);
        m_changeFlags |= 7;
    }
}

void GroundVertexAccessor::GetNormal(float out[3]) const
{
    std::shared_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    // Maps the signed byte to a component: 127 gives 1.0 and -127 gives -1.0.
    for (int i = 0; i < 3; ++i)
        out[i] = float(m_vertex.normal[i]) * (1.0f / 127.0f);
}

int GroundVertexAccessor::GetLayerCount() const
{
    std::shared_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    return m_vertex.LayerCount();
}

KUID GroundVertexAccessor::GetLayerTexture(int layer) const
{
    if (!ValidLayer(layer))
        return KUID::Null();
    // The slot is copied out under the lock and resolved to a KUID after it is released.
    uint8_t slot = 255;
    {
        std::shared_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
        slot = m_vertex.slot[layer];
    }
    KUID kuid;
    if (slot >= GSECTION::kSlotCount || !m_section.GetSlotKUID(slot, kuid))
        return KUID::Null();
    return kuid;
}

float GroundVertexAccessor::GetLayerScale(int layer) const
{
    if (!ValidLayer(layer))
        return 0.0f;
    std::shared_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    // Placement packs two values: scale in the high four bits, rotation in the low four. 0x24
    // reads as scale 2 and rotation 4/16 = 0.25.
    return float(m_vertex.placement[layer] >> 4);
}

float GroundVertexAccessor::GetLayerRotation(int layer) const
{
    if (!ValidLayer(layer))
        return 0.0f;
    std::shared_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    return float(m_vertex.placement[layer] & 15) * 0.0625f;
}

float GroundVertexAccessor::GetLayerWeight(int layer) const
{
    if (!ValidLayer(layer))
        return 0.0f;
    std::shared_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    return float(m_vertex.weight[layer]) / 255.0f;
}

float GroundVertexAccessor::GetSpacing() const
{
    return m_section.GetVertexSpacing();
}

bool GroundVertexAccessor::HasLayerScale(int layer, float scale) const
{
    if (!ValidLayer(layer))
        return false;
    std::shared_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    // Compares after the same truncation and wrap to 0..15 that SetLayerScale applies, so a value
    // just set is found again: 18.7 becomes 18, then 2.
    return (m_vertex.placement[layer] >> 4) == (int(std::trunc(scale)) & 15);
}

bool GroundVertexAccessor::HasLayerRotation(int layer, float rotation) const
{
    if (!ValidLayer(layer))
        return false;
    std::shared_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    // Wraps as SetLayerRotation does: 1.25 becomes 20, then 4, and so matches a stored 0.25.
    return (m_vertex.placement[layer] & 15) == (int(std::trunc(rotation * 16.0f)) & 15);
}

int GroundVertexAccessor::FindFreeLayer() const
{
    std::shared_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    for (int i = 0; i < 3; ++i) {
        if (m_vertex.slot[i] == GVERTEX::kNoSlot)
            return i;
    }
    return -1;
}

void GroundVertexAccessor::RemoveLayer(int layer)
{
    if (!ValidLayer(layer))
        return;
    std::unique_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    // An empty slot also takes weight 0; the weights of the remaining layers are evened out only
    // when the handle goes.
    m_vertex.SetLayerSlot(layer, GVERTEX::kNoSlot);
    m_changeFlags |= 1;
    m_weightsChanged = true;
}

void GroundVertexAccessor::SetLayerTexture(int layer, const KUID& kuid)
{
    if (!ValidLayer(layer))
        return;
    // The slot is looked up before the ring lock is taken. If 255 comes back, the layer ends up
    // empty.
    const uint8_t slot = m_section.FindOrAddTextureSlot(kuid, GVERTEX::kNoSlot);
    std::unique_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    m_vertex.SetLayerSlot(layer, slot);
    m_changeFlags |= 1;
    m_weightsChanged = true;
}

void GroundVertexAccessor::SetLayerScale(int layer, float scale)
{
    if (!ValidLayer(layer))
        return;
    std::unique_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    // Keeps the rotation bits and replaces the scale bits; a scale outside 0..15 wraps rather than
    // clamps.
    const uint8_t p = uint8_t((m_vertex.placement[layer] & 15) | ((int(std::trunc(scale)) << 4) & 0xF0));
    m_vertex.SetLayer(layer, m_vertex.slot[layer], m_vertex.weight[layer], p);
    m_changeFlags |= 1;
}

void GroundVertexAccessor::SetLayerRotation(int layer, float rotation)
{
    if (!ValidLayer(layer))
        return;
    std::unique_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    const uint8_t p = uint8_t((m_vertex.placement[layer] & 0xF0) | (int(std::trunc(rotation * 16.0f)) & 15));
    m_vertex.SetLayer(layer, m_vertex.slot[layer], m_vertex.weight[layer], p);
    m_changeFlags |= 1;
}

void GroundVertexAccessor::SetLayerWeight(int layer, float weight)
{
    if (!ValidLayer(layer))
        return;
    // Truncates to a byte, so 0.5 gives 127. Zero, negative values and NaN (which fails both
    // comparisons) give 0, as does anything positive below 1/255, and weight 0 empties the layer's
    // slot.
    uint8_t w = 0;
    if (weight >= 1.0f)
        w = 255;
    else if (weight > 0.0f)
        w = uint8_t(int(std::trunc(weight * 255.0f)));
    std::unique_lock<std::shared_mutex> ring(m_section.GetGround().VertexRingLock());
    m_vertex.SetLayerWeight(layer, w);
    m_changeFlags |= 1;
    m_weightsChanged = true;
}
