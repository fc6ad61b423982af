/*
 * Copies a region of ground into a stream and pastes such a stream back, turned by quarter turns.
 * CopyRegion writes a header, the vertex records, a track block with its length in front, and an
 * objects block; the last two are filled in by m_host. PasteRegion parses and checks everything up
 * to the track block before it edits, then gives each target vertex the values of the nearest
 * copied one. Both sides measure positions in metres from the header's cell, so the writer and the
 * readers must change together.
 */
#include "ground/Ground.h"

#include "log/ZelLogChannel.h"
#include "sections/GSECTION.h"
#include "streams/CXStream.h"
#include "vertices/GroundStreamIO.h"
#include "vertices/GroundVertexAccessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

// Larger buffers than this are not a copy of a route region.
constexpr uint64_t kMaxCopyBufferBytes = uint64_t(1) << 30;
// These limits apply to both signs and are checked on reading: the extent for the header's sizes,
// the coordinate for vertex positions, and the height for ground, water and minimum heights.
constexpr float kMaxCopyExtent = 1.0e6f;
constexpr float kMaxCopyCoordinate = 1.0e7f;
constexpr float kMaxCopyHeight = 1.0e5f;
// Comes to 24 bytes and includes the minimum height, which PasteRegion reads after ReadHeader has
// returned.
constexpr size_t kHeaderBytes = 2 + 2 + 4 * 5;

// The fields are not in stream order: a layer is stored as content, packed KUID, weight, rotation,
// scale.
struct CopiedLayer
{
    KUID kuid;
    float weight = 0.0f;
    float scale = 0.0f;
    float rotation = 0.0f;
};

// One vertex of a copy buffer, placed in the frame of the buffer's header cell.
struct CopiedVertex
{
    // Metres from the origin of the header's cell, not from the copied corner. PasteRegion later
    // overwrites x and y with the turned and moved position.
    float x = 0.0f;
    float y = 0.0f;
    float height = 0.0f;
    float waterHeight = 0.0f;
    // When this is false, waterHeight is not in the stream and stays 0.
    bool hasWater = false;
    std::vector<CopiedLayer> layers;
};

struct CopyHeader
{
    int16_t cellX = 0;
    int16_t cellY = 0;
    // The offset of the copied box's low corner within its cell; sizeX and sizeY are the box's
    // extent before any turn.
    float x = 0.0f;
    float y = 0.0f;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    float minimumHeight = 0.0f;
};

// Bounds-checked little-endian reads over the bytes of a buffer.
class BufferReader
{
public:
    // Keeps a reference to the bytes, so the vector must outlive the reader.
    explicit BufferReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    template <class T> bool Get(T& value)
    {
        value = T{};
        // m_position never passes the end, so the subtraction cannot wrap. A failed read gives a
        // zero value, leaves the position alone and sets m_short for good.
        if (m_bytes.size() - m_position < sizeof(T)) {
            m_short = true;
            return false;
        }
        std::memcpy(&value, m_bytes.data() + m_position, sizeof(T));
        m_position += sizeof(T);
        return true;
    }
    // Rejects NaN and infinity as well as values beyond the limit on either side. Fields that may
    // not be negative need their own test at the call. A value out of range has still been
    // consumed, and m_short stays false, which tells a bad value from a missing one.
    bool GetFinite(float& value, float limit)
    {
        return Get(value) && std::isfinite(value) && std::fabs(value) <= limit;
    }
    size_t Position() const { return m_position; }
    size_t Left() const { return m_bytes.size() - m_position; }
    // A read ran past the end.
    bool RanShort() const { return m_short; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_position = 0;
    bool m_short = false;
};

// Reads all of the header but the minimum height. Here and in ReadVertices, why is set before the
// test it describes, so that a plain return false leaves the right reason behind.
bool ReadHeader(BufferReader& in, CopyHeader& h, const char*& why)
{
    why = "the header is cut short";
    if (in.Left() < kHeaderBytes || !in.Get(h.cellX) || !in.Get(h.cellY))
        return false;
    why = "the header holds a position or size out of range";
    // An offset of up to two cells either way is accepted, so the corner need not be normalised.
    if (!in.GetFinite(h.x, WorldCoordinate::kCellSize * 2.0f) || !in.GetFinite(h.y, WorldCoordinate::kCellSize * 2.0f) ||
        !in.GetFinite(h.sizeX, kMaxCopyExtent) || !in.GetFinite(h.sizeY, kMaxCopyExtent) || h.sizeX < 0.0f ||
        h.sizeY < 0.0f)
        return false;
    return true;
}

// Reads the whole terrain part; false with the reason on anything a copy
// cannot hold, before anything is changed.
bool ReadVertices(BufferReader& in, std::vector<CopiedVertex>& out, const char*& why)
{
    uint32_t count = 0;
    why = "the vertex count is missing";
    if (!in.Get(count))
        return false;
    why = "the vertex count is larger than the buffer";
    // Every record takes at least its flag byte, so a count above the bytes left cannot be true.
    // Testing it here keeps a corrupt count from driving the reserve below.
    if (uint64_t(count) > in.Left())
        return false;
    out.clear();
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t flag = 0;
        why = "a vertex record is cut short";
        if (!in.Get(flag))
            return false;
        why = "a vertex record has a bad present flag";
        if (flag > 1)
            return false;
        // A position that had no vertex when copied is a lone zero byte. It is dropped, so out may
        // hold fewer entries than count.
        if (flag == 0)
            continue;
        CopiedVertex v;
        uint8_t water = 0;
        uint8_t layers = 0;
        why = "a vertex record holds a position or height out of range";
        if (!in.GetFinite(v.x, kMaxCopyCoordinate) || !in.GetFinite(v.y, kMaxCopyCoordinate) ||
            !in.GetFinite(v.height, kMaxCopyHeight))
            return false;
        why = "a vertex record has a bad water flag";
        if (!in.Get(water) || water > 1)
            return false;
        v.hasWater = water == 1;
        why = "a vertex record holds a water height out of range";
        // The height follows only a water flag of 1; reading it regardless would shift the rest of
        // the record.
        if (v.hasWater && !in.GetFinite(v.waterHeight, kMaxCopyHeight))
            return false;
        why = "a vertex record has more than three layers";
        if (!in.Get(layers) || layers > 3)
            return false;
        for (uint8_t k = 0; k < layers; ++k) {
            int32_t content = 0;
            uint32_t packed = 0;
            CopiedLayer layer;
            why = "a layer record is cut short";
            if (!in.Get(content) || !in.Get(packed))
                return false;
            why = "a layer record holds a weight, rotation or scale out of range";
            if (!in.GetFinite(layer.weight, 1.0f) || layer.weight < 0.0f || !in.GetFinite(layer.rotation, 1.0f) ||
                layer.rotation < 0.0f || !in.GetFinite(layer.scale, 15.0f) || layer.scale < 0.0f)
                return false;
            layer.kuid = KUID::Unpack(packed, content);
            v.layers.push_back(layer);
        }
        out.push_back(std::move(v));
    }
    return true;
}

// Copied vertices by 10 m bucket of the header frame, so that the nearest
// one to a target vertex is found among a few.
class CopiedVertexIndex
{
public:
    static constexpr float kBucket = 10.0f;

    // The index must be v's place in the vector later handed to Nearest, and v.x and v.y must be
    // final, because the bucket is not updated if the vertex moves afterwards.
    void Add(const CopiedVertex& v, uint32_t index)
    {
        const int32_t bx = BucketOf(v.x);
        const int32_t by = BucketOf(v.y);
        m_buckets[Key(bx, by)].push_back(index);
        // The first vertex sets the bucket bounds; starting from their zeros would wrongly draw
        // bucket (0, 0) into the range.
        if (m_empty) {
            m_minX = m_maxX = bx;
            m_minY = m_maxY = by;
            m_empty = false;
        }
        m_minX = std::min(m_minX, bx);
        m_maxX = std::max(m_maxX, bx);
        m_minY = std::min(m_minY, by);
        m_maxY = std::max(m_maxY, by);
    }

    // The copied vertex nearest to (x, y) by the squared integer parts of
    // the differences; on a tie the one read first. -1 when empty.
    int64_t Nearest(const std::vector<CopiedVertex>& all, float x, float y) const
    {
        if (m_empty)
            return -1;
        const int32_t bx = BucketOf(x);
        const int32_t by = BucketOf(y);
        // The farthest ring that can still meet a used bucket. With used columns 0 to 3 and x in
        // column 5, the columns alone need reach 5; with one row at by, that is the result.
        const int64_t reach = std::max<int64_t>({int64_t(bx) - m_minX, int64_t(m_maxX) - bx, int64_t(by) - m_minY,
                                                 int64_t(m_maxY) - by, 0});
        int64_t best = -1;
        double bestDistance = 0.0;
        for (int64_t r = 0; r <= reach; ++r) {
            if (best >= 0) {
                // Every vertex of ring r lies at least (r - 1) buckets away; truncation gains less than 1 m.
                const double least = std::max(0.0, double(r - 1) * kBucket - 1.0);
                // The test is strict so that a ring which could still tie is searched, since a tie
                // may go to a lower index. At r = 3 the least distance is 19 m, so the search
                // stops once the best squared distance is below 361.
                if (least * least > bestDistance)
                    break;
            }
            for (int64_t dy = -r; dy <= r; ++dy) {
                for (int64_t dx = -r; dx <= r; ++dx) {
                    // Keeps the edge of the square only; its inside was covered by smaller rings.
                    if (std::max(std::llabs(dx), std::llabs(dy)) != r)
                        continue;
                    const int64_t cx = bx + dx;
                    const int64_t cy = by + dy;
                    if (cx < m_minX || cx > m_maxX || cy < m_minY || cy > m_maxY)
                        continue;
                    const auto it = m_buckets.find(Key(int32_t(cx), int32_t(cy)));
                    if (it == m_buckets.end())
                        continue;
                    for (uint32_t index : it->second) {
                        // Dropping the fraction makes near misses equal: differences of 0.3 m and
                        // 0.9 m both count as 0, and the lower index then wins. The result
                        // therefore does not depend on the order in which buckets are visited.
                        const double ix = std::trunc(double(x) - double(all[index].x));
                        const double iy = std::trunc(double(y) - double(all[index].y));
                        const double d = ix * ix + iy * iy;
                        if (best < 0 || d < bestDistance || (d == bestDistance && int64_t(index) < best)) {
                            best = int64_t(index);
                            bestDistance = d;
                        }
                    }
                }
            }
        }
        return best;
    }

private:
    static int32_t BucketOf(float v)
    {
        // floor, not a cast, so that -5 falls in bucket -1 rather than sharing bucket 0 with +5.
        // The clamp keeps the conversion to int32_t in range.
        const double b = std::floor(double(v) / double(kBucket));
        return int32_t(std::clamp(b, -2.0e9, 2.0e9));
    }
    // The inner casts keep a negative x from spreading its sign bits over the y half: (-1, 0)
    // gives 0x00000000FFFFFFFF.
    static uint64_t Key(int32_t x, int32_t y) { return (uint64_t(uint32_t(y)) << 32) | uint32_t(x); }

    std::unordered_map<uint64_t, std::vector<uint32_t>> m_buckets;
    bool m_empty = true;
    int32_t m_minX = 0, m_maxX = 0, m_minY = 0, m_maxY = 0;
};

// Centres a box on the target and moves its low corner down to the 10 m grid. For x = 123 and a
// size of 40, 103 becomes 100 and the box runs to 140. Odd quarter turns swap the two sizes.
// GetPasteBox and PasteRegion both use this, so a preview and its paste agree for a valid header.
WorldBox PasteBoxFor(WorldCoordinate target, float sx, float sy, int32_t rotation)
{
    if (rotation == 1 || rotation == 3)
        std::swap(sx, sy);
    target.NormaliseIfNeeded();
    WorldCoordinate a = target;
    a.x = std::floor((target.x - sx / 2.0f) / 10.0f) * 10.0f;
    a.y = std::floor((target.y - sy / 2.0f) / 10.0f) * 10.0f;
    a.normalised = false;
    WorldCoordinate lo(a.cellX, a.cellY, a.x, a.y, a.z - 1.0f);
    WorldCoordinate hi(a.cellX, a.cellY, a.x + sx, a.y + sy, a.z + 1.0f);
    WorldBox box;
    box.InitSpanning(lo, hi);
    return box;
}

} // namespace

// Writes at the stream's current position, but the readers seek to 0, so a copy should start
// there. An empty box writes nothing at all. The stream must allow seeking, because two fields are
// filled in afterwards.
void Ground::CopyRegion(const WorldBox& box, CXStream& stream, uint8_t option)
{
    using namespace GroundIO;
    if (box.IsEmpty())
        return;
    WorldCoordinate corner = box.MinCorner();
    corner.Normalise();
    WriteI16(stream, corner.cellX);
    WriteI16(stream, corner.cellY);
    WriteF32(stream, corner.x);
    WriteF32(stream, corner.y);
    WriteF32(stream, box.maxX - box.minX);
    WriteF32(stream, box.maxY - box.minY);
    const int64_t minimumAt = stream.GetPosition();
    // Starts high so that the first vertex lowers it. The real minimum is known only after the
    // loop, so this value holds the place and is overwritten below. It stays if no vertex is
    // found.
    float minimum = kMaxEditHeight;
    WriteF32(stream, minimum);

    std::vector<WorldCoordinate> positions;
    CollectEditPositions(box, positions);
    // Counts positions, not vertices: a position without a vertex still writes its zero flag.
    WriteU32(stream, uint32_t(positions.size()));
    for (const WorldCoordinate& p : positions) {
        GroundVertexAccessorRef v = GetVertexAccessorAt(p);
        WriteU8(stream, v ? 1 : 0);
        if (!v)
            continue;
        const WorldCoordinate at = v->GetPosition();
        // Adds the distance between cells to the offset within the cell, so vertices from several
        // sections share one frame.
        WriteF32(stream, CellDifferenceMetres(at.cellX, corner.cellX) + at.x);
        WriteF32(stream, CellDifferenceMetres(at.cellY, corner.cellY) + at.y);
        const float height = v->GetHeight();
        minimum = std::min(minimum, height);
        WriteF32(stream, height);
        float water = 0.0f;
        const bool hasWater = v->GetSection()->GetWaterAt(at, water);
        WriteU8(stream, hasWater ? 1 : 0);
        if (hasWater)
            WriteF32(stream, water);
        std::vector<int> layers;
        // Layers without weight or texture are left out and the rest close up: with layers 0 and 2
        // in use, two records are written, and a paste puts them in layers 0 and 1.
        for (int k = 0; k < 3; ++k) {
            if (v->GetLayerWeight(k) > 0.0f && !v->GetLayerTexture(k).IsNull())
                layers.push_back(k);
        }
        WriteU8(stream, uint8_t(layers.size()));
        for (int k : layers) {
            uint32_t packed = 0;
            int32_t content = 0;
            v->GetLayerTexture(k).GetPacked(packed, content);
            WriteI32(stream, content);
            WriteU32(stream, packed);
            WriteF32(stream, v->GetLayerWeight(k));
            WriteF32(stream, v->GetLayerRotation(k));
            WriteF32(stream, v->GetLayerScale(k));
        }
    }
    // Goes back to fill in the minimum, then to the end, so that the track block follows the
    // vertices.
    stream.Seek(minimumAt, 0);
    WriteF32(stream, minimum);
    stream.Seek(0, 2);

    const int64_t lengthAt = stream.GetPosition();
    // Holds the place for the track block's length, which is known only once the host has written
    // it. The 4 taken off below is this field itself. The length lets a paste step over the block
    // without understanding it.
    WriteU32(stream, 0);
    m_host.WriteTrackCopyBlock(box, stream, option);
    const int64_t end = stream.GetPosition();
    stream.Seek(lengthAt, 0);
    WriteU32(stream, uint32_t(end - lengthAt - 4));
    stream.Seek(0, 2);
    // The objects block comes last and has no length in front, unlike the track block.
    m_host.WriteObjectsCopyBlock(box, stream, option);
}

// Works out the box a paste would cover from the header alone, without checking the rest of the
// buffer. It rewinds the stream and leaves it after the sizes, so a later reader must seek for
// itself.
bool Ground::GetPasteBox(WorldCoordinate target, CXStream& stream, int32_t rotation, WorldBox& out)
{
    stream.Seek(0, 0);
    CopyHeader h;
    h.cellX = GroundIO::ReadI16(stream);
    h.cellY = GroundIO::ReadI16(stream);
    h.x = GroundIO::ReadF32(stream);
    h.y = GroundIO::ReadF32(stream);
    h.sizeX = GroundIO::ReadF32(stream);
    h.sizeY = GroundIO::ReadF32(stream);
    // A header that no copy writes gives a box of no size rather than a wild one.
    if (!std::isfinite(h.sizeX) || !std::isfinite(h.sizeY) || h.sizeX < 0.0f || h.sizeY < 0.0f ||
        h.sizeX > kMaxCopyExtent || h.sizeY > kMaxCopyExtent)
        h.sizeX = h.sizeY = 0.0f;
    out = PasteBoxFor(target, h.sizeX, h.sizeY, rotation);
    return true;
}

bool Ground::PasteRegion(WorldBox& changedBox, WorldCoordinate target, CXStream& stream, uint32_t flags,
                         int32_t rotation, uint8_t option, GroundUndoHistory* undo)
{
    // Set first, so that each early return leaves an empty box.
    changedBox.InitEmpty();
    if (rotation < 0 || rotation > 3) {
        Zel::LogWarning("Ground::PasteRegion> Rotation %d is not a quarter turn 0..3; nothing pasted", int(rotation));
        return false;
    }
    // The whole terrain part is read and checked before the ground is touched.
    const uint64_t size = stream.GetSize();
    if (size > kMaxCopyBufferBytes) {
        Zel::LogWarning("Ground::PasteRegion> Copy buffer refused: %llu bytes is more than a copy holds",
                        static_cast<unsigned long long>(size));
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.Seek(0, 0);
    if (size > 0 && stream.ReadBytes(bytes.data(), size) != size) {
        Zel::LogWarning("Ground::PasteRegion> Copy buffer refused: it could not be read");
        return false;
    }
    BufferReader in(bytes);
    CopyHeader h;
    std::vector<CopiedVertex> copied;
    const char* why = nullptr;
    uint32_t trackLength = 0;
    bool ok = ReadHeader(in, h, why);
    if (ok) {
        why = "the minimum height is missing or out of range";
        // Completes the header: the minimum height sits between the sizes and the vertex count.
        ok = in.GetFinite(h.minimumHeight, kMaxCopyHeight);
    }
    if (ok && !ReadVertices(in, copied, why)) {
        ok = false;
        // A read past the end also fails the range tests, so why may blame a bad value; RanShort
        // gives the true cause.
        if (in.RanShort())
            why = "a vertex record is cut short";
    }
    if (ok) {
        why = "the track block runs past the end of the buffer";
        ok = in.Get(trackLength) && uint64_t(trackLength) <= in.Left();
    }
    if (!ok) {
        Zel::LogWarning("Ground::PasteRegion> Copy buffer refused: %s", why);
        return false;
    }
    const size_t trackAt = in.Position();

    // The step opens only after the last refusal, since each return above would leave it without
    // its EndStep.
    if (undo != nullptr)
        undo->BeginStep();
    const WorldBox box = PasteBoxFor(target, h.sizeX, h.sizeY, rotation);
    const WorldCoordinate headerCorner(h.cellX, h.cellY, h.x, h.y, 0.0f);
    // How far the header's corner must move to land on the target box's low corner.
    const WorldCoordinate::Vector offset = box.MinCorner().Difference(headerCorner);
    // The target box in the header frame.
    const float boxMinX = CellDifferenceMetres(box.cellX, h.cellX) + box.minX;
    const float boxMaxX = CellDifferenceMetres(box.cellX, h.cellX) + box.maxX;
    const float boxMinY = CellDifferenceMetres(box.cellY, h.cellY) + box.minY;
    const float boxMaxY = CellDifferenceMetres(box.cellY, h.cellY) + box.maxY;
    CopiedVertexIndex index;
    for (size_t i = 0; i < copied.size(); ++i) {
        CopiedVertex& v = copied[i];
        // Turning is done relative to the copied corner, and h.sizeX and h.sizeY bring the result
        // back to positive offsets. For a 100 by 40 copy, a vertex at (10, 5) goes to (5, 90)
        // under rotation 1, (90, 35) under 2 and (35, 10) under 3, inside the swapped 40 by 100
        // box for the odd turns.
        const float dx = v.x - h.x;
        const float dy = v.y - h.y;
        float nx = dx;
        float ny = dy;
        switch (rotation) {
        case 1:
            nx = dy;
            ny = h.sizeX - dx;
            break;
        case 2:
            nx = h.sizeX - dx;
            ny = h.sizeY - dy;
            break;
        case 3:
            nx = h.sizeY - dy;
            ny = dx;
            break;
        default:
            break;
        }
        v.x = h.x + nx + offset.x;
        v.y = h.y + ny + offset.y;
        // A vertex outside the target box is not indexed but stays in copied, so that the stored
        // indices remain valid.
        if (v.x >= boxMinX && v.x <= boxMaxX && v.y >= boxMinY && v.y <= boxMaxY)
            index.Add(v, uint32_t(i));
    }

    bool changed = false;
    if ((flags & (kPasteHeights | kPasteTextures)) != 0) {
        std::vector<WorldCoordinate> positions;
        CollectEditPositions(box, positions);
        // The loop runs over the target's vertices, not the copied ones. Where the target is
        // denser, several take the same copied vertex; where it is coarser, some copied vertices
        // go unused.
        for (const WorldCoordinate& p : positions) {
            GroundVertexAccessorRef v = GetVertexAccessorAt(p);
            if (!v)
                continue;
            const WorldCoordinate at = v->GetPosition();
            const int64_t nearest = index.Nearest(copied, CellDifferenceMetres(at.cellX, h.cellX) + at.x,
                                                  CellDifferenceMetres(at.cellY, h.cellY) + at.y);
            if (nearest < 0)
                continue;
            const CopiedVertex& c = copied[size_t(nearest)];
            // Must come before the setters below, so that the history sees the vertex as it was.
            if (undo != nullptr)
                undo->RecordModifyVertex(p);
            changed = true;
            GSECTION* section = v->GetSection();
            if ((flags & kPasteHeights) != 0) {
                const float current = v->GetHeight();
                const bool relative = (flags & kPasteRelative) != 0;
                // A relative paste adds the copied shape to the present ground, measured from the
                // lowest copied vertex: ground at 50, a copied height of 30 and a minimum of 20
                // give 60. Water moves by the same rule, from the ground height read before this
                // call.
                v->SetHeight(ClampHeight(relative ? current + c.height - h.minimumHeight : c.height));
                const float water = ClampHeight(relative ? current + c.waterHeight - h.minimumHeight : c.waterHeight);
                // Water lies in 20 m cells, so x = 45 falls in cell 2. Vertices outside the
                // section's water grid change the ground alone. Where vertices share a cell, the
                // last one visited decides its water.
                const int ix = int(std::floor(at.x / 20.0f));
                const int iy = int(std::floor(at.y / 20.0f));
                if (ix >= 0 && iy >= 0 && ix < GSECTION::kWaterSide && iy < GSECTION::kWaterSide) {
                    float old = 0.0f;
                    const bool has = section->GetWaterHeight(ix, iy, old);
                    // The cell is recorded and written only if its water appears, goes or changes
                    // height, so an unchanged cell adds nothing to the undo step.
                    if (has && !c.hasWater) {
                        if (undo != nullptr)
                            undo->RecordWaterCell(*section, ix, iy);
                        section->ClearWater(ix, iy);
                    } else if (!has && c.hasWater) {
                        if (undo != nullptr)
                            undo->RecordWaterCell(*section, ix, iy);
                        section->SetWaterHeight(ix, iy, water);
                    } else if (has && c.hasWater && old != water) {
                        if (undo != nullptr)
                            undo->RecordWaterCell(*section, ix, iy);
                        section->SetWaterHeight(ix, iy, water);
                    }
                }
                section->MarkModified();
            }
            if ((flags & kPasteTextures) != 0) {
                // Uses the longer list, so that layers the target has beyond the copied ones are
                // visited too.
                const int n = std::max(int(c.layers.size()), v->GetLayerCount());
                for (int k = 0; k < n && k < 3; ++k) {
                    if (size_t(k) < c.layers.size()) {
                        const CopiedLayer& layer = c.layers[size_t(k)];
                        v->SetLayerTexture(k, layer.kuid);
                        // The weight before the placement: a layer without weight holds no texture.
                        v->SetLayerWeight(k, layer.weight);
                        // Rotation is held in whole turns, so each quarter turn of the paste adds
                        // 0.25: 0.1 under rotation 2 becomes 0.6.
                        v->SetLayerRotation(k, layer.rotation + 0.25f * float(rotation));
                        v->SetLayerScale(k, layer.scale);
                    } else {
                        v->RemoveLayer(k);
                    }
                }
            }
        }
    }

    // The parser worked on a copy of the stream's bytes from position 0, so its position is also
    // the stream's. The host reads from the stream itself and needs it placed at the block.
    stream.Seek(int64_t(trackAt), 0);
    if ((flags & kPasteTrack) != 0)
        m_host.ApplyTrackCopyBlock(stream, trackLength, box, rotation, option, undo);
    // Whatever the track list read, the objects block starts after the track block.
    stream.Seek(int64_t(trackAt) + int64_t(trackLength), 0);
    if ((flags & kPasteObjects) != 0)
        m_host.ApplyObjectsCopyBlock(stream, box, rotation, option, undo);

    // With a history, changedBox is set if the step holds anything; without one, if a vertex was
    // edited here. The step must be tested before EndStep closes it. True is returned even when
    // nothing changed, so a caller learns of changes from the box.
    bool recorded = changed;
    if (undo != nullptr) {
        recorded = !undo->StepIsEmpty();
        undo->EndStep();
    }
    if (recorded)
        changedBox = box;
    return true;
}
