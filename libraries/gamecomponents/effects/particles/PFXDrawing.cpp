/*
 * Turns the particles of a node's chunks into draw batches each time UpdateRenderData runs. It
 * gathers the particles in front of the camera, sorts them by depth with PFXRadixSorter unless the
 * mode forbids it, and packs them into uniform blocks of at most one batch size. Each block goes
 * with a render chunk and a material of its own in a single LOD, and entries left from a fuller
 * frame are removed. Between updates ShiftPosition can move the whole node. The scratch arrays and
 * the sorter come from the manager, so their contents serve only the current update.
 */
#include "PFXDrawing.h"

#include "PFXChunk.h"
#include "PFXManager.h"
#include "buffers/ClientUniformBuffer.h"
#include "buffers/ClientVertexBuffer.h"
#include "geometry/Bounds.h"
#include "interface/VertexDecl.h"
#include "mesh/ClientChunk.h"
#include "mesh/ClientLOD.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"
#include "nodes/ClientScene.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace pfxdrawing {

// Sorting can work on the bit pattern because non-negative floats keep their order when their bits
// are compared as unsigned integers.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

void Put(uint8_t* at, float v)
{
    std::memcpy(at, &v, 4);
}

// The rotation the auto-facing modes give their particles, row by row.
const float* UserRotation(uint32_t faceMode)
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const float upright[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    static const float turned[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The first match wins when several bits are set; with none, the caller sets no rotation. The
    // matrices are static, so the returned pointer stays valid.
    if (faceMode & 0x4)
        return identity;
    if (faceMode & 0x8)
        return upright;
    if (faceMode & 0x10)
        return turned;
    return nullptr;
}

} // namespace pfxdrawing

void PFXRadixSorter::Reserve(uint32_t n)
{
    if (m_capacity >= n)
        return;
    m_ranks.reset(new uint32_t[n]);
    m_ranks2.reset(new uint32_t[n]);
    m_capacity = n;
}

// A radix sort from the lowest byte up, which returns indices into keys in ascending order of
// value and leaves the keys in place. The result lies in the sorter's own arrays and is
// overwritten by the next call. The top byte gets a separate pass because it carries the sign.
const uint32_t* PFXRadixSorter::Sort(const float* keys, uint32_t n)
{
    if (n == 0 || !keys)
        return nullptr;
    Reserve(n);
    uint32_t* ranks = m_ranks.get();
    uint32_t* other = m_ranks2.get();
    for (uint32_t i = 0; i < n; ++i)
        ranks[i] = i;
    std::memset(m_histogram, 0, sizeof m_histogram);
    // One walk fills all four histograms, since the counts do not depend on the order of the keys.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t u = pfxdrawing::Bits(keys[i]);
        for (int b = 0; b < 4; ++b)
            ++m_histogram[b][(u >> (8 * b)) & 0xFF];
    }
    for (int pass = 0; pass < 3; ++pass) {
        const uint32_t* bins = m_histogram[pass];
        // A byte shared by all keys cannot change the order. Skipping the pass also skips the
        // swap, so the result may end in either array.
        if (bins[(pfxdrawing::Bits(keys[0]) >> (8 * pass)) & 0xFF] == n)
            continue;
        uint32_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            m_offsets[b] = sum;
            sum += bins[b];
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t r = ranks[i];
            // Reading in the current order and filling each bin upwards keeps ties as the earlier
            // passes left them; without that their work would be lost.
            other[m_offsets[(pfxdrawing::Bits(keys[r]) >> (8 * pass)) & 0xFF]++] = r;
        }
        std::swap(ranks, other);
    }
    // The top byte holds the sign: negative keys go first, in reverse order
    // of their bits.
    const uint32_t* top = m_histogram[3];
    const uint32_t firstTop = pfxdrawing::Bits(keys[0]) >> 24;
    if (top[firstTop] == n) {
        // The lower passes sorted these negative keys by magnitude, so the reverse is ascending.
        // -1.0 and -1.5 share the top byte 0xBF and arrive as -1.0, -1.5.
        if (firstTop >= 128)
            std::reverse(ranks, ranks + n);
    } else {
        uint32_t negatives = 0;
        for (int b = 128; b < 256; ++b)
            negatives += top[b];
        // Non-negative bins after all negatives, ascending.
        uint32_t sum = negatives;
        for (int b = 0; b < 128; ++b) {
            m_offsets[b] = sum;
            sum += top[b];
        }
        // Negative bins from the highest byte down, each bin reversed.
        sum = 0;
        for (int b = 255; b >= 128; --b) {
            sum += top[b];
            // This is the bin's end, because the loop below counts down and so reverses it. With 3
            // keys of top byte 0xC0 and 2 of 0xBF, the bins end at 3 and 5, and the non-negative
            // keys start at 5.
            m_offsets[b] = sum;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t r = ranks[i];
            const uint32_t b = pfxdrawing::Bits(keys[r]) >> 24;
            if (b < 128)
                other[m_offsets[b]++] = r;
            else
                other[--m_offsets[b]] = r;
        }
        std::swap(ranks, other);
    }
    // The sorter keeps both arrays; whichever holds the result is returned.
    return ranks;
}

PFXChunkNode::PFXChunkNode(CXAutoReference<ClientMaterial> nodeMaterial, PFXManager* manager, uint32_t mode,
                           ClientScene* scene)
    : material(std::move(nodeMaterial)), faceMode(mode), streaks((mode & 0x42) != 0), m_manager(manager), m_scene(scene)
{
    m_mesh = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
    m_node = CXAutoReference<ClientGeometryNode>::Adopt(new ClientGeometryNode());
    m_lod = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
    m_mesh->SetLODCount(1, false);
    m_mesh->SetLOD(0, m_lod.Get(), FLT_MAX);
    ObjectBounds bounds;
    E2::InitBoundsFromBox(bounds, BoxBounds{{-10000, -10000, -10000}, {10000, 10000, 10000}});
    m_mesh->SetBounds(bounds);
    m_node->SetNodeFlags(0x801);
    m_node->SetMesh(m_mesh.Get());
    m_node->SetPosition(Zel::Vector3{0, 0, 0});
    if (m_scene)
        m_scene->AddNode(m_node.Get());
}

PFXChunkNode::~PFXChunkNode()
{
    if (m_scene)
        m_scene->RemoveNode(m_node.Get());
}

bool PFXChunkNode::RemoveChunk(PFXChunk* chunk)
{
    chunks.erase(std::remove(chunks.begin(), chunks.end(), chunk), chunks.end());
    return chunks.empty();
}

void PFXChunkNode::ShiftPosition(const float shift[3])
{
    // The packed positions are relative to the origin cell of the last update. Moving the node
    // corrects them all at once until the next update packs them anew.
    const Zel::Vector3& at = m_node->GetPosition();
    m_node->SetPosition(Zel::Vector3{at.x + shift[0], at.y + shift[1], at.z + shift[2]});
    positionDirty = true;
}

CXAutoReference<ClientMaterial> PFXChunkNode::CreateChunkMaterial()
{
    static const Zel::PString kTexture("texture0");
    static const Zel::PString kUserRotation("userRotation");
    // Each render chunk needs its own material, because UpdateRenderData attaches that batch's
    // particle block to it; a shared one would hold only the last block.
    auto made = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
    if (!material.Get())
        return made;
    made->SetDescriptor(material->GetDescriptor());
    made->SetTexture(kTexture, material->GetTexture(kTexture).Get());
    if (const float* rotation = pfxdrawing::UserRotation(faceMode)) {
        MaterialParameter parameter;
        parameter.type = 10;
        parameter.count = 1;
        parameter.value = rotation;
        made->SetParameter(kUserRotation, parameter);
    }
    return made;
}

void PFXChunkNode::AddRenderChunk()
{
    auto chunk = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
    if (faceMode & 0x5E)
        chunk->SetIntParam(2);
    // Chunk and material are added together so that one batch number finds both.
    m_lod->AddChunk(chunk.Get());
    m_lod->AddMaterial(CreateChunkMaterial().Get());
    // New counts start at 0, which no batch has, so the first use builds a vertex buffer.
    if (vertexCounts.size() < m_lod->GetChunkCount())
        vertexCounts.resize(m_lod->GetChunkCount(), 0);
}

void PFXChunkNode::UpdateRenderData(WorldCoordinate::CellPair originCell, const WorldCoordinate& camera,
                                    const Zel::Quaternion& cameraOrientation)
{
    size_t total = 0;
    for (PFXChunk* chunk : chunks)
        if (chunk->emitter->visible)
            total += chunk->particles.size();
    uint32_t batch = 0;
    if (total > 0) {
        std::vector<float>& depths = m_manager->DepthScratch();
        std::vector<uint32_t>& keys = m_manager->KeyScratch();
        if (depths.size() < total)
            depths.resize(total);
        if (keys.size() < total)
            keys.resize(total);
        Zel::Vector3 view;
        cameraOrientation.Rotate(view, Zel::Vector3{0, 0, -1});
        const float length = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
        const float unit[3] = {view.x / length, view.y / length, view.z / length};
        uint32_t taken = 0;
        for (size_t j = 0; j < chunks.size(); ++j) {
            PFXChunk* chunk = chunks[j];
            if (!chunk->emitter->visible)
                continue;
            const WorldCoordinate::Vector cam = camera.Difference(chunk->origin);
            for (size_t i = 0; i < chunk->particles.size(); ++i) {
                const float* p = chunk->particles[i].position;
                const float depth = unit[0] * (p[0] - cam.x) + unit[1] * (p[1] - cam.y) + unit[2] * (p[2] - cam.z);
                if (depth >= 0) {
                    depths[taken] = depth;
                    // The key packs chunk and particle number: chunk 2, particle 5 gives 131077.
                    // The particle number must stay below 65536, or it would run into the chunk's
                    // half.
                    keys[taken] = (uint32_t(j) << 16) + uint32_t(i);
                    ++taken;
                }
            }
        }
        // Without a sort the particles are packed in reverse order of gathering. When nothing was
        // taken, Sort returns null and the packing loop does not run.
        const uint32_t* order = (faceMode & 0x200) ? nullptr : m_manager->Sorter().Sort(depths.data(), taken);
        float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
        float high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        std::vector<std::array<float, 3>> rel(chunks.size());
        for (size_t j = 0; j < chunks.size(); ++j) {
            const WorldCoordinate& o = chunks[j]->origin;
            rel[j] = {CellDifferenceMetres(o.cellX, originCell.x) + o.x,
                      CellDifferenceMetres(o.cellY, originCell.y) + o.y, o.z};
        }
        const uint32_t size = streaks ? kStreakBytes : kBillboardBytes;
        const uint32_t perBatch = std::max<uint32_t>(1, m_manager->GetBatchSize());
        uint32_t remaining = taken;
        while (remaining > 0) {
            const uint32_t d = std::min(remaining, perBatch);
            auto* data = new uint8_t[size_t(size) * d]();
            uint8_t* out = data;
            // Walks the ascending depths from the end, so the farthest particles are packed first.
            // With 2500 particles and a batch size of 1000, the batches take places 2499 to 1500,
            // 1499 to 500 and 499 to 0.
            for (uint32_t k = remaining; k-- > remaining - d;) {
                const uint32_t key = keys[order ? order[k] : k];
                const size_t j = key >> 16;
                const PFXParticle& r = chunks[j]->particles[key & 0xFFFF];
                const float at[3] = {rel[j][0] + r.position[0], rel[j][1] + r.position[1], rel[j][2] + r.position[2]};
                for (int c = 0; c < 3; ++c)
                    pfxdrawing::Put(out + 4 * c, at[c]);
                if (streaks) {
                    const float speed = std::sqrt(r.velocity[0] * r.velocity[0] + r.velocity[1] * r.velocity[1] +
                                                  r.velocity[2] * r.velocity[2]);
                    float s[3] = {0, 0, 0};
                    // s points against the motion and is as long as the radius: velocity (0, 0,
                    // -10) and radius 0.5 give (0, 0, 0.5). A particle at rest keeps zeros, which
                    // avoids a division by zero.
                    if (speed > 0)
                        for (int c = 0; c < 3; ++c)
                            s[c] = -r.radius * r.velocity[c] / speed;
                    const float cross[3] = {s[1] * unit[2] - s[2] * unit[1], s[2] * unit[0] - s[0] * unit[2],
                                            s[0] * unit[1] - s[1] * unit[0]};
                    const float cl = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
                    for (int c = 0; c < 3; ++c) {
                        pfxdrawing::Put(out + 16 + 4 * c, s[c]);
                        // The width vector is perpendicular to both motion and view and has length
                        // r.size. It is zero when the streak lies along the view, where the cross
                        // product has no direction.
                        pfxdrawing::Put(out + 32 + 4 * c, cl > 0 ? -r.size * cross[c] / cl : 0.0f);
                        pfxdrawing::Put(out + 48 + 4 * c, r.colour[c]);
                    }
                    pfxdrawing::Put(out + 60, r.colour[3]);
                } else {
                    pfxdrawing::Put(out + 16, r.size);
                    pfxdrawing::Put(out + 20, r.radius);
                    pfxdrawing::Put(out + 24, std::sin(r.rotation));
                    pfxdrawing::Put(out + 28, std::cos(r.rotation));
                    for (int c = 0; c < 4; ++c)
                        pfxdrawing::Put(out + 32 + 4 * c, r.colour[c]);
                }
                const float reach = r.size + r.radius;
                for (int c = 0; c < 3; ++c) {
                    low[c] = std::min(low[c], at[c] - reach);
                    high[c] = std::max(high[c], at[c] + reach);
                }
                out += size;
            }
            if (batch >= m_lod->GetChunkCount())
                AddRenderChunk();
            // The vertex buffer depends only on the number of particles, six vertices each, so it
            // is rebuilt only when that number changes. The particle data itself travels in the
            // uniform block.
            if (vertexCounts[batch] != 6 * d) {
                vertexCounts[batch] = 6 * d;
                auto vertices = CXAutoReference<ClientVertexBuffer>::Adopt(
                    new ClientVertexBuffer(E2::GetVertexDecl(Zel::PString("NoVertex"))));
                vertices->SetVertexCount(6 * d);
                m_lod->GetChunk(batch)->SetVertexBuffer(vertices.Get());
            }
            auto uniforms = CXAutoReference<ClientUniformBuffer>::Adopt(new ClientUniformBuffer());
            // The server takes the block (and frees it, also when it refuses).
            uniforms->LoadData(data, size * d, ClientBuffer::kModeTransient);
            static const Zel::PString kParticleData("PFXParticleData");
            if (ClientMaterial* chunkMaterial = m_lod->GetMaterial(batch).Get())
                chunkMaterial->SetObject(kParticleData, uniforms.Get());
            remaining -= d;
            ++batch;
        }
        ObjectBounds bounds;
        E2::InitBoundsFromBox(bounds, BoxBounds{{low[0], low[1], low[2]}, {high[0], high[1], high[2]}});
        m_mesh->SetBounds(bounds);
    }
    // Removing from the end leaves the other batch numbers as they are. The count returns to 0 so
    // that a render chunk added later under this number gets a vertex buffer again.
    while (m_lod->GetChunkCount() > batch) {
        const uint32_t last = m_lod->GetChunkCount() - 1;
        m_lod->RemoveEntry(last);
        if (last < vertexCounts.size())
            vertexCounts[last] = 0;
    }
    // The new blocks are already relative to originCell, so a shift left on the node would be
    // applied on top of them.
    if (positionDirty) {
        m_node->SetPosition(Zel::Vector3{0, 0, 0});
        positionDirty = false;
    }
}
