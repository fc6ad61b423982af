/*
 * Changes ground heights and textures vertex by vertex, reads heights back into a grey image, and
 * keeps earlier states so that edits can be undone. The area edits share one path:
 * CollectEditPositions turns a box into distinct positions, GetVertexAccessorAt opens the vertex
 * at each, and an effector or a pixel lookup decides the new value. An undo record holds the state
 * at the moment it is taken, so the Record calls have to come before the change they cover.
 * Records gather in the open step and are played back newest first.
 */
#include "ground/GroundEditing.h"

#include "ground/Ground.h"
#include "log/ZelLogChannel.h"
#include "sections/GSECTION.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "vertices/GroundVertexAccessor.h"

#include <algorithm>
#include <cmath>

namespace {

// A position's identity once normalised, to a tenth of a millimetre.
std::tuple<int32_t, int32_t, int32_t, int32_t> PositionKey(WorldCoordinate p)
{
    // Normalising the by-value copy gives a point one key whichever cell it was expressed in, and
    // leaves the caller's coordinate alone. Rounding then absorbs float noise: x = 1.23456 becomes
    // 12346, and so does 1.23458.
    p.Normalise();
    return {p.cellX, p.cellY, int32_t(std::lround(double(p.x) * 10000.0)), int32_t(std::lround(double(p.y) * 10000.0))};
}

// The box with both corners snapped down to the 10 m grid, as the edits
// that snap take it.
WorldBox SnappedDown10(const WorldBox& box)
{
    WorldCoordinate lo = Ground::SnapDown10(box.MinCorner());
    WorldCoordinate hi = Ground::SnapDown10(box.MaxCorner());
    WorldBox snapped;
    snapped.InitSpanning(lo, hi);
    return snapped;
}

} // namespace

// A refused size leaves the bitmap empty at 0 x 0 and does not keep the old picture. Width times
// height therefore matches the pixel count after either result, which the height edits check
// before they read pixels.
bool GroundHeightBitmap::Resize(int32_t w, int32_t h)
{
    pixels.clear();
    width = 0;
    height = 0;
    if (w < 1 || h < 1 || w > 8192 || h > 8192)
        return false;
    // The three low bytes, which the height edits average into a grey level, start at zero, so a
    // new bitmap is black.
    pixels.assign(size_t(w) * size_t(h), 0xFF000000u);
    width = w;
    height = h;
    return true;
}

// ---- undo buffer ----

void GroundUndoBuffer::BeginStep()
{
    // Steps do not nest: beginning a second one closes the first, which stays on the list as its
    // own step if it holds records.
    if (m_open)
        EndStep();
    m_steps.emplace_back();
    m_seen.clear();
    m_open = true;
}

// A step that recorded nothing is dropped here, so an undo is not spent on an edit that changed
// nothing. Calling this with no open step does nothing.
void GroundUndoBuffer::EndStep()
{
    if (!m_open)
        return;
    m_open = false;
    m_seen.clear();
    if (!m_steps.empty() && m_steps.back().empty())
        m_steps.pop_back();
}

// Speaks of the open step only: with none open the answer is true, even when closed steps are
// waiting to be undone.
bool GroundUndoBuffer::StepIsEmpty() const
{
    return !m_open || m_steps.empty() || m_steps.back().empty();
}

size_t GroundUndoBuffer::RecordCount() const
{
    size_t n = 0;
    for (const auto& step : m_steps)
        n += step.size();
    return n;
}

// Asking also marks: the first call for a key returns false and remembers it, later calls in the
// same step return true. BeginStep and EndStep clear the set, so the next step records the same
// place afresh.
bool GroundUndoBuffer::Seen(const Key& key)
{
    return !m_seen.insert(key).second;
}

// Only the first call for a position in a step saves anything. Later strokes over the same vertex
// would otherwise add states from the middle of the edit. Without an open step the call is
// ignored.
void GroundUndoBuffer::RecordModifyVertex(const WorldCoordinate& position)
{
    if (!m_open)
        return;
    const auto [cx, cy, x, y] = PositionKey(position);
    // The leading number keeps the kinds of record apart: 0 for vertices, 1 for sections, 2 for
    // water, so a vertex and a section with otherwise equal numbers do not hide each other.
    if (Seen(Key{0, cx, cy, x, y}))
        return;
    GroundVertexAccessorRef v = m_ground.GetVertexAccessorAt(position);
    if (!v)
        return;
    CXStreamDynamicBuffer out;
    v->Save(out);
    Record r;
    r.kind = Kind::Vertex;
    r.position = position;
    r.bytes.assign(out.GetData(), out.GetData() + out.GetSize());
    m_steps.back().push_back(std::move(r));
}

void GroundUndoBuffer::RecordModifySection(GSECTION& section)
{
    if (!m_open || Seen(Key{1, int32_t(section.Cell()), 0, 0, 0}))
        return;
    // The section is brought in before it is saved, since the record has to hold its contents for
    // RestoreFromStream to bring back.
    section.LoadNow();
    CXStreamDynamicBuffer out;
    // Saving into memory must not move the section's record in the ground file.
    const int64_t offset = section.RecordOffset();
    const bool saved = section.SaveSection(out);
    // Put back before the result is looked at, so the offset is also restored when the save
    // failed.
    section.SetRecordOffset(offset);
    if (!saved) {
        Zel::LogWarning("GroundUndoBuffer::RecordModifySection> Cell (%d, %d) could not be recorded",
                        int(section.CellX()), int(section.CellY()));
        return;
    }
    Record r;
    r.kind = Kind::Section;
    r.cell = section.Cell();
    r.bytes.assign(out.GetData(), out.GetData() + out.GetSize());
    m_steps.back().push_back(std::move(r));
}

void GroundUndoBuffer::RecordWaterCell(GSECTION& section, int ix, int iy)
{
    if (!m_open || Seen(Key{2, int32_t(section.Cell()), ix, iy, 0}))
        return;
    Record r;
    r.kind = Kind::Water;
    r.cell = section.Cell();
    r.ix = ix;
    r.iy = iy;
    // The result is kept along with the height: on undo it decides between setting the old height
    // and clearing the water, so a cell that was dry becomes dry again.
    r.hadWater = section.GetWaterHeight(ix, iy, r.waterHeight);
    m_steps.back().push_back(std::move(r));
}

// Unpacks a cell number: the low 16 bits are the first cell index, the high 16 bits the second.
// The casts to int16_t bring back negative indexes, so 0xFFFF0002 gives 2 and -1.
GSECTION* GroundUndoBuffer::SectionOfCell(uint32_t cell)
{
    return m_ground.FindSection(WorldCoordinate(int16_t(cell & 0xFFFF), int16_t(cell >> 16), 0.0f, 0.0f, 0.0f, true),
                                true);
}

// Closes an open step first, so an edit still in progress can be undone too. True means that a
// step was taken off the list. Records whose vertex or section cannot be found are passed over,
// and the step is used up all the same.
bool GroundUndoBuffer::UndoLastStep()
{
    if (m_open)
        EndStep();
    if (m_steps.empty())
        return false;
    std::vector<Record> step = std::move(m_steps.back());
    m_steps.pop_back();
    // Newest first matters when records overlap. If a vertex was recorded, then changed, and then
    // its whole section was recorded, the section brings back the changed vertex and the older
    // vertex record then puts the original over it.
    for (auto it = step.rbegin(); it != step.rend(); ++it) {
        Record& r = *it;
        switch (r.kind) {
        case Kind::Vertex: {
            GroundVertexAccessorRef v = m_ground.GetVertexAccessorAt(r.position);
            if (!v)
                continue;
            CXStreamDynamicBuffer in;
            in.Write(r.bytes.data(), r.bytes.size());
            // Back to the start, so that the load reads the bytes just written.
            in.Seek(0, 0);
            v->Load(in, true);
            break;
        }
        case Kind::Section: {
            GSECTION* s = SectionOfCell(r.cell);
            if (s == nullptr)
                continue;
            CXStreamDynamicBuffer in;
            in.Write(r.bytes.data(), r.bytes.size());
            in.Seek(0, 0);
            if (!s->RestoreFromStream(in, Ground::kCurrentVersion))
                Zel::LogWarning("GroundUndoBuffer::UndoLastStep> Cell (%d, %d) could not be restored", int(s->CellX()),
                                int(s->CellY()));
            break;
        }
        case Kind::Water: {
            GSECTION* s = SectionOfCell(r.cell);
            if (s == nullptr)
                continue;
            if (r.hadWater)
                s->SetWaterHeight(r.ix, r.iy, r.waterHeight);
            else
                s->ClearWater(r.ix, r.iy);
            break;
        }
        }
    }
    return true;
}

namespace {

// The ground's own area painter: the layer that holds the texture (else a
// free layer, else the weakest) takes it at rotation index a (sixteenths of
// a turn) and scale index b with at least the brush weight; the weights are
// normalised when the vertex is let go, so repeated strokes blend. A section
// whose texture table is full keeps the vertex as it is.
class AreaTexturePaint : public GroundEffector
{
public:
    // Both indexes wrap into 0 to 15, so a rotation of 17 becomes 1 and -1 becomes 15.
    AreaTexturePaint(const KUID& kuid, int32_t a, int32_t b) : m_kuid(kuid), m_rotation(a & 15), m_scale(b & 15) {}
    void ApplyToVertex(GroundVertexAccessor& vertex, float weight) override;

private:
    KUID m_kuid;
    int32_t m_rotation;
    int32_t m_scale;
};

void AreaTexturePaint::ApplyToVertex(GroundVertexAccessor& vertex, float weight)
{
    if (m_kuid.IsNull())
        return;
    // A full texture table: the vertex keeps its layers.
    if (vertex.GetSection()->FindOrAddTextureSlot(m_kuid, 255) == 255)
        return;
    int layer = -1;
    float current = 0.0f;
    for (int k = 0; k < 3; ++k) {
        if (vertex.GetLayerWeight(k) > 0.0f && vertex.GetLayerTexture(k) == m_kuid) {
            layer = k;
            current = vertex.GetLayerWeight(k);
            break;
        }
    }
    if (layer < 0) {
        layer = vertex.FindFreeLayer();
        if (layer < 0)
            layer = 2; // layers are kept sorted: the last is the weakest
        vertex.SetLayerTexture(layer, m_kuid);
    }
    // The weight first: a layer without weight holds no texture to place.
    vertex.SetLayerWeight(layer, std::max(current, weight));
    vertex.SetLayerRotation(layer, float(m_rotation) / 16.0f);
    vertex.SetLayerScale(layer, float(m_scale));
}

} // namespace

// ---- effectors ----

int GroundEffector::ApplyBrush(GroundEffector& effector, WorldCoordinate position, float radius)
{
    // Written as a negated comparison so that a NaN radius is refused as well.
    if (effector.m_ground == nullptr || !(radius > 0.0f) || !std::isfinite(radius))
        return 0;
    position.Normalise();
    WorldBox box;
    box.InitAround(position, radius);
    std::vector<WorldCoordinate> positions;
    effector.m_ground->CollectEditPositions(box, positions);
    int changed = 0;
    for (const WorldCoordinate& p : positions) {
        const WorldCoordinate::Vector d = p.Difference(position);
        // Distance is measured in plan only; height differences do not shrink the brush. The box
        // merely preselects, and positions at or beyond the radius are dropped below.
        const float distance = std::sqrt(d.x * d.x + d.y * d.y);
        if (!(distance < radius))
            continue;
        GroundVertexAccessorRef v = effector.m_ground->GetVertexAccessorAt(p);
        if (!v)
            continue;
        effector.m_visited = p;
        // An effector that records its own changes is left out here, so a vertex it decides not to
        // touch need not enter the undo step.
        if (effector.m_undo != nullptr && !effector.RecordsOwnChanges())
            effector.m_undo->RecordModifyVertex(p);
        effector.ApplyToVertex(*v, 1.0f - distance / radius);
        ++changed;
    }
    return changed;
}

void GEAdjustHeight::ApplyToVertex(GroundVertexAccessor& vertex, float weight)
{
    vertex.SetHeight(Ground::ClampHeight(vertex.GetHeight() + m_amount * weight));
}

// Moves part of the vertex's weight to the chosen texture and shrinks the other layers to make
// room. The layer used is one that already matches, else a free one, else the lightest. The early
// returns come before the vertex is recorded, so an untouched vertex adds nothing to undo.
void GEAdjustTexture::ApplyToVertex(GroundVertexAccessor& vertex, float weight)
{
    if (texture.IsNull())
        return;
    const float amount = weight * 0.5f * strength;
    // Drawn once per vertex and held, because a random rotation differs at each call and the
    // comparison and the final write must use the same one.
    const float r = NextRotation();
    const float q = float(scale);
    const int count = vertex.GetLayerCount();
    int slot = -1;
    int lowest = -1;
    float lowestWeight = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float w = vertex.GetLayerWeight(i);
        // Texture, rotation and scale must all agree. The same texture at another rotation counts
        // as a different layer.
        if (vertex.GetLayerTexture(i) == texture && vertex.HasLayerRotation(i, r) && vertex.HasLayerScale(i, q)) {
            if (w >= 1.0f)
                return;
            slot = i;
            break;
        }
        // On equal weights the later layer is taken.
        if (lowest < 0 || w <= lowestWeight) {
            lowest = i;
            lowestWeight = w;
        }
    }
    if (slot < 0)
        slot = vertex.FindFreeLayer();
    if (slot < 0)
        slot = lowest;
    if (slot < 0)
        return;
    // A full texture table: the vertex keeps its layers.
    if (vertex.GetLayerTexture(slot) != texture && vertex.GetSection()->FindOrAddTextureSlot(texture, 255) == 255)
        return;
    RecordVisitedVertex();
    const float rest = 1.0f - vertex.GetLayerWeight(slot);
    // Factor by which the other layers shrink. With the slot at 0.4, one other layer at 0.6 and an
    // amount of 0.3, rest is 0.6 and f is 0.5: the other layer drops to about 0.298 and the slot
    // receives about 0.702. An amount that reaches rest gives 0, which also avoids dividing by
    // zero when the slot is already full.
    const float f = amount < rest ? (rest - amount) / rest : 0.0f;
    float total = 1.0f;
    for (int i = 0; i < count; ++i) {
        if (i == slot)
            continue;
        // The extra 1/255 taken off lets faint layers reach zero; scaling alone would only make
        // them ever smaller.
        const float w = std::max(0.0f, (vertex.GetLayerWeight(i) - 1.0f / 255.0f) * f);
        vertex.SetLayerWeight(i, w);
        total -= w;
    }
    vertex.SetLayerTexture(slot, texture);
    // The slot takes what the others left over, so the weights add up to 1.
    vertex.SetLayerWeight(slot, total);
    vertex.SetLayerRotation(slot, r);
    vertex.SetLayerScale(slot, q);
}

float GEAdjustTexture::NextRotation()
{
    // Both forms are fractions of a turn: a fixed rotation counts sixteenths, so 4 gives 0.25.
    return randomRotation ? std::uniform_real_distribution<float>(0.0f, 1.0f)(m_random) : float(rotation) * 0.0625f;
}

// Replaces the layers of the vertex with one full layer. The brush weight is ignored, so the edge
// of the brush is hard and not blended.
void GESetTexture::ApplyToVertex(GroundVertexAccessor& vertex, float)
{
    if (texture.IsNull())
        return;
    // A full texture table: clearing the layers would leave the vertex bare.
    if (vertex.GetSection()->FindOrAddTextureSlot(texture, 255) == 255)
        return;
    const float r = NextRotation();
    const float q = float(scale);
    const int count = vertex.GetLayerCount();
    // A vertex that already looks as wanted is left before it is recorded.
    if (count == 1 && vertex.GetLayerTexture(0) == texture && vertex.GetLayerWeight(0) >= 1.0f &&
        vertex.HasLayerRotation(0, r) && vertex.HasLayerScale(0, q))
        return;
    RecordVisitedVertex();
    // From the last layer down, so that removing one cannot renumber a layer still to be removed.
    for (int i = 2; i >= 0; --i)
        vertex.RemoveLayer(i);
    if (vertex.FindFreeLayer() != 0)
        return;
    // The weight before the placement: a layer without weight holds no texture.
    vertex.SetLayerTexture(0, texture);
    vertex.SetLayerWeight(0, 1.0f);
    vertex.SetLayerRotation(0, r);
    vertex.SetLayerScale(0, q);
}

// Strength comes in as a percentage: 50 is passed on as 0.5. True means the stamp was handed on,
// not that ground moved; the number of changed vertices is in m_changed and may be 0.
bool GEDisplacementBrush::Apply(float strength, int32_t mode, const GroundHeightBitmap* image, WorldBox box, bool flag,
                                float height)
{
    m_changed = 0;
    if (m_ground == nullptr || m_displacement == nullptr || image == nullptr) {
        Zel::LogWarning("GEDisplacementBrush::Apply> No ground, displacement operation or brush image; nothing done");
        return false;
    }
    m_changed = m_displacement->ApplyDisplacement(*m_ground, image, mode, strength * 0.01f, box, flag, height, m_undo);
    return true;
}

// ---- ground operations ----

float Ground::ClampHeight(float height)
{
    // NaN needs its own test, since std::clamp would let it through. Infinite heights end up at
    // the limits.
    if (std::isnan(height))
        return 0.0f;
    return std::clamp(height, -kMaxEditHeight, kMaxEditHeight);
}

// Replaces the contents of out with the positions in the box, each point once. Without the key
// test, a point held in the set under two forms would be edited twice, and an edit that adds to
// the height would count double there.
void Ground::CollectEditPositions(const WorldBox& box, std::vector<WorldCoordinate>& out)
{
    out.clear();
    WorldCoordinateSet set;
    CollectVertexCoordinatesInBox(box, set);
    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> seen;
    for (const WorldCoordinate& p : set) {
        if (seen.insert(PositionKey(p)).second)
            out.push_back(p);
    }
}

// Loads the section if needed. Use height only when the result is true: a sample that is not
// finite is written to it before the call returns false.
bool Ground::TrySampleHeight(WorldCoordinate position, float& height)
{
    position.Normalise();
    GSECTION* s = FindSection(position, true, nullptr);
    if (s == nullptr)
        return false;
    s->LoadNow();
    if (!s->IsLoaded())
        return false;
    height = s->GetHeightAt(s->LocalX(position), s->LocalY(position));
    return std::isfinite(height);
}

// Sets the heights in the box from the grey levels of the bitmap, with 128 as the neutral level.
// Relative mode adds the result to the present height, otherwise it replaces it.
void Ground::ApplyHeightBitmap(const GroundHeightBitmap* bitmap, int32_t orientation, float scale, WorldBox box,
                               bool snapTo10m, bool relative, float offset, GroundUndoHistory* undo)
{
    if (bitmap == nullptr || bitmap->width < 1 || bitmap->height < 1 || box.IsEmpty())
        return;
    if (bitmap->pixels.size() != size_t(bitmap->width) * size_t(bitmap->height)) {
        Zel::LogWarning("Ground::ApplyHeightBitmap> Bitmap of %d x %d holds %zu pixels; not applied", bitmap->width,
                        bitmap->height, bitmap->pixels.size());
        return;
    }
    const float ex = box.maxX - box.minX;
    const float ey = box.maxY - box.minY;
    const float ez = box.maxZ - box.minZ;
    if (std::sqrt(ex * ex + ey * ey + ez * ez) < 0.00001f)
        return;
    if (undo != nullptr)
        undo->BeginStepIfNone();
    if (snapTo10m)
        box = SnappedDown10(box);
    const WorldCoordinate minimum = box.MinCorner();
    const WorldCoordinate::Vector extent = box.MaxCorner().Difference(minimum);
    // A box without width or depth along one axis maps that axis to 0.
    auto ratio = [](float r, float s) { return s != 0.0f ? double(r) / double(s) : 0.0; };
    std::vector<WorldCoordinate> positions;
    CollectEditPositions(box, positions);
    for (const WorldCoordinate& p : positions) {
        GroundVertexAccessorRef v = GetVertexAccessorAt(p);
        if (!v)
            continue;
        if (undo != nullptr)
            undo->RecordModifyVertex(p);
        const WorldCoordinate::Vector r = p.Difference(minimum);
        const double rx = ratio(r.x, extent.x);
        const double ry = ratio(r.y, extent.y);
        double u = 0.0;
        double w = 0.0;
        // Turns the place in the box (rx, ry) into a place in the bitmap (u, w), in quarter turns
        // counted as sixteenths. Orientation 0 runs columns against x and rows along y, the layout
        // that ExportHeightBitmap writes.
        switch (orientation) {
        case 0:
        case 16:
            u = 1.0 - rx;
            w = ry;
            break;
        case 4:
            u = ry;
            w = rx;
            break;
        case 8:
            u = rx;
            w = 1.0 - ry;
            break;
        case 12:
            u = 1.0 - ry;
            w = 1.0 - rx;
            break;
        default:
            break;
        }
        // Scaled by the last index, so that a ratio of 1 lands on the last pixel and not past it:
        // 256 columns at 0.5 give 127.
        const double px = std::trunc(double(bitmap->width - 1) * u);
        const double py = std::trunc(double(bitmap->height - 1) * w);
        if (!(px >= 0.0 && py >= 0.0 && px < double(bitmap->width) && py < double(bitmap->height)))
            continue;
        const uint32_t pixel = bitmap->At(int32_t(px), int32_t(py));
        const float level = float(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3.0f;
        // A mean level of 138 with scale 0.1 and offset 2 gives 10 * 0.1 + 2 = 3.
        float h = (level - 128.0f) * scale + offset;
        if (relative)
            h += v->GetHeight();
        v->SetHeight(ClampHeight(h));
    }
    if (undo != nullptr)
        undo->SetRouteModified();
}

int32_t GroundDisplacementStamp::ApplyDisplacement(Ground& ground, const GroundHeightBitmap* image, int32_t mode,
                                                   float strength, const WorldBox& box, bool flag, float height,
                                                   GroundUndoHistory* undo)
{
    // The stamp passes its box on unsnapped, and its flag becomes the choice of mid grey as the
    // zero point.
    return ground.ApplyDisplacement(image, mode, strength, box, false, flag, height, undo);
}

GroundDisplacementStamp& GroundDisplacementStamp::Get()
{
    // One shared stamp, created at the first call.
    static GroundDisplacementStamp stamp;
    return stamp;
}

// Stamps the brush image over the box by raising, lowering or levelling, and returns how many
// vertices really changed height. Unusable images, modes and numbers are refused before any vertex
// is touched.
int32_t Ground::ApplyDisplacement(const GroundHeightBitmap* image, int32_t mode, float strength, WorldBox box,
                                  bool snapTo10m, bool aboutMidGrey, float height, GroundUndoHistory* undo)
{
    if (image == nullptr || image->width < 1 || image->height < 1 || box.IsEmpty())
        return 0;
    if (image->pixels.size() != size_t(image->width) * size_t(image->height)) {
        Zel::LogWarning("Ground::ApplyDisplacement> Brush image of %d x %d holds %zu pixels; not stamped",
                        image->width, image->height, image->pixels.size());
        return 0;
    }
    if (mode != kDisplaceRaise && mode != kDisplaceLower && mode != kDisplaceLevel) {
        Zel::LogWarning("Ground::ApplyDisplacement> Brush mode %d is unknown; not stamped", mode);
        return 0;
    }
    if (!std::isfinite(strength) || !std::isfinite(height)) {
        Zel::LogWarning("Ground::ApplyDisplacement> Strength %g or height %g is not a number; not stamped",
                        double(strength), double(height));
        return 0;
    }
    if (snapTo10m)
        box = SnappedDown10(box);
    const WorldCoordinate minimum = box.MinCorner();
    const WorldCoordinate::Vector extent = box.MaxCorner().Difference(minimum);
    // A box without width or depth along one axis samples that axis's first pixel.
    const auto pixelOf = [](double r, float span, int32_t count) {
        // The clamp holds positions slightly outside the box on the border pixels. With span 10
        // and 5 pixels, r = 5 gives 0.5 * 4 = pixel 2.
        const double t = span > 0.0f ? std::clamp(r / double(span), 0.0, 1.0) : 0.0;
        return std::clamp(int32_t(std::lround(t * double(count - 1))), 0, count - 1);
    };
    std::vector<WorldCoordinate> positions;
    CollectEditPositions(box, positions);
    int32_t changed = 0;
    for (const WorldCoordinate& p : positions) {
        const WorldCoordinate::Vector r = p.Difference(minimum);
        const int32_t column = pixelOf(r.x, extent.x, image->width);
        // Image rows count downwards while y grows upwards, so the minimum y reads the last row.
        const int32_t row = image->height - 1 - pixelOf(r.y, extent.y, image->height);
        const uint32_t pixel = image->At(column, row);
        const float grey = float(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3.0f;
        // About mid grey, 128 leaves the ground alone, 255 weighs 1 and darker pixels turn
        // negative, which reverses raise and lower. Otherwise black weighs 0 and white 1.
        const float weight = aboutMidGrey ? (grey - 128.0f) / 127.0f : grey / 255.0f;
        GroundVertexAccessorRef v = GetVertexAccessorAt(p);
        if (!v)
            continue;
        const float before = v->GetHeight();
        float after = before;
        switch (mode) {
        case kDisplaceRaise:
            after = before + weight * strength;
            break;
        case kDisplaceLower:
            after = before - weight * strength;
            break;
        default:
            // Goes part of the way to the target height: from 10 towards 20 with weight 0.5 and
            // strength 0.5 gives 12.5. The clamp prevents overshooting, and makes negative weights
            // do nothing in this mode.
            after = before + (height - before) * std::clamp(weight * strength, 0.0f, 1.0f);
            break;
        }
        after = ClampHeight(after);
        // Tested after clamping and before undo is touched, so a stamp without effect opens no
        // undo step.
        if (after == before)
            continue;
        if (undo != nullptr) {
            undo->BeginStepIfNone();
            undo->RecordModifyVertex(p);
        }
        v->SetHeight(after);
        ++changed;
    }
    if (undo != nullptr && changed > 0)
        undo->SetRouteModified();
    return changed;
}

// Samples the snapped box twice on the same grid: first to find the height range, then to write
// the grey levels. An empty box leaves the bitmap black.
void Ground::ExportHeightBitmap(GroundHeightBitmap& bitmap, WorldBox box)
{
    bitmap.Resize(256, 256);
    if (box.IsEmpty())
        return;
    const WorldCoordinate minimum = SnapDown10(box.MinCorner());
    const WorldCoordinate maximum = SnapDown10(box.MaxCorner());
    const WorldCoordinate::Vector extent = maximum.Difference(minimum);
    const float a = extent.x / 256.0f;
    const float b = extent.y / 256.0f;
    auto at = [&](float dx, float dy) {
        WorldCoordinate p = minimum;
        p.x += dx;
        p.y += dy;
        // The offset may carry the point out of its cell, so it is marked for normalising again;
        // TrySampleHeight does that before it looks for the section.
        p.normalised = false;
        return p;
    };
    bool any = false;
    float lowest = 0.0f;
    float highest = 0.0f;
    for (int i = 0; i < 256; ++i) {
        for (int k = 1; k <= 256; ++k) {
            float h = 0.0f;
            if (!TrySampleHeight(at(a * float(i), b * float(k)), h))
                continue;
            // The first good sample sets both limits, so the starting zeros do not count as
            // heights.
            lowest = any ? std::min(lowest, h) : h;
            highest = any ? std::max(highest, h) : h;
            any = true;
        }
    }
    float base = 0.0f;
    // The base is the height that becomes grey 128: the lowest of the four box corners that can be
    // sampled, and never above the highest sample.
    if (!TrySampleHeight(minimum, base) || base > highest)
        base = highest;
    const float corners[3][2] = {{extent.x, 0.0f}, {0.0f, extent.y}, {extent.x, extent.y}};
    for (const auto& c : corners) {
        float h = 0.0f;
        if (TrySampleHeight(at(c[0], c[1]), h) && h < base)
            base = h;
    }
    // The height range covers 128 grey levels. For heights from 10 to 20 and a base of 10, f is
    // 12.8 and a height of 15 becomes 5 * 12.8 + 128 = 192. The top would give 256 and is capped
    // at 255. Flat ground takes a fixed factor to avoid dividing by zero.
    const float f = highest != lowest ? 128.0f / (highest - lowest) : 128.0f;
    int previous = 128;
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            float h = 0.0f;
            // Where there is no height to sample, the last value written is repeated, starting
            // from 128, so gaps do not show up as black pits.
            int value = previous;
            if (TrySampleHeight(at(a * float(i), b * float(j + 1)), h)) {
                const double g = std::trunc(double(h - base) * double(f) + 128.0);
                value = g >= 255.0 ? 255 : (g > 0.0 ? int(g) : 0);
            }
            previous = value;
            bitmap.Set(255 - i, j, GroundHeightBitmap::Grey(uint8_t(value)));
        }
    }
}

// Uses each position in the box as the centre of a small brush. A vertex in the box thus gets full
// weight from its own stroke, while vertices up to 2 outside get a partial weight that softens the
// border.
void Ground::PaintTexture(const WorldBox& box, const KUID& kuid, int32_t a, int32_t b, GroundUndoHistory* undo)
{
    if (kuid.IsNull()) {
        Zel::LogWarning("Ground::PaintTexture> No texture given; nothing painted");
        return;
    }
    if (undo != nullptr)
        undo->BeginStepIfNone();
    AreaTexturePaint effector(kuid, a, b);
    effector.Init(*this, undo);
    std::vector<WorldCoordinate> positions;
    CollectEditPositions(box, positions);
    for (const WorldCoordinate& p : positions)
        GroundEffector::ApplyBrush(effector, p, 2.0f);
    if (undo != nullptr)
        undo->SetRouteModified();
}

// Leaves one full layer of the texture, unrotated and at scale index 0, on the vertices within the
// ground's bounds. It takes no undo history and records nothing.
void Ground::PaintAllWithTexture(const KUID& texture)
{
    WorldBox bounds;
    if (texture.IsNull() || !GetBounds(bounds))
        return;
    std::vector<WorldCoordinate> positions;
    CollectEditPositions(bounds, positions);
    for (const WorldCoordinate& at : positions) {
        GroundVertexAccessorRef vertex = GetVertexAccessorAt(at);
        if (!vertex)
            continue;
        for (int layer = vertex->GetLayerCount() - 1; layer >= 1; --layer)
            vertex->RemoveLayer(layer);
        vertex->SetLayerTexture(0, texture);
        vertex->SetLayerRotation(0, 0.0f);
        vertex->SetLayerScale(0, 0.0f);
        vertex->SetLayerWeight(0, 1.0f);
    }
}

// Reads the first layer, the strongest since layers are kept sorted. The outputs are written only
// on success. Rotation is returned in sixteenths of a turn, as PaintTexture takes it: 0.25 becomes
// 4.
bool Ground::PickTexture(WorldCoordinate position, KUID& outTexture, int32_t& outRotation, int32_t& outScale)
{
    GroundVertexAccessorRef v = GetVertexAccessorAt(position);
    if (!v || v->GetLayerCount() < 1)
        return false;
    const KUID k = v->GetLayerTexture(0);
    if (k.IsNull())
        return false;
    outTexture = k;
    outRotation = int32_t(std::trunc(v->GetLayerRotation(0) * 16.0f));
    outScale = int32_t(std::trunc(v->GetLayerScale(0)));
    return true;
}
