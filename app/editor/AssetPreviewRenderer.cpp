/*
 * Turns an asset's mesh file or a stitched track into coloured triangles with a bounding box, and
 * draws such triangles into an RGB picture on a render server. The two loaders fill a PreviewMesh,
 * which Draw then takes as its mesh or as its overlay. Start must succeed before Draw, since it
 * fixes the picture's size and settles which server is used. Draw moves the triangles into the
 * eye's space itself, builds a scene for that one call, reads the picture back and releases what
 * it made. Failures return false with a text in error.
 */
#include "AssetPreviewRenderer.h"

#include "PictureServer.h"
#include "manager/RenderServerManager.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "chunks/IndexedMeshFile.h"
#include "context/RenderStateTables.h"
#include "containers/TagContainer.h"
#include "events/ZelEventThreadManager.h"
#include "files/HolvarAssetAccessor.h"
#include "geometry/Bounds.h"
#include "meshes/MeshRenderMaterial.h"
#include "stitched/StitchedMeshBuffers.h"
#include "stitched/StitchedMeshRequest.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "loader/RenderServerInterface.h"
#include "persistence/W2WorldFileIO.h"
#include "client/ClientDrawing.h"
#include "server/ServerInterfaceMain.h"
#include "streams/CXStreamHolvarAsset.h"
#include "system/ZelParamList.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/TextureExtractor.h"
#include "textures/TextureFile.h"
#include "threads/ZelClock.h"
#include "views/RenderView.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace assetpreview {

using Point = std::array<float, 3>;

Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point Cross(const Point& a, const Point& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Point Unit(const Point& a)
{
    const float l = std::sqrt(Dot(a, a));
    // A vector too short to divide by becomes straight up, so a triangle without area still gets a
    // usable normal.
    return l > 1e-12f ? Point{a[0] / l, a[1] / l, a[2] / l} : Point{0, 0, 1};
}

// Towards the sun: south-east and high.
const Point kToSun = Unit({0.4f, -0.5f, 0.8f});

std::vector<uint8_t> ReadAssetFile(HolvarAssetAccessor& accessor, const char* name)
{
    // Callers judge the outcome by the bytes: LoadPreviewMesh tests for an empty result, and
    // TextureColour turns grey when no level is found in them.
    std::vector<uint8_t> bytes;
    W2WorldFileIO::ReadWhole(accessor, name, bytes);
    return bytes;
}

// The centre texel of a compiled uncompressed texture's full-size level, red
// in the low byte; grey for any other file.
uint32_t TextureColour(HolvarAssetAccessor& accessor, const char* name)
{
    constexpr uint32_t kGrey = 0xFF808080u;
    const std::vector<uint8_t> t = ReadAssetFile(accessor, name);
    texturefile::FullLevel level;
    if (!texturefile::FindFullRGBALevel(t, level))
        return kGrey;
    // Four bytes a texel, row by row: in a 4 by 4 level the centre is row 2, column 2, so (2 * 4 +
    // 2) * 4 = 40 bytes past the level's start. The file's order is blue, green, red, which is why
    // bytes 0 and 2 change places below.
    const size_t at = level.offset + (size_t(level.height / 2) * level.width + level.width / 2) * 4;
    return uint32_t(t[at + 2]) | uint32_t(t[at + 1]) << 8 | uint32_t(t[at]) << 16 | 0xFF000000u;
}

// A vertex of the built-in lit format "S0_P3fC01CN3fTg3fT02f".
struct LitVertex
{
    // The fields are uploaded as raw bytes, so their order and sizes must follow the format
    // string: 12 + 4 + 12 + 12 + 8 = 48 bytes.
    float position[3];
    uint32_t colour;
    float normal[3];
    float tangent[3];
    float texture[2];
};
static_assert(sizeof(LitVertex) == 48, "the lit format's stride");

} // namespace assetpreview

bool LoadPreviewMesh(const KUID& asset, PreviewMesh& mesh, std::string& error)
{
    using namespace assetpreview;
    // Cleared before anything can fail, so a caller that reuses a mesh never keeps the previous
    // asset's triangles after an error.
    mesh = PreviewMesh{};
    KOBAssetHandle handle;
    if (asset.IsNull() || !KOBAssetHandle::Open(handle, asset, kKOBOpenQuiet, nullptr)) {
        error = "the asset is not installed";
        return false;
    }
    const CXAutoReference<HolvarAssetAccessor> accessor = handle.GetAccessor();
    const TagContainer table = KOBGetAssetConfig(asset).GetSoup(TagContainer::MakeTagName("mesh-table"));
    Zel::PString name = table.GetSoup(TagContainer::MakeTagName("default")).GetString(TagContainer::MakeTagName("mesh"));
    // Without a mesh under "default", the table's entries are tried in order and the first one
    // that names a mesh wins.
    for (uint64_t i = 0; (name.Length() == 0) && i < table.GetTagCount(); ++i)
        name = table.GetSoup(table.GetTagName(i)).GetString(TagContainer::MakeTagName("mesh"));
    if (!accessor || (name.Length() == 0)) {
        error = "the asset names no mesh";
        return false;
    }
    // Declared ahead of the buffer that wraps it, so the bytes are still there for as long as the
    // buffer is.
    std::vector<uint8_t> bytes = ReadAssetFile(*accessor, name.TextOrEmpty());
    Zel::MemoryBuffer buffer;
    buffer.Wrap(bytes.data(), uint32_t(bytes.size()));
    buffer.SetName(Zel::String(name.TextOrEmpty()));
    IndexedMeshFile file;
    if (bytes.empty() || !ReadIndexedMeshFile(buffer, file)) {
        error = std::string("the mesh ") + name.TextOrEmpty() + " does not read";
        return false;
    }
    bool any = false;
    for (const IndexedMeshChunk& chunk : file.chunks) {
        // A chunk has one flat colour, sampled from its first texture; the triangles carry no
        // texture coordinates.
        const uint32_t colour = chunk.material.textures.empty()
                                    ? 0xFF808080u
                                    : TextureColour(*accessor, chunk.material.textures[0].fileName.TextOrEmpty());
        const IndexedMeshGeometry& g = chunk.geometry;
        // File normals are used only when there is one for each position; otherwise each triangle
        // falls back to its face normal.
        const bool normals = g.normals.size() == g.positions.size();
        for (size_t i = 0; i + 2 < g.indices.size(); i += 3) {
            const size_t at[3] = {g.indices[i], g.indices[i + 1], g.indices[i + 2]};
            // Positions are a flat list of floats, three to a vertex. With 4 vertices there are
            // 12: index 3 needs (3 + 1) * 3 = 12 and passes, index 4 needs 15 and its triangle is
            // skipped.
            if ((std::max({at[0], at[1], at[2]}) + 1) * 3 > g.positions.size())
                continue;
            PreviewMesh::Triangle t{};
            t.colour = colour;
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k) {
                    const float p = g.positions[at[c] * 3 + size_t(k)];
                    t.corner[c][k] = p;
                    // The first corner seeds the box, so the box does not stretch to a point the
                    // mesh never touches. The flag is raised only after the third axis, because
                    // all three axes have to be seeded.
                    mesh.boxMin[k] = any ? std::min(mesh.boxMin[k], p) : p;
                    mesh.boxMax[k] = any ? std::max(mesh.boxMax[k], p) : p;
                    if (k == 2)
                        any = true;
                }
            // The cross product of the two edges leaving corner 0. Corners (0,0,0), (1,0,0),
            // (0,1,0) give (0,0,1), so counter-clockwise corners face the viewer.
            const Point face = Unit(Cross(Sub({t.corner[1][0], t.corner[1][1], t.corner[1][2]},
                                              {t.corner[0][0], t.corner[0][1], t.corner[0][2]}),
                                          Sub({t.corner[2][0], t.corner[2][1], t.corner[2][2]},
                                              {t.corner[0][0], t.corner[0][1], t.corner[0][2]})));
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k)
                    t.normal[c][k] = normals ? g.normals[at[c] * 3 + size_t(k)] : face[size_t(k)];
            mesh.triangles.push_back(t);
        }
    }
    if (mesh.Empty()) {
        error = std::string("the mesh ") + name.TextOrEmpty() + " holds no triangle";
        return false;
    }
    return true;
}

bool PreviewMeshOfTrack(const StitchedMeshBuffers& stitched, int16_t cellX, int16_t cellY, const double centre[3],
                        PreviewMesh& mesh, std::string& error)
{
    using namespace assetpreview;
    mesh = PreviewMesh{};
    // Finds the byte offset of a usage in stream 0, or -1. Only float elements with at least three
    // components count, because the reader below copies three floats.
    auto offsetOf = [](const E2::VertexDecl& decl, int32_t usage) {
        if (decl.GetStreamCount() == 0)
            return -1;
        for (const E2::VertexDecl::Element& e : decl.GetStream(0).elements)
            if (e.usage == usage && e.type == VDT_f && e.count >= 3)
                return int32_t(e.offset);
        return -1;
    };
    bool any = false;
    // All work on the buffers is done inside the callback, and what is kept is copied into the
    // mesh, so nothing refers to the spans afterwards.
    stitched.ReadBuffers([&](std::span<const StitchedBufferRead> buffers) {
        for (const StitchedBufferRead& b : buffers) {
            const int32_t position = b.decl ? offsetOf(*b.decl, VIT_Position) : -1;
            const int32_t normal = b.decl ? offsetOf(*b.decl, VIT_Normal) : -1;
            // The sign is tested before the cast to an unsigned size. The three floats must also
            // end within the stride: at stride 32, offset 20 fits and offset 24 does not.
            if (position < 0 || b.stride == 0 || size_t(position) + 12 > b.stride)
                continue;
            const bool normals = normal >= 0 && size_t(normal) + 12 <= b.stride;
            const size_t count = b.vertices.size() / b.stride;
            uint32_t colour = 0xFF808080u;
            // The whole buffer takes one colour, from the material's first texture, looked up in
            // the asset of the buffer's first piece. If any step fails the grey stays.
            const StitchedMeshRequest* request = b.pieces.empty() ? nullptr : b.pieces.front().request;
            if (request && b.material && !b.material->GetTextureFiles().empty()) {
                KOBAssetHandle handle;
                if (KOBAssetHandle::Open(handle, request->asset, kKOBOpenQuiet, nullptr))
                    if (const CXAutoReference<HolvarAssetAccessor> accessor = handle.GetAccessor())
                        colour = TextureColour(*accessor, b.material->GetTextureFiles().front().Text());
            }
            // From the buffer's cell to the centre's.
            const float shift[3] = {float(double(int32_t(b.cellX) - cellX) * 720.0 - centre[0]),
                                    float(double(int32_t(b.cellY) - cellY) * 720.0 - centre[1]), float(-centre[2])};
            // Copied byte by byte, since a float at this offset in raw vertex data need not be
            // aligned.
            auto read = [&](size_t vertex, int32_t offset, float(&out)[3]) {
                std::memcpy(out, b.vertices.data() + vertex * b.stride + size_t(offset), sizeof out);
            };
            for (size_t i = 0; i + 2 < b.indices.size(); i += 3) {
                const size_t at[3] = {b.indices[i], b.indices[i + 1], b.indices[i + 2]};
                // The count is of whole vertices: 100 bytes at stride 32 hold 3, so a triangle
                // using index 3 is skipped.
                if (std::max({at[0], at[1], at[2]}) >= count)
                    continue;
                PreviewMesh::Triangle t{};
                t.colour = colour;
                for (int c = 0; c < 3; ++c) {
                    read(at[c], position, t.corner[c]);
                    for (int k = 0; k < 3; ++k) {
                        // The corner itself is moved as well as measured, so mesh and box are both
                        // relative to the centre. A buffer one cell further along x, with the
                        // centre at x = 100, is shifted by 720 - 100 = 620.
                        const float p = t.corner[c][k] += shift[k];
                        mesh.boxMin[k] = any ? std::min(mesh.boxMin[k], p) : p;
                        mesh.boxMax[k] = any ? std::max(mesh.boxMax[k], p) : p;
                    }
                    any = true;
                }
                const Point face = Unit(Cross(Sub({t.corner[1][0], t.corner[1][1], t.corner[1][2]},
                                                  {t.corner[0][0], t.corner[0][1], t.corner[0][2]}),
                                              Sub({t.corner[2][0], t.corner[2][1], t.corner[2][2]},
                                                  {t.corner[0][0], t.corner[0][1], t.corner[0][2]})));
                for (int c = 0; c < 3; ++c) {
                    // Normals are directions and take no shift. They are stored as read, because
                    // Draw brings them to unit length.
                    if (normals)
                        read(at[c], normal, t.normal[c]);
                    else
                        for (int k = 0; k < 3; ++k)
                            t.normal[c][k] = face[size_t(k)];
                }
                mesh.triangles.push_back(t);
            }
        }
    });
    if (mesh.Empty()) {
        error = "the track built no mesh";
        return false;
    }
    return true;
}

struct AssetPreviewRenderer::Server
{
    // The server the pictures are drawn on: its own (own), or the program's
    // running one, which it does not stop.
    std::unique_ptr<E2::PictureServer> own;
    E2::RenderServerManager* running = nullptr;

    // A program's server is compared with the published one before it is dereferenced, so a
    // pointer kept from Start is not followed once that server has been replaced or withdrawn.
    bool IsUp() const
    {
        // The program's server, while it is still the published one and not stopping.
        return own ? own->IsUp()
                   : running && running == E2::RenderServerManager::GetPublished() && !running->IsShuttingDown() &&
                         running->GetLoadState() == E2::RenderServerManager::kLoadReady;
    }
    // Call this only after IsUp has returned true; with neither server set there is nothing to
    // dereference.
    E2::RenderServerManager& Manager() { return own ? own->Manager() : *running; }
};

AssetPreviewRenderer::AssetPreviewRenderer() = default;

AssetPreviewRenderer::~AssetPreviewRenderer()
{
    // Asked before the reset, because the answer is read from the object being destroyed.
    const bool own = DrawsOnItsOwnServer();
    m_server.reset();
    // The event threads are the program's while its server runs.
    if (own)
        Zel::EventThreadManager::DeleteExisting();
}

bool AssetPreviewRenderer::DrawsOnItsOwnServer() const
{
    return m_server && m_server->own;
}

bool AssetPreviewRenderer::Start(int32_t width, int32_t height, const std::string& shaderFolder, std::string& error)
{
    // Sides from 1 to 4096 are accepted. A refused size returns before anything changes, so an
    // earlier server and size stay in use.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        error = "the picture's size is out of range";
        return false;
    }
    m_width = width;
    m_height = height;
    // A server of its own goes first, so it is never taken for the program's.
    m_server.reset();
    m_server = std::make_unique<Server>();
    E2::RenderServerManager* running = E2::RenderServerManager::GetPublished();
    // The program's server is borrowed only when it has finished loading and its interface is the
    // current one. In any other state a separate server is started.
    if (running && running->GetLoadState() == E2::RenderServerManager::kLoadReady && running->GetInterface() &&
        E2::ServerInterface::Get() == running->GetInterface()) {
        m_server->running = running;
        return true;
    }
    m_server->own = std::make_unique<E2::PictureServer>();
    if (!m_server->own->Start(width, height, shaderFolder)) {
        error = "the preview's render server did not start";
        return false;
    }
    return true;
}

bool AssetPreviewRenderer::Draw(const PreviewMesh& mesh, const double eyeAt[3], const double targetAt[3],
                                PreviewPicture& picture, std::string& error, const PreviewLight& light,
                                const PreviewMesh* overlay)
{
    using namespace E2;
    using namespace assetpreview;
    // Checked at each draw, because a borrowed server can stop at any time after Start.
    if (!m_server || !m_server->IsUp()) {
        error = "no render server";
        return false;
    }
    const Point eye{float(eyeAt[0]), float(eyeAt[1]), float(eyeAt[2])};
    const Point target{float(targetAt[0]), float(targetAt[1]), float(targetAt[2])};
    const Point look = Sub(target, eye);
    // Distances up to about 0.0001 are refused, since they give no direction to look in. The
    // negated comparison also catches values that are not numbers.
    if (!(Dot(look, look) > 1e-8f)) {
        error = "the eye is the target";
        return false;
    }
    const bool overlaid = overlay && !overlay->Empty();
    // With nothing to draw the picture is filled with the sky colour directly, and no scene is
    // built.
    if (mesh.Empty() && !overlaid) {
        picture.width = m_width;
        picture.height = m_height;
        picture.rgb.resize(size_t(m_width) * size_t(m_height) * 3);
        for (size_t at = 0; at < picture.rgb.size(); at += 3)
            std::memcpy(&picture.rgb[at], kSky, 3);
        return true;
    }
    // The view's space: x right, y up, looking down -z; straight down, north is up.
    const Point forward = Unit(look);
    const Point side = Cross(forward, {0, 0, 1});
    // Looking straight down, forward is parallel to the z axis and the first cross product
    // vanishes. Crossing (0,0,-1) with (0,1,0) instead gives right = (1,0,0), and from that up =
    // (0,1,0).
    const Point right = Dot(side, side) > 1e-8f ? Unit(side) : Unit(Cross(forward, {0, 1, 0}));
    const Point up = Cross(right, forward);
    // Rotates a world direction into the view's axes. Looking along +y, a point 10 units ahead
    // becomes (0, 0, -10), so what lies in front has a negative z.
    const auto direction = [&](const Point& n) { return Point{Dot(n, right), Dot(n, up), -Dot(n, forward)}; };

    // Far to near; both windings, so no face is culled.
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool bounded = false;
    const auto build = [&](const std::vector<PreviewMesh::Triangle>& triangles, bool unlit,
                           std::vector<LitVertex>& vertices, std::vector<uint16_t>& indices) {
        std::vector<std::pair<float, const PreviewMesh::Triangle*>> order;
        for (const PreviewMesh::Triangle& t : triangles) {
            const Point centre{(t.corner[0][0] + t.corner[1][0] + t.corner[2][0]) / 3,
                               (t.corner[0][1] + t.corner[1][1] + t.corner[2][1]) / 3,
                               (t.corner[0][2] + t.corner[1][2] + t.corner[2][2]) / 3};
            const Point d = Sub(centre, eye);
            order.emplace_back(Dot(d, d), &t);
        }
        // Squared distances order the same as distances, so no root is taken. The stable sort
        // keeps triangles at equal distance in their given order, so repeated draws agree.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [distance, t] : order) {
            // Indices are 16 bits wide, so a chunk has a vertex limit. The test is made for three
            // vertices at once, so a triangle goes in whole or not at all.
            if (vertices.size() + 3 > kMaxMeshChunkVertices)
                break;
            const uint16_t base = uint16_t(vertices.size());
            for (int c = 0; c < 3; ++c) {
                // The eye is subtracted here, which puts it at the origin. That is why the node
                // below sits at zero and the camera is given a frustum but no position.
                Point p = direction(Sub({t->corner[c][0], t->corner[c][1], t->corner[c][2]}, eye));
                Point n = unlit ? Point{0, 0, 1} : Unit({t->normal[c][0], t->normal[c][1], t->normal[c][2]});
                // Turned to the eye: either side shows lit as seen.
                if (!unlit && Dot(n, Sub(eye, {t->corner[c][0], t->corner[c][1], t->corner[c][2]})) < 0.0f)
                    n = {-n[0], -n[1], -n[2]};
                n = direction(n);
                // The helper axis must not be parallel to the normal or the cross product would
                // vanish: a normal of (1,0,0) takes the y axis, one of (0,0,1) the x axis.
                const Point across = std::fabs(n[0]) < 0.9f ? Point{1, 0, 0} : Point{0, 1, 0};
                const Point tangent = Unit(Cross(across, n));
                vertices.push_back({{p[0], p[1], p[2]},
                                    t->colour,
                                    {n[0], n[1], n[2]},
                                    {tangent[0], tangent[1], tangent[2]},
                                    {0.0f, 0.0f}});
                for (int k = 0; k < 3; ++k) {
                    lo[k] = !bounded ? p[size_t(k)] : std::min(lo[k], p[size_t(k)]);
                    hi[k] = !bounded ? p[size_t(k)] : std::max(hi[k], p[size_t(k)]);
                    bounded = true;
                }
            }
            // The same three vertices serve both windings: with base 3 the indices are 3, 4, 5 and
            // 3, 5, 4.
            for (uint16_t i : {0, 1, 2, 0, 2, 1})
                indices.push_back(uint16_t(base + i));
        }
    };
    std::vector<LitVertex> vertices, overlayVertices;
    std::vector<uint16_t> indices, overlayIndices;
    build(mesh.triangles, false, vertices, indices);
    if (overlaid)
        build(overlay->triangles, true, overlayVertices, overlayIndices);

    ServerInterfaceMain* iface = m_server->Manager().GetInterface();
    VertexDecl* decl = GetVertexDecl(Zel::PString("S0_P3fC01CN3fTg3fT02f"));
    // From here on failures only clear this flag instead of returning, so the releases at the end
    // are reached on each path.
    bool ok = decl != nullptr;
    uint64_t lod = iface->RegisterClientObject(KindMeshLOD, Zel::String());
    uint64_t renderMesh = iface->RegisterClientObject(KindRenderMesh, Zel::String());
    // One chunk for the mesh's faces (lit), one for the overlays (unlit, after them).
    struct Part
    {
        // Zero means not created; the release loop at the end relies on it to pass over a part
        // that was skipped.
        uint64_t vertices = 0, indices = 0, chunk = 0, material = 0;
    };
    Part parts[2];
    int32_t chunks = 0;
    for (int i = 0; i < 2 && ok; ++i) {
        const std::vector<LitVertex>& v = i == 0 ? vertices : overlayVertices;
        const std::vector<uint16_t>& x = i == 0 ? indices : overlayIndices;
        if (v.empty())
            continue;
        Part& part = parts[i];
        part.vertices =
            LoadClientBuffer(*iface, KindVertexBuffer, v.data(), uint32_t(v.size()), sizeof(LitVertex), decl);
        part.indices = LoadClientBuffer(*iface, KindIndexBuffer, x.data(), uint32_t(x.size()), 2, nullptr);
        // Both buffers must have arrived before the chunk refers to them.
        ok = WaitForClientBuffer(*iface, part.vertices) && WaitForClientBuffer(*iface, part.indices);
        part.chunk = iface->RegisterClientObject(KindChunk, Zel::String());
        part.material = iface->RegisterClientObject(KindMaterial, Zel::String());
        if (!ok)
            break;
        iface->SetChunkVertexBuffer(part.chunk, 0, true, part.vertices);
        iface->SetChunkIndexBuffer(part.chunk, part.indices);
        iface->SetChunkPrimitive(part.chunk, kPrimitiveTriangles);
        iface->SetMaterialDescriptor(
            part.material, RenderIface::RenderMaterialDescriptor(Zel::PString(i == 0 ? "ZeroTex" : "UnlitZeroTex"),
                                                                 Zel::PString("preview")));
        if (i == 0) {
            // Static, so the parameter's pointer stays valid after this block ends.
            static const float white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 0};
            MaterialParameter value;
            value.type = 7; // four floats: a colour
            value.count = 1;
            value.value = white;
            iface->SetMaterialParameter(part.material, Zel::PString("matDiffuse"), value);
            value.value = none;
            iface->SetMaterialParameter(part.material, Zel::PString("matSpecular"), value);
        }
        // Slots are numbered by parts in use, not by the loop: with an empty mesh the overlay
        // takes slot 0.
        iface->SetLODChunk(lod, chunks, true, part.chunk);
        iface->SetLODMaterial(lod, chunks, true, part.material);
        ++chunks;
    }
    iface->SetMeshLODCount(renderMesh, 1);
    iface->SetMeshLOD(renderMesh, 0, lod, 100000.0f);
    ObjectBounds bounds;
    bounds.centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    bounds.halfExtents = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
    iface->SetMeshBounds(renderMesh, bounds);

    uint64_t sceneHandle = iface->RegisterClientObject(KindScene, Zel::String());
    uint64_t node = iface->RegisterClientObject(KindGeometryNode, Zel::String());
    iface->SetNodePosition(node, {0, 0, 0});
    iface->SetNodeGeometry(node, renderMesh);
    iface->AddNodeToScene(sceneHandle, node);
    {
        // The light's direction is turned into view space like the vertices, and negated because
        // it runs from the sun. The upward part of the unit sun vector is about 0.78, so a sun
        // colour of 1 is raised to about 1.28 to come out as 1 on a level face.
        const Point travels = direction({-kToSun[0], -kToSun[1], -kToSun[2]});
        // The scene's sun is scaled so that a face turned straight up gets the sun's colour.
        const float sun[4] = {light.sun[0] / kToSun[2], light.sun[1] / kToSun[2], light.sun[2] / kToSun[2], 1.0f};
        const float ambient[4] = {light.ambient[0], light.ambient[1], light.ambient[2], 1.0f};
        iface->SetSceneLight(sceneHandle, {travels[0], travels[1], travels[2]}, sun, ambient);
    }
    uint64_t camera = iface->RegisterClientObject(KindCamera, Zel::String());
    // Near and far around the mesh, so a small asset keeps its depth detail.
    const float reach = std::max(-lo[2], 1.0f);
    const float kNear = std::clamp(std::max(-hi[2], 0.0f) * 0.5f, 0.05f, 5.0f);
    // The smallest z belongs to the farthest corner: at -20 the reach is 20 and the far plane lies
    // at 50.
    const float kFar = reach * 2.0f + 10.0f;
    const float top = kNear * std::tan(kVerticalFov / 2.0f);
    // This is the half-width at the near plane, not a ratio: a picture 800 by 400 makes it twice
    // the half-height.
    const float aspect = top * float(m_width) / float(m_height);
    iface->SetCameraFrustum(camera, kNear, kFar, -aspect, aspect, top, -top);

    uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
    RenderTextureBuffer* texture = nullptr;
    // The target is created only once the view has been queued, and a refusal at either step skips
    // the drawing.
    if (ok && iface->InitView(view, 8, 4, m_width, m_height, camera) == ServerInterfaceMain::kResultQueued) {
        texture = m_server->Manager().CreateTextureBuffer();
        ok = iface->CreateViewTarget(view, reinterpret_cast<uint64_t>(texture), RenderView::kUpdateOnDemand, m_width,
                                     m_height) == ServerInterfaceMain::kResultQueued;
    } else {
        ok = false;
    }
    if (ok) {
        const float sky[4] = {kSky[0] / 255.0f, kSky[1] / 255.0f, kSky[2] / 255.0f, 1.0f};
        iface->SetViewClearColour(view, sky);
        iface->SetViewScene(view, sceneHandle);
        iface->SetViewCamera(view, camera);
        iface->SetViewEnabled(view, 1);
        // The read-back is given 60 seconds. The picture's width and height are set only on
        // success.
        ok = ReadBackViewRGB(*iface, view, m_width, m_height, std::chrono::seconds(60), picture.rgb);
        if (ok) {
            picture.width = m_width;
            picture.height = m_height;
        }
    }
    if (!ok)
        error = "the preview was not drawn and read back";
    // Released on success and failure alike, with the view's resources going before its handle.
    iface->ReleaseViewResources(view);
    for (uint64_t* h : {&view, &node, &renderMesh, &lod, &camera, &sceneHandle})
        iface->ReleaseServerObject(h);
    for (Part& part : parts)
        for (uint64_t* h : {&part.chunk, &part.material, &part.vertices, &part.indices})
            if (*h)
                iface->ReleaseServerObject(h);
    // Dropped last, after the view that was set up to draw into it.
    if (texture)
        texture->Release();
    return ok;
}
