/*
 * Builds three shared debug shapes and hands them out as drawable chunks. Each shape starts as
 * plain positions and triangle indices; Build then writes the positions through a vertex
 * declaration into the stream layout, and Get keeps the finished chunk in its slot.
 * InitDebugController hands the building to the control thread, though an earlier request builds
 * on its caller's thread. The controller is published through ServerBinding for its lifetime,
 * which is how GetGlobal finds it.
 */
#include "options/DebugController.h"
#include "manager/ServerBinding.h"

#include "interface/VertexDecl.h"
#include "manager/RenderServerManager.h"
#include "options/RenderOptionsState.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace E2 {

namespace {

struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { section.Unlock(); }
    Zel::CriticalSection& section;
};

struct Geometry
{
    std::vector<float> positions; // x, y, z per vertex
    std::vector<uint16_t> indices;
};

void Tri(std::vector<uint16_t>& out, int a, int b, int c)
{
    out.push_back(static_cast<uint16_t>(a));
    out.push_back(static_cast<uint16_t>(b));
    out.push_back(static_cast<uint16_t>(c));
}

Geometry Box()
{
    Geometry g;
    static const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (const auto& c : corners)
        g.positions.insert(g.positions.end(), c, c + 3);
    // Two triangles per face, each counter-clockwise seen from outside in right-handed axes.
    // Triangle 0, 3, 1 has its normal along -z, out of the z = -1 face; swapping two of its
    // corners would turn it inward.
    static const int triangles[12][3] = {{0, 3, 1}, {3, 2, 1}, {0, 1, 5}, {0, 5, 4}, {4, 5, 6}, {4, 6, 7},
                                         {7, 6, 3}, {6, 2, 3}, {1, 2, 5}, {2, 6, 5}, {0, 4, 7}, {0, 7, 3}};
    for (const auto& t : triangles)
        Tri(g.indices, t[0], t[1], t[2]);
    return g;
}

// Vertex 0 is the base centre, 1 to 20 are the rim at radius 1 and 21 is the tip at z = 1. Each
// step adds one base and one side triangle, 40 in all.
Geometry Cone()
{
    Geometry g;
    g.positions.insert(g.positions.end(), {0.0f, 0.0f, 0.0f});
    for (int k = 0; k < 20; ++k) {
        const float theta = static_cast<float>(2 * k) * 3.14159265f / 20.0f;
        g.positions.insert(g.positions.end(), {std::sin(theta), std::cos(theta), 0.0f});
    }
    g.positions.insert(g.positions.end(), {0.0f, 0.0f, 1.0f});
    for (int i = 0; i < 20; ++i) {
        // Closes the rim: at i = 19 the neighbour of vertex 20 is 1, since 21 is the tip.
        const int n = i < 19 ? i + 2 : 1;
        Tri(g.indices, 0, i + 1, n);
        Tri(g.indices, n, i + 1, 21);
    }
    return g;
}

// Vertex 0 is the pole at z = 1, nine rings of 20 vertices follow, and 181 is the opposite pole: 1
// + 9 * 20 + 1 = 182. Ring r starts at 1 + 20 * (r - 1).
Geometry Sphere()
{
    Geometry g;
    float sines[21], cosines[21];
    for (int k = 0; k <= 20; ++k) {
        const float theta = static_cast<float>(2 * k) * 3.14159265f / 20.0f;
        sines[k] = std::sin(theta);
        cosines[k] = std::cos(theta);
    }
    g.positions.insert(g.positions.end(), {0.0f, 0.0f, 1.0f});
    for (int r = 1; r <= 9; ++r) {
        const float phi = static_cast<float>(r) * 0.31415927f;
        const float s = std::sin(phi), c = std::cos(phi);
        // With x negated the rings run the other way round from the cone's rim; the triangle
        // orders below rely on that to face outward.
        for (int k = 0; k < 20; ++k)
            g.positions.insert(g.positions.end(), {-s * sines[k], s * cosines[k], c});
    }
    g.positions.insert(g.positions.end(), {0.0f, 0.0f, -1.0f});
    for (int k = 0; k < 19; ++k)
        Tri(g.indices, 0, k + 1, k + 2);
    Tri(g.indices, 0, 20, 1);
    for (int b = 0; b < 8; ++b) {
        // First vertices of two neighbouring rings: 1 and 21 for b = 0, 141 and 161 for b = 7. The
        // two Tri calls after the inner loop join the last vertex of each ring back to its first.
        const int u = 1 + 20 * b, w = 21 + 20 * b;
        for (int k = 0; k < 19; ++k) {
            Tri(g.indices, u + k, w + k, w + k + 1);
            Tri(g.indices, u + k, w + k + 1, u + k + 1);
        }
        Tri(g.indices, u + 19, w + 19, w);
        Tri(g.indices, u + 19, w, u);
    }
    for (int k = 0; k < 19; ++k)
        Tri(g.indices, 161 + k, 181, 162 + k);
    Tri(g.indices, 180, 181, 161);
    return g;
}

PrimitiveChunk* Build(const Geometry& g, const char* name)
{
    auto* chunk = new PrimitiveChunk();
    chunk->primitiveType = PrimitiveChunk::kTriangleList;
    chunk->decl = GetVertexDecl(Zel::PString("S0_P3fC01C"));
    // With no declaration the buffer is still sized, at 16 bytes a vertex, so VertexCount is right
    // but the positions stay zero.
    chunk->stride = chunk->decl && chunk->decl->GetStreamCount() ? chunk->decl->GetStream(0).stride : 16;
    const int32_t count = static_cast<int32_t>(g.positions.size() / 3);
    chunk->vertices.assign(static_cast<size_t>(count) * static_cast<size_t>(chunk->stride), 0);
    if (chunk->decl) {
        ElementCursor position = MakeElementCursor(*chunk->decl, VIT_Position, chunk->vertices.data());
        ElementCursor colour = MakeElementCursor(*chunk->decl, VIT_Color0, chunk->vertices.data());
        for (int32_t i = 0; i < count; ++i) {
            if (position.pointer)
                std::memcpy(position.pointer + i * position.stride, &g.positions[3 * i], 12);
            if (colour.pointer)
                std::memset(colour.pointer + i * colour.stride, 0, 4);
        }
    }
    chunk->indices = g.indices;
    chunk->name = name;
    return chunk;
}

} // namespace

void PrimitiveChunk::Position(int32_t i, float out[3]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    if (!decl || i < 0 || i >= VertexCount())
        return;
    ElementCursor position = MakeElementCursor(*decl, VIT_Position, const_cast<uint8_t*>(vertices.data()));
    if (position.pointer)
        std::memcpy(out, position.pointer + i * position.stride, 12);
}

uint32_t PrimitiveChunk::Colour(int32_t i) const
{
    // All bits set is the answer when the colour can't be read; Build itself writes 0.
    uint32_t c = 0xFFFFFFFFu;
    if (!decl || i < 0 || i >= VertexCount())
        return c;
    ElementCursor colour = MakeElementCursor(*decl, VIT_Color0, const_cast<uint8_t*>(vertices.data()));
    if (colour.pointer)
        std::memcpy(&c, colour.pointer + i * colour.stride, 4);
    return c;
}

DebugController::DebugController()
{
    ServerBinding::Publish(ServerBinding::kDebugController, this);
}

DebugController::~DebugController()
{
    ServerBinding::Withdraw(ServerBinding::kDebugController, this);
}

DebugController* DebugController::GetGlobal()
{
    return static_cast<DebugController*>(ServerBinding::Published(ServerBinding::kDebugController));
}

PrimitiveChunk* DebugController::Get(Shape shape)
{
    // Held across the whole build, so two threads asking at once get one chunk and one count.
    Hold hold(m_lock);
    PrimitiveChunk*& slot = shape == kBox ? m_box : shape == kSphere ? m_sphere : m_cone;
    if (!slot) {
        ++m_builds;
        slot = shape == kBox      ? Build(Box(), "SharedBoxChunk")
               : shape == kSphere ? Build(Sphere(), "SharedSphereChunk")
                                  : Build(Cone(), "SharedConeChunk");
    }
    return slot;
}

PrimitiveChunk* DebugController::GetBoxChunk()
{
    return Get(kBox);
}

PrimitiveChunk* DebugController::GetSphereChunk()
{
    return Get(kSphere);
}

PrimitiveChunk* DebugController::GetConeChunk()
{
    return Get(kCone);
}

bool DebugController::ReleaseAll()
{
    // Meant for a single call at the end: the slots keep their pointers, so a repeat would release
    // the same chunks again, and Get would return them without rebuilding.
    Hold hold(m_lock);
    for (PrimitiveChunk* chunk : {m_box, m_sphere, m_cone})
        if (chunk)
            chunk->Release();
    return true;
}

bool InitDebugController(DebugController* controller, RenderServerManager* server)
{
    SetFeature5Switch(server && server->IsFeatureSupported(5));
    // The job captures the plain controller pointer, so the controller must live until the job has
    // run.
    if (server && controller)
        server->RunOnControlThread([controller] {
            controller->GetBoxChunk();
            controller->GetSphereChunk();
            controller->GetConeChunk();
        });
    return true;
}

} // namespace E2
