/*
 * Cuts a wrapped request's mesh along lines and serves the cut arrays through the same interface.
 * The first query for a count or for data runs SliceOnce, which copies each usable chunk, lets the
 * inner request finish the copy, and passes it through Cut once per cut record, so a later cut
 * works on the output of an earlier one. The current cut travels in m_point, m_across and m_along,
 * which must be set before Cut runs. Chunk numbers mean the same here and in the inner request.
 */
#include "slicer/StitchedMeshRequestTrackSlicer.h"

#include "interface/VertexDecl.h"
#include "requests/StitchedMeshRequestTrackPart.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Where a vertex element lies and how long it is.
struct SlicerElement
{
    int32_t usage = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

std::vector<SlicerElement> SlicerElements(const E2::VertexDecl& decl, uint32_t stride)
{
    std::vector<SlicerElement> out;
    if (decl.GetStreamCount() == 0)
        return out;
    const E2::VertexDecl::Stream& stream = decl.GetStream(0);
    for (const E2::VertexDecl::Element& e : stream.elements)
        if (e.offset >= 0)
            out.push_back(SlicerElement{e.usage, uint32_t(e.offset), 0});
    // Sizes come from the gap to the next offset, so the order has to be by offset. Offsets 0, 12
    // and 24 with a stride of 32 give sizes 12, 12 and 8; padding counts towards the element
    // before it.
    std::sort(out.begin(), out.end(), [](const SlicerElement& a, const SlicerElement& b) { return a.offset < b.offset; });
    for (size_t i = 0; i < out.size(); ++i)
        out[i].size = (i + 1 < out.size() ? out[i + 1].offset : stride) - out[i].offset;
    return out;
}

void SlicerLerpFloats(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t count, float u)
{
    for (uint32_t k = 0; k < count; ++k) {
        float fa, fb;
        std::memcpy(&fa, a + 4 * k, 4);
        std::memcpy(&fb, b + 4 * k, 4);
        const float v = (1.0f - u) * fa + u * fb;
        std::memcpy(out + 4 * k, &v, 4);
    }
}

} // namespace

StitchedMeshRequestTrackSlicer::StitchedMeshRequestTrackSlicer(std::unique_ptr<StitchedMeshRequestTrackPart> inner,
                                                               std::vector<TrackCutRecord> cuts)
    : m_inner(std::move(inner)), m_cuts(std::move(cuts))
{
    stitchClass = m_inner->stitchClass;
    cellX = m_inner->cellX;
    cellY = m_inner->cellY;
    std::memcpy(offset, m_inner->offset, sizeof offset);
    orientation = m_inner->orientation;
    std::memcpy(scale, m_inner->scale, sizeof scale);
    stateFlags.store(uint8_t(m_inner->stateFlags.load() & 0x1F));
    optionFlags.store(uint8_t((optionFlags.load() & ~(kOptionBusy | kOptionAsyncId)) |
                              (m_inner->optionFlags.load() & (kOptionBusy | kOptionAsyncId))));
    asset = m_inner->asset;
    owner = m_inner->owner;
    // Sized here, on the producer's thread: the inner request loads its mesh now.
    m_results.resize(m_inner->GetChunkCount());
}

// Defined here because the header merely forward-declares the inner type, and destroying the
// unique_ptr needs it complete.
StitchedMeshRequestTrackSlicer::~StitchedMeshRequestTrackSlicer() = default;

uint64_t StitchedMeshRequestTrackSlicer::GetChunkCount()
{
    return m_inner->GetChunkCount();
}

CXAutoReference<MeshRenderMaterial> StitchedMeshRequestTrackSlicer::GetMaterial(uint64_t chunk)
{
    return m_inner->GetMaterial(chunk);
}

const E2::VertexDecl* StitchedMeshRequestTrackSlicer::GetVertexDecl(uint64_t chunk)
{
    return m_inner->GetVertexDecl(chunk);
}

uint64_t StitchedMeshRequestTrackSlicer::GetVertexCount(uint64_t chunk)
{
    SliceOnce();
    return chunk < m_results.size() ? m_results[chunk].vertexCount : 0;
}

uint64_t StitchedMeshRequestTrackSlicer::GetIndexCount(uint64_t chunk)
{
    SliceOnce();
    return chunk < m_results.size() ? m_results[chunk].indices.size() : 0;
}

// The count and stride arguments are ignored. The pointer leads into m_results, which is not
// changed after slicing, so it holds for the slicer's lifetime; a skipped or empty chunk gives
// null.
const uint8_t* StitchedMeshRequestTrackSlicer::GetVertexData(uint64_t chunk, uint64_t, uint32_t)
{
    SliceOnce();
    return chunk < m_results.size() && !m_results[chunk].vertices.empty() ? m_results[chunk].vertices.data() : nullptr;
}

const uint16_t* StitchedMeshRequestTrackSlicer::GetIndexData(uint64_t chunk, uint64_t)
{
    SliceOnce();
    return chunk < m_results.size() && !m_results[chunk].indices.empty() ? m_results[chunk].indices.data() : nullptr;
}

void StitchedMeshRequestTrackSlicer::SliceOnce()
{
    if (m_sliced)
        return;
    // Set before the work starts. The flag is plain and no lock is taken, so two threads must not
    // make the first query together.
    m_sliced = 1;
    for (uint64_t i = 0; i < m_results.size(); ++i) {
        const E2::VertexDecl* decl = m_inner->GetVertexDecl(i);
        const uint64_t n = m_inner->GetVertexCount(i);
        const uint64_t m = m_inner->GetIndexCount(i);
        const uint8_t* v = m_inner->GetVertexData(i, n, 0);
        const uint16_t* x = m_inner->GetIndexData(i, m);
        // A chunk skipped here keeps its empty result: zero counts and null data.
        if (!decl || decl->GetStreamCount() == 0 || !v || !x)
            continue;
        const uint32_t stride = uint32_t(decl->GetStream(0).stride);
        ChunkResult& r = m_results[i];
        r.vertices.assign(v, v + n * stride);
        r.indices.assign(x, x + m);
        r.vertexCount = n;
        // The view holds raw pointers into the result's arrays. Cut may reallocate or replace
        // those arrays, so the view must be used up before the first cut.
        StitchBufferView view;
        view.indices = r.indices.data();
        view.indexCount = m;
        view.vertices = r.vertices.data();
        view.vertexCount = n;
        view.stride = stride;
        view.decl = decl;
        // Finishing has to come before cutting, since the cuts are measured against the positions
        // it leaves in the copy.
        m_inner->FinishVertices(i, view, 0, n);
        m_inner->FinishIndices(i, view, 0, m);
        for (const TrackCutRecord& cut : m_cuts) {
            WorldCoordinate p = cut.point;
            p.NormaliseIfNeeded();
            // Cells are subtracted before the conversion to float, which keeps precision far from
            // the origin. A cut in cell 3 at x 10, seen from cellX 2, becomes 1 * 720 + 10 = 730.
            m_point = Zel::Vector3{float(p.cellX - cellX) * 720.0f + p.x, float(p.cellY - cellY) * 720.0f + p.y, p.z};
            m_across = cut.across;
            m_along = cut.along;
            Cut(*decl, stride, r.vertices, r.vertexCount, r.indices);
        }
    }
}

// Sorts each triangle's corners by signed distance from the cut, keeps what lies outside the band
// and retriangulates it. The input arrays stay untouched until the loop has finished, so a
// failure, including a missing position element or a zero stride, returns with them as they were.
bool StitchedMeshRequestTrackSlicer::Cut(const E2::VertexDecl& decl, uint32_t stride, std::vector<uint8_t>& V,
                                         uint64_t& n, std::vector<uint16_t>& I)
{
    const std::vector<SlicerElement> elements = SlicerElements(decl, stride);
    const int32_t positionOffset = decl.FindElementOffset(VIT_Position);
    if (positionOffset < 0 || stride == 0)
        return false;
    const auto positionOf = [&](uint64_t i) {
        Zel::Vector3 p;
        std::memcpy(&p, V.data() + i * stride + uint32_t(positionOffset), 12);
        return p;
    };
    const uint64_t m = I.size();
    std::vector<uint8_t> appended;
    appended.reserve(size_t((m / 3 + 1) * 3) * stride);
    uint64_t next = n;
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> edgeCache[2];
    // Bytes for reused slots wait here, because later triangles still read the old vertex in that
    // slot to classify and interpolate.
    std::map<uint16_t, std::vector<uint8_t>> reused;
    std::set<uint16_t> freeSlots;
    std::vector<uint16_t> out;
    out.reserve(size_t(3 * m));
    bool overflow = false;

    const auto distanceOf = [&](uint64_t i) {
        const Zel::Vector3 p = positionOf(i);
        return (p.x - m_point.x) * m_across.x + (p.y - m_point.y) * m_across.y + (p.z - m_point.z) * m_across.z;
    };
    const auto edge = [&](uint16_t a, uint16_t b, int side) -> uint16_t {
        // The key ignores direction, so edge(7, 3, 0) finds what edge(3, 7, 0) made, and
        // neighbouring triangles share one vertex.
        const std::pair<uint16_t, uint16_t> key{std::min(a, b), std::max(a, b)};
        auto hit = edgeCache[side].find(key);
        if (hit != edgeCache[side].end())
            return hit->second;
        const float w = side ? kBandHalfWidth : -kBandHalfWidth;
        const Zel::Vector3 line{m_point.x + w * m_across.x, m_point.y + w * m_across.y, m_point.z + w * m_across.z};
        const Zel::Vector3 pa = positionOf(a), pb = positionOf(b);
        const Zel::Vector3 e{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
        // The crossing is solved in x and y, and z follows from u. With a at (0, 0), b at (2, 0),
        // m_along (0, 1) and line.x 0.5, cross is 2, u is 0.25 and the point is (0.5, 0). An edge
        // nearly parallel to the cut keeps u at 0 and the position of a, which avoids dividing by
        // almost zero.
        const float cross = e.x * m_along.y - e.y * m_along.x;
        float u = 0.0f;
        Zel::Vector3 at = pa;
        if (std::fabs(cross) > 0.0001f) {
            u = ((line.x - pa.x) * m_along.y - (line.y - pa.y) * m_along.x) / cross;
            at = Zel::Vector3{pa.x + u * e.x, pa.y + u * e.y, pa.z + u * e.z};
        }
        // The position uses the raw u, while the other attributes use the clamped one, so blending
        // cannot run past either corner's value.
        const float uc = std::clamp(u, 0.0f, 1.0f);
        std::vector<uint8_t> bytes(stride, 0);
        const uint8_t* va = V.data() + size_t(a) * stride;
        const uint8_t* vb = V.data() + size_t(b) * stride;
        for (const SlicerElement& el : elements) {
            uint8_t* o = bytes.data() + el.offset;
            const uint8_t *ea = va + el.offset, *eb = vb + el.offset;
            switch (el.usage) {
            case VIT_Position:
                std::memcpy(o, &at, std::min<uint32_t>(12, el.size));
                break;
            case VIT_Normal:
            case VIT_Tangent:
                SlicerLerpFloats(o, ea, eb, std::min<uint32_t>(3, el.size / 4), uc);
                break;
            case VIT_Color0:
            case VIT_Weightsb:
                // Packed bytes: each channel on its own, never the whole word.
                for (uint32_t k = 0; k < el.size; ++k)
                    o[k] = uint8_t(std::lround((1.0f - uc) * float(ea[k]) + uc * float(eb[k])));
                break;
            case VIT_Weightsf:
                SlicerLerpFloats(o, ea, eb, std::min<uint32_t>(4, el.size / 4), uc);
                break;
            // Indices are names rather than amounts, so they are not blended; those of b are taken
            // whole.
            case VIT_WeightIndex:
                std::memcpy(o, eb, el.size);
                break;
            default:
                if (el.usage >= VIT_Texture0 && el.usage <= VIT_Texture7)
                    SlicerLerpFloats(o, ea, eb, std::min<uint32_t>(2, el.size / 4), uc);
                else // an unknown element takes the nearer corner's value
                    std::memcpy(o, uc < 0.5f ? ea : eb, el.size);
                break;
            }
        }
        uint16_t index;
        if (!freeSlots.empty()) {
            index = *freeSlots.begin();
            freeSlots.erase(freeSlots.begin());
            reused[index] = std::move(bytes);
        } else {
            // 65535 is the last index that fits. The 0 returned past it reaches no result: the
            // flag ends the loop and the output is thrown away.
            if (next > 0xFFFF) {
                overflow = true;
                return 0;
            }
            index = uint16_t(next++);
            appended.insert(appended.end(), bytes.begin(), bytes.end());
        }
        edgeCache[side][key] = index;
        return index;
    };
    const auto freeSlot = [&](uint16_t i) {
        // A dropped corner is often shared by several triangles; without this test a slot already
        // handed out could be given away twice.
        if (!reused.count(i))
            freeSlots.insert(i);
    };
    const auto emit = [&](uint16_t a, uint16_t b, uint16_t c) {
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
    };

    for (uint64_t t = 0; t + 2 < m && !overflow; t += 3) {
        const uint16_t corner[3] = {I[t], I[t + 1], I[t + 2]};
        int cls[3]; // 0 below, 1 inside, 2 above
        int counts[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const float d = distanceOf(corner[k]);
            // The limits count as outside: with a half width of 0.0205, -0.03 gives 0, 0.01 gives
            // 1 and exactly 0.0205 gives 2. The class depends on the vertex alone, so a corner
            // inside the band is inside for all its triangles, and its slot can be freed at the
            // first one.
            cls[k] = d <= -kBandHalfWidth ? 0 : (d >= kBandHalfWidth ? 2 : 1);
            ++counts[cls[k]];
        }
        // The first corner of a class, and the two following it.
        const auto firstOf = [&](int c) {
            for (int k = 0; k < 3; ++k)
                if (cls[k] == c)
                    return k;
            return 0;
        };
        if (counts[0] == 3 || counts[2] == 3) {
            emit(corner[0], corner[1], corner[2]);
        } else if (counts[1] == 3) {
            for (uint16_t c : corner)
                freeSlot(c);
        } else if (counts[0] == 1 && counts[1] == 1 && counts[2] == 1) {
            // Corners are taken in cyclic order from the one firstOf picks, here and in the
            // branches below, so the new triangles keep the winding of the old.
            const int k = firstOf(0);
            const uint16_t B = corner[k], X = corner[(k + 1) % 3], Y = corner[(k + 2) % 3];
            const bool bma = cls[(k + 1) % 3] == 1; // order B M A
            const uint16_t M = bma ? X : Y, A = bma ? Y : X;
            if (bma) {
                emit(B, edge(B, M, 0), edge(B, A, 0));
                emit(edge(A, M, 1), A, edge(A, B, 1));
            } else {
                emit(B, edge(B, A, 0), edge(B, M, 0));
                emit(edge(A, B, 1), A, edge(A, M, 1));
            }
            freeSlot(M);
        } else if (counts[0] == 1 && counts[2] == 2) {
            const int k = firstOf(0);
            const uint16_t B = corner[k], A1 = corner[(k + 1) % 3], A2 = corner[(k + 2) % 3];
            emit(B, edge(B, A1, 0), edge(B, A2, 0));
            emit(edge(A2, B, 1), A1, A2);
            emit(edge(A1, B, 1), A1, edge(A2, B, 1));
        } else if (counts[0] == 1 && counts[1] == 2) {
            const int k = firstOf(0);
            const uint16_t B = corner[k], M1 = corner[(k + 1) % 3], M2 = corner[(k + 2) % 3];
            emit(B, edge(B, M1, 0), edge(B, M2, 0));
            freeSlot(M1);
            freeSlot(M2);
        } else if (counts[0] == 2 && counts[2] == 1) {
            const int k = firstOf(2);
            const uint16_t A = corner[k], B1 = corner[(k + 1) % 3], B2 = corner[(k + 2) % 3];
            emit(B1, B2, edge(B1, A, 0));
            emit(B2, edge(B2, A, 0), edge(B1, A, 0));
            emit(edge(A, B2, 1), A, edge(A, B1, 1));
        } else if (counts[0] == 2 && counts[1] == 1) {
            const int k = firstOf(1);
            const uint16_t M = corner[k], B1 = corner[(k + 1) % 3], B2 = corner[(k + 2) % 3];
            emit(B1, B2, edge(B1, M, 0));
            emit(edge(B1, M, 0), B2, edge(B2, M, 0));
            freeSlot(M);
        } else if (counts[1] == 1 && counts[2] == 2) {
            const int k = firstOf(1);
            const uint16_t M = corner[k], A1 = corner[(k + 1) % 3], A2 = corner[(k + 2) % 3];
            emit(edge(A2, M, 1), edge(A1, M, 1), A2);
            emit(edge(A1, M, 1), A1, A2);
            freeSlot(M);
        } else { // one above, two inside
            const int k = firstOf(2);
            const uint16_t A = corner[k], M1 = corner[(k + 1) % 3], M2 = corner[(k + 2) % 3];
            emit(edge(A, M1, 1), edge(A, M2, 1), A);
            freeSlot(M1);
            freeSlot(M2);
        }
    }
    if (overflow)
        return false; // past the 16-bit range: the chunk stays as it was
    // The loop is over and no triangle reads the old vertices any more, so the held bytes can go
    // in.
    for (auto& [slot, bytes] : reused)
        std::memcpy(V.data() + size_t(slot) * stride, bytes.data(), stride);
    // Freed slots that found no new use stay in the array unreferenced; the count does not shrink.
    // With 100 vertices, two freed slots and then five new vertices, two are reused and three
    // appended, giving 103.
    V.insert(V.end(), appended.begin(), appended.end());
    n = next;
    I = std::move(out);
    return true;
}
