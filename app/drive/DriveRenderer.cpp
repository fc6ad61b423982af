#include "DriveRenderer.h"
#include "DriveViewChain.h"

#include "DriveLabelCanvas.h"
#include "DriveSession.h"
#include "DriveWorldGround.h"
#include "DriveWorldTrack.h"
#include "FXText.h"
#include "FXTextMeshEffects.h"
#include "MeshObjectWorld.h"
#include "PictureServer.h"
#include "manager/RenderServerManager.h"
#include "manager/ServerBinding.h"
#include "loader/RenderServerInterface.h"
#include "log/ZelLogChannel.h"
#include "math/ZelQuaternion.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "chunks/IndexedMeshFile.h"
#include "context/RenderStateTables.h"
#include "events/ZelEventThreadManager.h"
#include "files/HolvarAssetAccessor.h"
#include "geometry/Bounds.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "sections/GSECTION.h"
#include "sections/GroundGridSection.h"
#include "textures/GroundTextureSpec.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "coronas/FXCoronaChunk.h"
#include "mesh/ClientMesh.h"
#include "renderables/W2Renderable.h"
#include "persistence/W2WorldFileIO.h"
#include "requests/StitchedMeshRequestGround.h"
#include "stitched/StitchedMeshBuffers.h"
#include "stitching/StitchWorldBuffer.h"
#include "overlays/JunctionOverlayManager.h"
#include "overlays/LabelOverlay.h"
#include "state/W2WorldState.h"
#include "specs/MOVehicleAssetSpec.h"
#include "scene/RenderNode.h"
#include "client/ClientDrawing.h"
#include "client/ClientTextures.h"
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
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <tuple>

namespace drive {

namespace scene {

using namespace E2;

struct Point
{
    float x, y, z;
};

Point Sub(Point a, Point b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(Point a, Point b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point Cross(Point a, Point b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point Unit(Point a)
{
    const float n = std::sqrt(Dot(a, a));
    return n > 0.0f ? Point{a.x / n, a.y / n, a.z / n} : a;
}

// The shortest turn taking +Z to the unit direction (half round x for -Z).
Zel::Quaternion TurnZTo(Point d)
{
    const Point axis = Cross({0, 0, 1}, d);
    const float w = 1.0f + d.z;
    const float n = std::sqrt(Dot(axis, axis) + w * w);
    if (n < 1e-6f)
        return Zel::Quaternion{1, 0, 0, 0};
    return Zel::Quaternion{axis.x / n, axis.y / n, axis.z / n, w / n};
}

// Metres in cell (0, 0)'s frame.
Point Metres(const WorldCoordinate& c)
{
    return {float(c.cellX) * WorldCoordinate::kCellSize + c.x, float(c.cellY) * WorldCoordinate::kCellSize + c.y, c.z};
}
WorldCoordinate Coordinate(float x, float y)
{
    WorldCoordinate c(0, 0, x, y, 0.0f);
    c.Normalise();
    return c;
}

struct Colour
{
    uint8_t r = 128, g = 128, b = 128;
};

uint32_t Packed(Colour c, float shade = 1.0f)
{
    auto channel = [shade](uint8_t v) { return uint32_t(std::clamp(float(v) * shade, 0.0f, 255.0f)); };
    return channel(c.r) | channel(c.g) << 8 | channel(c.b) << 16 | 0xFF000000u;
}

std::vector<uint8_t> ReadAssetFile(HolvarAssetAccessor& accessor, const char* name)
{
    std::vector<uint8_t> bytes;
    W2WorldFileIO::ReadWhole(accessor, name, bytes);
    return bytes;
}

// The centre texel of a compiled uncompressed texture's full-size level;
// grey when the file is of another form.
Colour TextureColour(HolvarAssetAccessor& accessor, const char* name)
{
    const std::vector<uint8_t> t = ReadAssetFile(accessor, name);
    Colour c;
    texturefile::FullLevel level;
    if (!texturefile::FindFullRGBALevel(t, level))
        return c;
    const size_t at = level.offset + (size_t(level.height / 2) * level.width + level.width / 2) * 4;
    c.b = t[at];
    c.g = t[at + 1];
    c.r = t[at + 2];
    return c;
}

CXAutoReference<HolvarAssetAccessor> Accessor(const KUID& kuid)
{
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, kKOBOpenQuiet, nullptr))
        return {};
    return handle.GetAccessor();
}

// The full-size level of an asset's compiled texture (uncompressed or of
// compressed blocks, decoded), as the server's texels (bytes blue, green,
// red, alpha); false for a file of another form or none.
bool ReadTexels(const KUID& kuid, const std::string& name, std::vector<uint8_t>& texels, uint32_t& width,
                uint32_t& height)
{
    const CXAutoReference<HolvarAssetAccessor> accessor = Accessor(kuid);
    if (!accessor)
        return false;
    std::vector<uint32_t> words;
    if (!texturefile::DecodeFullLevel(ReadAssetFile(*accessor, name.c_str()), width, height, words))
        return false;
    // 0xAARRGGBB words: blue, green, red, alpha in memory.
    texels.resize(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        for (int c = 0; c < 4; ++c)
            texels[i * 4 + size_t(c)] = uint8_t(words[i] >> (8 * c));
    return true;
}

// An asset's mesh and each of its chunks' colours (and, for a client mesh's
// chunks, their texture files: empty for none).
struct AssetMesh
{
    IndexedMeshFile mesh;
    std::vector<Colour> colours;
    std::vector<std::string> textures;
    // The asset of each texture's file; null: the mesh's own.
    std::vector<KUID> textureAssets;
    bool loaded = false;
};

AssetMesh LoadAssetMesh(const KUID& kuid, const char* meshName)
{
    AssetMesh out;
    const CXAutoReference<HolvarAssetAccessor> accessor = Accessor(kuid);
    if (!accessor || !meshName || !*meshName)
        return out;
    std::vector<uint8_t> bytes = ReadAssetFile(*accessor, meshName);
    Zel::MemoryBuffer buffer;
    buffer.Wrap(bytes.data(), uint32_t(bytes.size()));
    buffer.SetName(Zel::String(meshName));
    if (bytes.empty() || !ReadIndexedMeshFile(buffer, out.mesh))
        return out;
    for (const IndexedMeshChunk& chunk : out.mesh.chunks)
        out.colours.push_back(chunk.material.textures.empty()
                                  ? Colour{}
                                  : TextureColour(*accessor, chunk.material.textures[0].fileName.TextOrEmpty()));
    out.loaded = true;
    return out;
}

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// A vertex of the lit format "S0_P3fC01CN3fTg3fT02f": position, colour
// (red in the low byte), normal, tangent, texture coordinates.
struct LitVertex
{
    float position[3];
    uint32_t colour;
    float normal[3];
    float tangent[3];
    float texture[2];
};
static_assert(sizeof(LitVertex) == 48, "the lit format's stride");

// What the painter hands on: the lit triangles and the unlit ones (coronas
// and the crossing's barrier arms, which show their own colour at any light).
struct PaintedMesh
{
    std::vector<LitVertex> vertices;
    std::vector<uint16_t> indices;
    std::string texture; // the asset's texture file its triangles sample; empty for none
    // The asset whose file texture is; null: the mesh's own.
    KUID textureAsset = KUID::Null();
    // For a texture that is no asset's file (a section's minimap): reads its
    // texels as LoadClientTexture takes them, `texture` naming it.
    using Reader = std::function<bool(std::vector<uint8_t>& texels, uint32_t& width, uint32_t& height)>;
    Reader texels;
    // A textured piece mixed over what is drawn under it by its vertices'
    // alpha (a blending ground layer's weights), drawn after the opaque ones.
    bool blended = false;
    // A ground layer's normal texture (its ground texture's
    // "normal-texture"): named and read as `texture` is; empty for none.
    std::string bump;
    Reader bumpTexels;
    // A ground layer's stitched kind (0 opaque, 1 blending; -1: no ground
    // layer): it draws as its ground texture's terrain type does, its chunk
    // filed by that kind in the terrain's passes.
    int32_t groundKind = -1;
    // A ground wall's stitched kind (-1: no wall) and its material's draw
    // group: it draws as its wall material does, filed by the two as the
    // stitched buffers file it (13, after the terrain's passes).
    int32_t wallKind = -1;
    uint8_t drawGroup = 0;
};

// Triangles in the order they are drawn: each layer far to near, so the
// picture is right whether or not the view tests depth. Points and normals
// go into the view's space (x right, y up, looking down -z), so the scene's
// node and the camera stand at the origin.
class Painter
{
public:
    Painter(Point eye, Point target) : m_eye(eye)
    {
        m_forward = Unit(Sub(target, eye));
        // Looking straight up or down, north is the picture's up.
        const Point side = Cross(m_forward, {0, 0, 1});
        m_right = Dot(side, side) > 1e-8f ? Unit(side) : Unit(Cross(m_forward, {0, 1, 0}));
        m_up = Cross(m_right, m_forward);
    }
    void BeginLayer() { Flush(); }
    // Lit by its face's normal, turned to the eye: both windings are drawn,
    // so no face is culled away, and either side shows lit as seen.
    void Triangle(Point a, Point b, Point c, uint32_t colour, bool unlit = false)
    {
        Point n = Unit(Cross(Sub(b, a), Sub(c, a)));
        if (Dot(n, Sub(m_eye, a)) < 0.0f)
            n = {-n.x, -n.y, -n.z};
        Triangle(a, b, c, colour, n, n, n, unlit);
    }
    // Lit by the given normals (a mesh's own).
    void Triangle(Point a, Point b, Point c, uint32_t colour, Point na, Point nb, Point nc, bool unlit = false)
    {
        const Point centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        const Point d = Sub(centre, m_eye);
        m_layer.push_back(
            {Dot(d, d), {View(a), View(b), View(c)}, {Direction(na), Direction(nb), Direction(nc)}, colour, unlit});
    }
    void Quad(Point a, Point b, Point c, Point d, uint32_t colour, bool unlit = false)
    {
        Triangle(a, b, c, colour, unlit);
        Triangle(a, c, d, colour, unlit);
    }
    // A direction (a normal, the sun's) in the view's space.
    Point Direction(Point n) const { return {Dot(n, m_right), Dot(n, m_up), -Dot(n, m_forward)}; }
    // The view's place and turn in the world: the rotation taking the
    // view's axes (x right, y up, looking down -z) to the world's.
    Point Eye() const { return m_eye; }
    Zel::Quaternion Turn() const
    {
        // Columns right, up and back (Shoemake's conversion).
        const Point back{-m_forward.x, -m_forward.y, -m_forward.z};
        const float m[3][3] = {{m_right.x, m_up.x, back.x}, {m_right.y, m_up.y, back.y}, {m_right.z, m_up.z, back.z}};
        Zel::Quaternion q;
        const float trace = m[0][0] + m[1][1] + m[2][2];
        if (trace > 0.0f) {
            const float s = std::sqrt(trace + 1.0f) * 2.0f;
            q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25f * s};
        } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
            const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
            q = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
        } else if (m[1][1] > m[2][2]) {
            const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
            q = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
        } else {
            const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
            q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[1][0] - m[0][1]) / s};
        }
        return q;
    }
    void Finish(PaintedMesh& lit, PaintedMesh& unlit)
    {
        Flush();
        lit = std::move(m_lit);
        unlit = std::move(m_unlit);
    }

private:
    struct Tri
    {
        float distance;
        Point corner[3];
        Point normal[3];
        uint32_t colour;
        bool unlit;
    };
    Point View(Point p) const { return Direction(Sub(p, m_eye)); }
    void Flush()
    {
        std::stable_sort(m_layer.begin(), m_layer.end(),
                         [](const Tri& a, const Tri& b) { return a.distance > b.distance; });
        for (const Tri& t : m_layer) {
            PaintedMesh& out = t.unlit ? m_unlit : m_lit;
            if (out.vertices.size() + 3 > kMaxMeshChunkVertices)
                continue;
            const uint16_t base = uint16_t(out.vertices.size());
            for (int i = 0; i < 3; ++i) {
                const Point& p = t.corner[i];
                const Point& n = t.normal[i];
                // Any direction across the normal: the lit types here use no normal map.
                const Point across = std::fabs(n.x) < 0.9f ? Point{1, 0, 0} : Point{0, 1, 0};
                const Point tangent = Unit(Cross(across, n));
                out.vertices.push_back(
                    {{p.x, p.y, p.z}, t.colour, {n.x, n.y, n.z}, {tangent.x, tangent.y, tangent.z}, {0.0f, 0.0f}});
            }
            for (uint16_t i : {0, 1, 2, 0, 2, 1})
                out.indices.push_back(uint16_t(base + i));
        }
        m_layer.clear();
    }

    Point m_eye, m_forward{}, m_right{}, m_up{};
    std::vector<Tri> m_layer;
    PaintedMesh m_lit, m_unlit;
};

// The camera: south of the route, 260 m up, looking north over it; the sky
// shows above the ground's far edge.
constexpr Point kEye{720.0f, -150.0f, 260.0f};
constexpr Point kTarget{720.0f, 330.0f, 0.0f};
constexpr float kVerticalFov = kDriveVerticalFov;
const Point kToSun = Unit({kDriveToSun[0], kDriveToSun[1], kDriveToSun[2]});
// Level ground in full sun keeps its texture's colour.
const float kSunLight = (1.0f - kDriveAmbientLight) / kToSun.z;

void PaintTrack(Painter& painter, WorldCel& cel)
{
    std::map<std::string, Colour> trackColours;
    painter.BeginLayer();
    for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id) {
        TrackStretch* stretch = cel.GetTrackStretch(id);
        if (!stretch)
            continue;
        const KUID asset = stretch->GetTrackKUID();
        const std::string key = asset.ToString().TextOrEmpty();
        if (!trackColours.count(key)) {
            const AssetMesh mesh = LoadAssetMesh(asset, KOBGetAssetConfig(asset).GetString(Tag("mesh")).TextOrEmpty());
            trackColours[key] = mesh.colours.empty() ? Colour{90, 80, 70} : mesh.colours.front();
        }
        const uint32_t colour = Packed(trackColours[key]);
        const float length = stretch->GetLength();
        const int steps = std::max(1, int(std::ceil(length / 5.0f)));
        auto side = [&](float d, float x) {
            Trackpos p(&cel, id, std::min(d, length), 1);
            const Point centre = Metres(p.GetSplineCoordinate());
            const Zel::Vector3 offset = p.GetSideOffset(x);
            return Point{centre.x + offset.x, centre.y + offset.y, centre.z + 0.2f};
        };
        for (int i = 0; i < steps; ++i) {
            const float d0 = length * float(i) / float(steps), d1 = length * float(i + 1) / float(steps);
            painter.Quad(side(d0, -2.0f), side(d0, 2.0f), side(d1, 2.0f), side(d1, -2.0f), colour);
        }
    }
}

// A mesh's triangles placed in the world, lit by its own normals turned
// with it (by their faces' where it has none).
template <typename Place, typename Turn>
void PaintMesh(Painter& painter, const AssetMesh& mesh, const Place& place, const Turn& turn)
{
    for (size_t k = 0; k < mesh.mesh.chunks.size(); ++k) {
        const IndexedMeshGeometry& chunk = mesh.mesh.chunks[k].geometry;
        const uint32_t colour = Packed(mesh.colours[k]);
        const bool normals = chunk.normals.size() == chunk.positions.size();
        for (size_t i = 0; i + 2 < chunk.indices.size(); i += 3) {
            const size_t a = chunk.indices[i], b = chunk.indices[i + 1], d = chunk.indices[i + 2];
            if ((std::max(a, std::max(b, d)) + 1) * 3 > chunk.positions.size())
                continue;
            const Point pa = place(&chunk.positions[a * 3]), pb = place(&chunk.positions[b * 3]),
                        pd = place(&chunk.positions[d * 3]);
            if (normals)
                painter.Triangle(pa, pb, pd, colour, Unit(turn(&chunk.normals[a * 3])),
                                 Unit(turn(&chunk.normals[b * 3])), Unit(turn(&chunk.normals[d * 3])));
            else
                painter.Triangle(pa, pb, pd, colour);
        }
    }
}

// The least angle (radians) a corona spans from the eye (the corona
// material's, which the chunks' bounds allow for), so that a lit light shows
// from as far as it reaches, not as a speck; a particle's disc has kCoronaSides.
constexpr float kCoronaLeastAngle = 0.005f;
constexpr int kCoronaSides = 12;

// A disc of the radius about the centre, facing along back (a unit vector
// towards the eye), unlit in the colour.
template <class Sink>
void PaintDisc(Sink& painter, Point centre, Point back, float radius, uint32_t colour)
{
    const Point side = Cross(back, {0, 0, 1});
    const Point right = Dot(side, side) > 1e-8f ? Unit(side) : Point{1, 0, 0};
    const Point up = Cross(right, back);
    Point rim[kCoronaSides];
    for (int i = 0; i < kCoronaSides; ++i) {
        const float a = 6.2831853f * float(i) / float(kCoronaSides);
        const float x = radius * std::cos(a), y = radius * std::sin(a);
        rim[i] = {centre.x + right.x * x + up.x * y, centre.y + right.y * x + up.y * y,
                  centre.z + right.z * x + up.z * y};
    }
    for (int i = 0; i < kCoronaSides; ++i)
        painter.Triangle(centre, rim[i], rim[(i + 1) % kCoronaSides], colour, true);
}


// Particles fainter than this are not painted: the frame blends nothing,
// so a fading puff is painted whole in its colour until it has faded this far.
constexpr float kParticleLeastAlpha = 0.1f;

// The vehicle whose cab the eye is in, of the player's train or a standing
// one: nothing of it is drawn.
struct HiddenVehicle
{
    int32_t vehicle = -1;
    int32_t standingTrain = -1;
    int32_t standingPlace = -1;
    // Or the placed object whose cab it is.
    uint32_t object = kDriveNoObject;

    explicit HiddenVehicle(const DriveView* from)
    {
        if (from) {
            vehicle = from->hiddenVehicle;
            standingTrain = from->hiddenStandingTrain;
            standingPlace = from->hiddenStandingPlace;
            object = from->hiddenObject;
        }
    }
    // A mesh of it, or of the object.
    bool HidesMesh(const DriveMeshView& mesh) const
    {
        return Hides(mesh) || (object != kDriveNoObject && mesh.placedObject == object);
    }
    // A mesh, corona or particle of it.
    template <class View>
    bool Hides(const View& view) const
    {
        return (view.vehicle >= 0 && view.vehicle == vehicle) ||
               (view.standingTrain >= 0 && view.standingTrain == standingTrain && view.standingPlace >= 0 &&
                view.standingPlace == standingPlace);
    }
};

// The live particles (the train's smoke, the placed objects'): each a disc
// facing the eye, its diameter the particle's size, in its colour, unlit;
// none of the vehicle whose cab the eye is in.
void PaintParticles(Painter& painter, const std::vector<DriveParticleView>& particles, const HiddenVehicle& hidden)
{
    painter.BeginLayer();
    for (const DriveParticleView& p : particles) {
        if (hidden.Hides(p) || !(p.colour[3] >= kParticleLeastAlpha) || !(p.size > 0.0f))
            continue;
        const Point at{p.position[0], p.position[1], p.position[2]};
        const Point toward = Sub(painter.Eye(), at);
        const float distance = std::sqrt(Dot(toward, toward));
        if (!(distance > p.size))
            continue;
        const Colour c{uint8_t(std::lround(p.colour[0] * 255.0f)), uint8_t(std::lround(p.colour[1] * 255.0f)),
                       uint8_t(std::lround(p.colour[2] * 255.0f))};
        PaintDisc(painter, at, Unit(toward), p.size * 0.5f, Packed(c, 1.0f));
    }
}

// Overlay icons fainter than this are not painted (the frame blends
// nothing): a lever's faint red spot is painted whole, one fading out with
// distance goes.
constexpr float kOverlayLeastAlpha = 0.1f;

// The world's junction overlays, unlit in their records' colours (the
// overlay pictures are no files of ours): an arrow is a flat shaft and head
// along its direction turned to the eye, within its cube of half edge twice
// its size; a spot, coupler icon or lock icon faces the eye (the lock a
// square, the others discs) at its width; a derailed icon or trigger area is
// the quad its two half axes span about its centre.
template <class Sink>
void PaintOverlays(Sink& painter, const std::vector<DriveOverlayIcon>& icons)
{
    painter.BeginLayer();
    for (const DriveOverlayIcon& icon : icons) {
        const float* w = icon.words;
        const bool arrow =
            icon.kind == JunctionOverlayManager::kArrows || icon.kind == JunctionOverlayManager::kTurntableArrows;
        const bool quad =
            icon.kind == JunctionOverlayManager::kDerailed || icon.kind == JunctionOverlayManager::kTriggers;
        const float* rgba = arrow ? w : quad ? w + 12 : w + 8;
        if (!(rgba[3] >= kOverlayLeastAlpha))
            continue;
        auto channel = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        const uint32_t colour = Packed(Colour{channel(rgba[0]), channel(rgba[1]), channel(rgba[2])});
        if (arrow) {
            const Point at{w[4], w[5], w[6]}, along{w[8], w[9], w[10]};
            const float size = w[7];
            if (!(size > 0.0f) || !(Dot(along, along) > 1e-8f))
                continue;
            const Point d = Unit(along);
            Point across = Cross(d, Sub(painter.Eye(), at));
            if (!(Dot(across, across) > 1e-8f))
                across = Cross(d, {0, 0, 1});
            if (!(Dot(across, across) > 1e-8f))
                continue;
            across = Unit(across);
            auto point = [&](float forward, float side) {
                return Point{at.x + d.x * forward * size + across.x * side * size,
                             at.y + d.y * forward * size + across.y * side * size,
                             at.z + d.z * forward * size + across.z * side * size};
            };
            painter.Quad(point(0.0f, -0.25f), point(1.0f, -0.25f), point(1.0f, 0.25f), point(0.0f, 0.25f), colour,
                         true);
            painter.Triangle(point(1.0f, -0.7f), point(1.9f, 0.0f), point(1.0f, 0.7f), colour, true);
        } else if (quad) {
            const Point c{w[0], w[1], w[2]}, a{w[4], w[5], w[6]}, b{w[8], w[9], w[10]};
            auto corner = [&](float sa, float sb) {
                return Point{c.x + a.x * sa + b.x * sb, c.y + a.y * sa + b.y * sb, c.z + a.z * sa + b.z * sb};
            };
            painter.Quad(corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1), colour, true);
        } else {
            const Point at{w[0], w[1], w[2]};
            const Point toward = Sub(painter.Eye(), at);
            const float half = 0.5f * w[4];
            if (!(half > 0.0f) || !(Dot(toward, toward) > half * half))
                continue;
            const Point back = Unit(toward);
            if (icon.kind != JunctionOverlayManager::kLocks) {
                PaintDisc(painter, at, back, half, colour);
                continue;
            }
            const Point side = Cross(back, {0, 0, 1});
            const Point right = Dot(side, side) > 1e-8f ? Unit(side) : Point{1, 0, 0};
            const Point up = Cross(right, back);
            auto corner = [&](float sx, float sy) {
                return Point{at.x + (right.x * sx + up.x * sy) * half, at.y + (right.y * sx + up.y * sy) * half,
                             at.z + (right.z * sx + up.z * sy) * half};
            };
            painter.Quad(corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1), colour, true);
        }
    }
}

// Takes what PaintOverlays paints as flat triangles in the world's frame.
class FlatTriangles
{
public:
    explicit FlatTriangles(Point eye) : m_eye(eye) {}
    void BeginLayer() {}
    Point Eye() const { return m_eye; }
    void Triangle(Point a, Point b, Point c, uint32_t colour, bool /*unlit*/)
    {
        DriveFlatTriangle& t = triangles.emplace_back();
        const Point corners[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            t.corner[i][0] = corners[i].x;
            t.corner[i][1] = corners[i].y;
            t.corner[i][2] = corners[i].z;
        }
        t.colour = colour;
    }
    void Quad(Point a, Point b, Point c, Point d, uint32_t colour, bool unlit)
    {
        Triangle(a, b, c, colour, unlit);
        Triangle(a, c, d, colour, unlit);
    }
    std::vector<DriveFlatTriangle> triangles;

private:
    Point m_eye;
};

// A point (w 1) or a direction (w 0) times a bone's skinning matrix (the
// vector a row on the left).
Point Skin(const Zel::Matrix4& bone, const float (&v)[3], float w)
{
    const float* m = bone.m;
    return {v[0] * m[0] + v[1] * m[4] + v[2] * m[8] + w * m[12], v[0] * m[1] + v[1] * m[5] + v[2] * m[9] + w * m[13],
            v[0] * m[2] + v[1] * m[6] + v[2] * m[10] + w * m[14]};
}

// The vertex's point and normal as posed: the sum of its bones' skinning
// matrices' by its weights; as made where it names no posed bone.
void Pose(const std::vector<Zel::Matrix4>& skinning, const float* weights, const uint8_t* bones, float (&p)[3],
          float (&n)[3], bool normal)
{
    Point at{0, 0, 0}, towards{0, 0, 0};
    float total = 0.0f;
    for (int k = 0; k < 4; ++k) {
        if (!(weights[k] > 0.0f) || bones[k] >= skinning.size())
            continue;
        const Point a = Skin(skinning[bones[k]], p, 1.0f), b = Skin(skinning[bones[k]], n, 0.0f);
        at = {at.x + a.x * weights[k], at.y + a.y * weights[k], at.z + a.z * weights[k]};
        towards = {towards.x + b.x * weights[k], towards.y + b.y * weights[k], towards.z + b.z * weights[k]};
        total += weights[k];
    }
    if (!(total > 0.0f))
        return;
    p[0] = at.x / total;
    p[1] = at.y / total;
    p[2] = at.z / total;
    if (normal) {
        n[0] = towards.x;
        n[1] = towards.y;
        n[2] = towards.z;
    }
}

// A client mesh's nearest level as the painter takes a mesh: each chunk's
// positions, normals and triangles from its client-side data (posed by the
// view's skinning matrices where its vertices are weighted to bones), its
// colour its texture file's (grey without one).
AssetMesh ClientAssetMesh(const DriveMeshView& shown)
{
    AssetMesh out;
    const ClientMesh& client = *shown.geometry;
    const ClientLOD* lod = nullptr;
    for (uint32_t i = 0; i < client.GetLODCount() && !lod; ++i)
        lod = client.GetLOD(i).lod.Get();
    if (!lod)
        return out;
    // One accessor per asset the chunks' textures come from.
    std::map<std::string, CXAutoReference<HolvarAssetAccessor>> accessors;
    for (uint32_t c = 0; c < lod->GetChunkCount(); ++c) {
        const ClientChunk* chunk = lod->GetChunk(c).Get();
        if (!chunk)
            continue;
        IndexedMeshChunk made;
        IndexedMeshGeometry& g = made.geometry;
        const uint64_t vertices = chunk->GetPendingVertexCount();
        const E2::ElementCursor at = chunk->GetVertexElement(VIT_Position);
        const E2::ElementCursor normal = chunk->GetVertexElement(VIT_Normal);
        const E2::ElementCursor weights = chunk->GetVertexElement(VIT_Weightsf);
        const E2::ElementCursor bones = chunk->GetVertexElement(VIT_WeightIndex);
        const E2::ElementCursor uv = chunk->GetVertexElement(VIT_Texture0);
        const bool posed = !shown.skinning.empty() && weights.pointer && bones.pointer;
        for (uint64_t v = 0; at.pointer && v < vertices; ++v) {
            float p[3], n[3] = {0, 0, 1};
            std::memcpy(p, at.pointer + v * size_t(at.stride), sizeof p);
            if (normal.pointer)
                std::memcpy(n, normal.pointer + v * size_t(normal.stride), sizeof n);
            if (posed) {
                float w[4];
                std::memcpy(w, weights.pointer + v * size_t(weights.stride), sizeof w);
                Pose(shown.skinning, w, bones.pointer + v * size_t(bones.stride), p, n, normal.pointer != nullptr);
            }
            g.positions.insert(g.positions.end(), p, p + 3);
            if (normal.pointer)
                g.normals.insert(g.normals.end(), n, n + 3);
            if (uv.pointer) {
                float t[2];
                std::memcpy(t, uv.pointer + v * size_t(uv.stride), sizeof t);
                g.texCoords.insert(g.texCoords.end(), t, t + 2);
            }
        }
        if (const uint8_t* indices = chunk->GetPendingIndices()) {
            g.indices.resize(size_t(chunk->GetPendingIndexCount()));
            std::memcpy(g.indices.data(), indices, g.indices.size() * 2);
        }
        Colour colour;
        const std::string* file = c < shown.chunkTextures.size() ? &shown.chunkTextures[c] : nullptr;
        const KUID asset = c < shown.chunkTextureAssets.size() ? shown.chunkTextureAssets[c] : KUID::Null();
        if (file && !file->empty()) {
            const KUID from = asset.IsNull() ? shown.kuid : asset;
            const std::string key = from.ToString().TextOrEmpty();
            auto found = accessors.find(key);
            if (found == accessors.end())
                found = accessors.emplace(key, Accessor(from)).first;
            if (found->second)
                colour = TextureColour(*found->second, file->c_str());
        }
        out.mesh.chunks.push_back(std::move(made));
        out.colours.push_back(colour);
        out.textures.push_back(file ? *file : std::string());
        out.textureAssets.push_back(asset);
    }
    out.loaded = !out.mesh.chunks.empty();
    return out;
}


// The meshes of assets' mesh-table entries, each made once a frame: from
// the client mesh a mesh object of the world shows for that entry when one
// does (what it loaded), else read from the asset's file.
class MeshCache
{
public:
    // The entries the world's mesh objects show: found from their client meshes.
    void Offer(const std::vector<DriveMeshView>& meshes)
    {
        for (const DriveMeshView& shown : meshes)
            if (shown.geometry)
                m_client.emplace(Key(shown.kuid, shown.mesh), &shown);
    }
    const AssetMesh& Find(const KUID& kuid, const std::string& entry)
    {
        const std::string key = Key(kuid, entry);
        auto found = m_meshes.find(key);
        if (found != m_meshes.end())
            return found->second;
        const auto client = m_client.find(key);
        if (client != m_client.end())
            return m_meshes.emplace(key, ClientAssetMesh(*client->second)).first->second;
        return m_meshes
            .emplace(key, LoadAssetMesh(kuid, KOBGetAssetConfig(kuid)
                                                  .GetSoup(Tag("mesh-table"))
                                                  .GetSoup(Tag(entry.c_str()))
                                                  .GetString(Tag("mesh"))
                                                  .TextOrEmpty()))
            .first->second;
    }

private:
    static std::string Key(const KUID& kuid, const std::string& entry)
    {
        return std::string(kuid.ToString().TextOrEmpty()) + "/" + entry;
    }
    // Those of the frame's list, which outlives the cache.
    std::map<std::string, const DriveMeshView*> m_client;
    std::map<std::string, AssetMesh> m_meshes;
};

// Each mesh the world's mesh objects show, where its renderable stands and
// turned as it is.
void PaintWorldMeshes(Painter& painter, MeshCache& cache, const std::vector<DriveMeshView>& meshes)
{
    cache.Offer(meshes);
    for (const DriveMeshView& shown : meshes) {
        const AssetMesh& mesh = cache.Find(shown.kuid, shown.mesh);
        if (!mesh.loaded)
            continue;
        const Zel::Quaternion q{shown.orientation[0], shown.orientation[1], shown.orientation[2], shown.orientation[3]};
        auto turn = [&](const float* n) {
            const Zel::Vector3 r = q.RotateVector(Zel::Vector3{n[0], n[1], n[2]});
            return Point{r.x, r.y, r.z};
        };
        auto place = [&](const float* p) {
            const Point r = turn(p);
            return Point{shown.position[0] + r.x, shown.position[1] + r.y, shown.position[2] + r.z};
        };
        PaintMesh(painter, mesh, place, turn);
    }
}

// The player's train over the scenery: each vehicle whose mesh objects show
// no mesh (those the server draws) as its mesh file's, placed at its ends.
// The hidden vehicle (the cab's) is left out.
void PaintTrain(Painter& painter, const std::vector<DriveVehicleView>& vehicles,
                const std::vector<DriveMeshView>& worldMeshes, int32_t hidden)
{
    painter.BeginLayer();
    std::vector<bool> asMeshObjects(vehicles.size(), false);
    for (const DriveMeshView& mesh : worldMeshes)
        if (mesh.vehicle >= 0 && mesh.vehicle != hidden) {
            if (size_t(mesh.vehicle) < asMeshObjects.size())
                asMeshObjects[size_t(mesh.vehicle)] = true;
        }
    for (size_t i = 0; i < vehicles.size(); ++i) {
        const DriveVehicleView& v = vehicles[i];
        if (asMeshObjects[i] || int32_t(i) == hidden)
            continue;
        // The body mesh its table gives (an alias's, or the default body mesh).
        KUID asset;
        std::string file;
        if (!MOVehicleAssetSpec::BodyMeshFileOf(v.kuid, asset, file))
            continue;
        const AssetMesh mesh = LoadAssetMesh(asset, file.c_str());
        if (!mesh.loaded)
            continue;
        const Point front = Metres(v.front), rear = Metres(v.rear);
        const Point along = Unit(Sub(rear, front));
        const Point across = Unit(Cross(along, {0, 0, 1}));
        const Point origin{(front.x + rear.x) / 2, (front.y + rear.y) / 2, (front.z + rear.z) / 2};
        auto place = [&](const float* p) {
            return Point{origin.x + across.x * p[0] + along.x * p[1], origin.y + across.y * p[0] + along.y * p[1],
                         origin.z + p[2]};
        };
        auto turn = [&](const float* n) {
            return Point{across.x * n[0] + along.x * n[1], across.y * n[0] + along.y * n[1], n[2]};
        };
        PaintMesh(painter, mesh, place, turn);
    }
}

// The placed objects the world's mesh objects do not show (those the
// server draws), each as the mesh its asset shows; a crossing's arms over
// any. Every lit corona is the corona chunks' (CoronaCopies).
void PaintScenery(Painter& painter, const std::vector<DriveSceneryView>& scenery,
                  const std::vector<DriveMeshView>& worldMeshes, const HiddenVehicle& hidden)
{
    painter.BeginLayer();
    // The world's meshes are the server's to draw: offered only for what
    // stands over them.
    MeshCache meshes;
    meshes.Offer(worldMeshes);
    for (const DriveSceneryView& object : scenery) {
        if (hidden.object != kDriveNoObject && object.id == hidden.object)
            continue;
        // The mesh is read here for what stands over it (barrier arms)
        // whoever draws the mesh itself.
        const AssetMesh& mesh = meshes.Find(object.kuid, object.mesh);
        if (!mesh.loaded)
            continue;
        const Point origin = Metres(object.position);
        const float c = std::cos(object.yaw), s = std::sin(object.yaw);
        auto place = [&](const float* p) {
            return Point{origin.x + c * p[0] - s * p[1], origin.y + s * p[0] + c * p[1], origin.z + p[2]};
        };
        auto turn = [&](const float* n) { return Point{c * n[0] - s * n[1], s * n[0] + c * n[1], n[2]}; };
        if (!object.worldMeshes)
            PaintMesh(painter, mesh, place, turn);
        // A level crossing that is not open and has no mesh object to pose
        // its barriers: its arms down across the road (its y), from the posts
        // at its corners (x ±5, y ±6).
        if (object.crossingState > 0 && !object.worldMeshes) {
            const uint32_t arm = Packed(Colour{255, 255, 255});
            for (const float y : {-6.0f, 6.0f}) {
                const float a[3] = {-5.0f, y - 0.3f, 1.0f}, b[3] = {5.0f, y - 0.3f, 1.0f};
                const float c[3] = {5.0f, y + 0.3f, 1.6f}, d[3] = {-5.0f, y + 0.3f, 1.6f};
                painter.Quad(place(a), place(b), place(c), place(d), arm, true);
            }
        }
    }
}

// A mesh's triangles in the lit format in its own space, both windings of
// each (so no face is culled away), lit by the mesh's normals (by its
// face's where it has none); split into pieces the 16-bit indices reach,
// and where the chunks' textures differ.
std::vector<PaintedMesh> LitPieces(const AssetMesh& mesh)
{
    std::vector<PaintedMesh> out;
    for (size_t k = 0; k < mesh.mesh.chunks.size(); ++k) {
        const IndexedMeshGeometry& g = mesh.mesh.chunks[k].geometry;
        const uint32_t colour = Packed(mesh.colours[k]);
        const bool normals = g.normals.size() == g.positions.size();
        const bool uvs = g.texCoords.size() / 2 == g.positions.size() / 3;
        const std::string texture = k < mesh.textures.size() && uvs ? mesh.textures[k] : std::string();
        const KUID asset = k < mesh.textureAssets.size() && uvs ? mesh.textureAssets[k] : KUID::Null();
        const auto begin = [&] {
            PaintedMesh& piece = out.emplace_back();
            piece.texture = texture;
            piece.textureAsset = asset;
        };
        if (!out.empty() && (out.back().texture != texture || !(out.back().textureAsset == asset)))
            begin();
        for (size_t i = 0; i + 2 < g.indices.size(); i += 3) {
            const size_t corner[3] = {g.indices[i], g.indices[i + 1], g.indices[i + 2]};
            if ((std::max(corner[0], std::max(corner[1], corner[2])) + 1) * 3 > g.positions.size())
                continue;
            if (out.empty() || out.back().vertices.size() + 3 > kMaxMeshChunkVertices)
                begin();
            PaintedMesh& piece = out.back();
            Point p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = {g.positions[corner[c] * 3], g.positions[corner[c] * 3 + 1], g.positions[corner[c] * 3 + 2]};
            const Point face = Unit(Cross(Sub(p[1], p[0]), Sub(p[2], p[0])));
            const uint16_t base = uint16_t(piece.vertices.size());
            for (int c = 0; c < 3; ++c) {
                const Point n = normals ? Unit({g.normals[corner[c] * 3], g.normals[corner[c] * 3 + 1],
                                                g.normals[corner[c] * 3 + 2]})
                                        : face;
                const Point across = std::fabs(n.x) < 0.9f ? Point{1, 0, 0} : Point{0, 1, 0};
                const Point tangent = Unit(Cross(across, n));
                const float u = uvs ? g.texCoords[corner[c] * 2] : 0.0f, v = uvs ? g.texCoords[corner[c] * 2 + 1] : 0.0f;
                piece.vertices.push_back(
                    {{p[c].x, p[c].y, p[c].z}, colour, {n.x, n.y, n.z}, {tangent.x, tangent.y, tangent.z}, {u, v}});
            }
            for (uint16_t v : {0, 1, 2, 0, 2, 1})
                piece.indices.push_back(uint16_t(base + v));
        }
    }
    return out;
}

// A mesh of the render server's: one level of chunks, each with its own
// buffers and material.
struct ServerMesh
{
    struct Part
    {
        uint64_t vertices = 0, indices = 0, chunk = 0, material = 0;
        uint64_t texture = 0; // held from the server's shared textures
        uint64_t bump = 0;    // the normal texture, held so too
        // What the server was told the chunk is: its material's type and its
        // chunk's flag byte (0: filed by its material's blend group).
        std::string type;
        uint8_t kind = 0;
    };
    std::vector<Part> parts;
    uint64_t lod = 0, mesh = 0;
};

void ReleaseServerMesh(E2::ServerInterfaceMain& iface, ServerMesh& mesh, E2::SharedClientTextures* textures = nullptr)
{
    for (uint64_t* h : {&mesh.mesh, &mesh.lod})
        if (*h)
            iface.ReleaseServerObject(h);
    for (ServerMesh::Part& part : mesh.parts) {
        for (uint64_t* h : {&part.chunk, &part.material, &part.vertices, &part.indices})
            if (*h)
                iface.ReleaseServerObject(h);
        for (const uint64_t held : {part.texture, part.bump})
            if (held && textures)
                textures->Let(iface, held);
    }
    mesh = ServerMesh{};
}

// A lit piece's texture from the server's shared textures, held for the
// piece (0: drawn in its vertex colours).
using PieceTexture = std::function<uint64_t(const PaintedMesh&)>;

// Loads the pieces (each lit, or of the unlit type) as one level of a new
// mesh of the server's, its bounds the box of their points; false (nothing
// kept) when a buffer did not load or there is nothing to load. A lit piece
// given a texture is of the lit textured type, its vertices white, so it
// shows its texture as the light falls. A ground layer's is of its ground
// texture's terrain type, filed by its stitched kind in the terrain's passes
// (11 opaque, 12 blending) as the stitched buffers file it: the plain type,
// or with a normal texture the bump type, its normals tilted by that texture
// and a little shine on it, as the ground's own material of that layer is.
// A ground wall's is of its wall material's type with that shine, filed by
// its kind and draw group (13) as the stitched buffers file it.
bool UploadServerMesh(E2::ServerInterfaceMain& iface, const std::vector<std::pair<const PaintedMesh*, bool>>& pieces,
                      ServerMesh& out, const PieceTexture& textureOf = {}, E2::SharedClientTextures* textures = nullptr)
{
    using namespace E2;
    VertexDecl* decl = GetVertexDecl(Zel::PString("S0_P3fC01CN3fTg3fT02f"));
    if (!decl)
        return false;
    out.lod = iface.RegisterClientObject(KindMeshLOD, Zel::String());
    out.mesh = iface.RegisterClientObject(KindRenderMesh, Zel::String());
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false, ok = true;
    int32_t chunks = 0;
    for (const auto& [painted, unlit] : pieces) {
        if (painted->vertices.empty())
            continue;
        for (const LitVertex& v : painted->vertices)
            for (int c = 0; c < 3; ++c) {
                lo[c] = any ? std::min(lo[c], v.position[c]) : v.position[c];
                hi[c] = any ? std::max(hi[c], v.position[c]) : v.position[c];
                any = true;
            }
        ServerMesh::Part& part = out.parts.emplace_back();
        part.texture = !unlit && textureOf && !painted->texture.empty() ? textureOf(*painted) : 0;
        std::vector<LitVertex> white;
        const bool blended = part.texture && painted->blended;
        const bool terrain = part.texture && painted->groundKind >= 0;
        const bool wall = part.texture && !terrain && painted->wallKind >= 0;
        if (terrain && !painted->bump.empty() && painted->bumpTexels) {
            PaintedMesh normal;
            normal.texture = painted->bump;
            normal.texels = painted->bumpTexels;
            part.bump = textureOf(normal);
        }
        if (part.texture) {
            white = painted->vertices;
            for (LitVertex& v : white)
                v.colour = blended ? 0x00FFFFFFu | (v.colour & 0xFF000000u) : 0xFFFFFFFFu;
        }
        const std::vector<LitVertex>& sent = part.texture ? white : painted->vertices;
        part.vertices =
            LoadClientBuffer(iface, KindVertexBuffer, sent.data(), uint32_t(sent.size()), sizeof(LitVertex), decl);
        part.indices = LoadClientBuffer(iface, KindIndexBuffer, painted->indices.data(),
                                        uint32_t(painted->indices.size()), 2, nullptr);
        ok = ok && WaitForClientBuffer(iface, part.vertices) && WaitForClientBuffer(iface, part.indices);
        part.chunk = iface.RegisterClientObject(KindChunk, Zel::String());
        part.material = iface.RegisterClientObject(KindMaterial, Zel::String());
        iface.SetChunkVertexBuffer(part.chunk, 0, true, part.vertices);
        iface.SetChunkIndexBuffer(part.chunk, part.indices);
        iface.SetChunkPrimitive(part.chunk, kPrimitiveTriangles);
        if (terrain) {
            part.kind = StitchWorldBuffer::ChunkFlagsFor(painted->groundKind, 0);
            iface.SetChunkFlags(part.chunk, part.kind);
        } else if (wall) {
            part.kind = StitchWorldBuffer::ChunkFlagsFor(painted->wallKind, painted->drawGroup);
            iface.SetChunkFlags(part.chunk, part.kind);
        }
        part.type = unlit          ? "UnlitZeroTex"
                    : terrain      ? (part.bump ? "TerrainBump" : "TerrainStd")
                    : wall         ? "StdOneTex"
                    : blended      ? "BlendOneTex"
                    : part.texture ? "OneTex"
                                   : "ZeroTex";
        iface.SetMaterialDescriptor(part.material, RenderIface::RenderMaterialDescriptor(Zel::PString(part.type.c_str()),
                                                                                         Zel::PString("drive")));
        if (blended) {
            // Over the surface under it (the same points: a depth equal to
            // its own passes), mixed by its alpha, writing no depth.
            auto* mix = new RenderIface::BlendOverride();
            mix->values[0] = 1 + kCompareLessEqual;
            mix->values[1] = 1;
            mix->values[2] = 0;
            mix->values[3] = 1 + kFactorSrcAlpha;
            mix->values[4] = 1 + kFactorOneMinusSrcAlpha;
            iface.SetMaterialOverride(part.material, mix);
        }
        if (terrain) {
            iface.SetMaterialTexture(part.material, Zel::PString("texMain"), part.texture);
            if (part.bump)
                iface.SetMaterialTexture(part.material, Zel::PString("texBump"), part.bump);
        } else if (part.texture) {
            iface.SetMaterialTexture(part.material, Zel::PString("texture0"), part.texture);
        }
        if (!unlit) {
            static const float white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 0}, black[4] = {0, 0, 0, 1},
                               shine[4] = {0.3f, 0.3f, 0.3f, 1.0f};
            static const float power = 40.0f;
            MaterialParameter value;
            value.type = 7; // four floats: a colour
            value.count = 1;
            value.value = white;
            iface.SetMaterialParameter(part.material, Zel::PString("matDiffuse"), value);
            value.value = part.bump || wall ? shine : terrain ? black : none;
            iface.SetMaterialParameter(part.material, Zel::PString("matSpecular"), value);
            if (part.bump || wall) {
                // One float, carried in the value itself.
                value.type = 0;
                value.value = nullptr;
                std::memcpy(&value.value, &power, sizeof power);
                iface.SetMaterialParameter(part.material, Zel::PString("specPower"), value);
            }
        }
        iface.SetLODChunk(out.lod, chunks, true, part.chunk);
        iface.SetLODMaterial(out.lod, chunks, true, part.material);
        ++chunks;
    }
    if (!ok || !any) {
        ReleaseServerMesh(iface, out, textures);
        return false;
    }
    iface.SetMeshLODCount(out.mesh, 1);
    iface.SetMeshLOD(out.mesh, 0, out.lod, 100000.0f);
    ObjectBounds bounds;
    bounds.centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    bounds.halfExtents = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
    iface.SetMeshBounds(out.mesh, bounds);
    return true;
}

// The server's copies of the client meshes the world's mesh objects show,
// each made the first frame its mesh is shown, from the client mesh's
// nearest level: the frames draw those copies, so a client mesh's data is
// read once, not each frame (a posed mesh is copied each frame, as posed).
// A copy is known by its client mesh and that level (a mesh given another
// level gets a new copy), which it holds, so its key is never reused; one
// not shown for kIdleFrames frames goes. A chunk's texture file is loaded
// once for every copy that shows it (by asset and file), and goes with the
// last copy that does; a posed copy goes a frame late, so its next pose
// keeps the texture.
class ServerMeshCopies
{
public:
    static constexpr uint64_t kIdleFrames = 120;

    // The copy of the view's client mesh (made now when there is none);
    // 0 for a view without a client mesh or one the server refused.
    uint64_t Mesh(E2::ServerInterfaceMain& iface, const DriveMeshView& shown)
    {
        if (!shown.geometry)
            return 0;
        const ClientLOD* nearest = nullptr;
        for (uint32_t i = 0; i < shown.geometry->GetLODCount() && !nearest; ++i)
            nearest = shown.geometry->GetLOD(i).lod.Get();
        auto textureOf = [&](const PaintedMesh& piece) {
            const KUID asset = piece.textureAsset.IsNull() ? shown.kuid : piece.textureAsset;
            return m_textures.Hold(iface, asset.ToString().TextOrEmpty() + std::string(" ") + piece.texture,
                                   [&](std::vector<uint8_t>& texels, uint32_t& width, uint32_t& height) {
                                       return ReadTexels(asset, piece.texture, texels, width, height);
                                   });
        };
        auto upload = [&](ServerMesh& out) {
            const std::vector<PaintedMesh> pieces = LitPieces(ClientAssetMesh(shown));
            std::vector<std::pair<const PaintedMesh*, bool>> parts;
            for (const PaintedMesh& piece : pieces)
                parts.emplace_back(&piece, false);
            if (!UploadServerMesh(iface, parts, out, textureOf, &m_textures))
                out = ServerMesh{};
        };
        // A posed mesh is the frame's own: its pose changes as it moves.
        if (!shown.skinning.empty()) {
            ServerMesh& posed = m_posed.emplace_back();
            upload(posed);
            return posed.mesh;
        }
        // The textures too: a mesh shared by renderables whose textures were
        // replaced apart is a copy for each set of files.
        std::string files;
        for (size_t c = 0; c < shown.chunkTextures.size(); ++c) {
            const KUID asset = c < shown.chunkTextureAssets.size() ? shown.chunkTextureAssets[c] : KUID::Null();
            files += std::string(asset.IsNull() ? "" : asset.ToString().TextOrEmpty()) + " " + shown.chunkTextures[c] + "\n";
        }
        const Key key{shown.geometry.Get(), nearest, files};
        auto found = m_copies.find(key);
        if (found == m_copies.end()) {
            Copy made;
            made.source = shown.geometry;
            made.level = CXAutoReference<ClientLOD>::Share(const_cast<ClientLOD*>(nearest));
            upload(made.server);
            found = m_copies.emplace(key, std::move(made)).first;
        }
        found->second.used = m_frame;
        return found->second.server.mesh;
    }
    // The end of a frame: copies long unused go.
    void EndFrame(E2::ServerInterfaceMain& iface)
    {
        for (ServerMesh& posed : m_posedBefore)
            ReleaseServerMesh(iface, posed, &m_textures);
        m_posedBefore = std::move(m_posed);
        m_posed.clear();
        for (auto it = m_copies.begin(); it != m_copies.end();) {
            if (m_frame - it->second.used >= kIdleFrames) {
                ReleaseServerMesh(iface, it->second.server, &m_textures);
                it = m_copies.erase(it);
            } else {
                ++it;
            }
        }
        ++m_frame;
    }
    // Every copy goes (before the server stops).
    void Clear(E2::ServerInterfaceMain& iface)
    {
        for (std::vector<ServerMesh>* list : {&m_posed, &m_posedBefore}) {
            for (ServerMesh& posed : *list)
                ReleaseServerMesh(iface, posed, &m_textures);
            list->clear();
        }
        for (auto& [key, copy] : m_copies)
            ReleaseServerMesh(iface, copy.server, &m_textures);
        m_copies.clear();
        m_textures.Clear(iface);
    }
    size_t Count() const { return m_copies.size(); }
    const E2::SharedClientTextures& Textures() const { return m_textures; }

private:
    using Key = std::tuple<const ClientMesh*, const ClientLOD*, std::string>;
    struct Copy
    {
        CXAutoReference<ClientMesh> source;
        CXAutoReference<ClientLOD> level;
        ServerMesh server;
        uint64_t used = 0;
    };
    std::map<Key, Copy> m_copies;
    // Posed meshes of the frame being drawn, and of the frame before.
    std::vector<ServerMesh> m_posed, m_posedBefore;
    uint64_t m_frame = 0;
    E2::SharedClientTextures m_textures;
};

// The offset of a float triple of the usage in a format's first stream; -1
// without one.
int32_t FloatTripleOffset(const E2::VertexDecl& decl, int32_t usage)
{
    if (decl.GetStreamCount() == 0)
        return -1;
    for (const E2::VertexDecl::Element& e : decl.GetStream(0).elements)
        if (e.usage == usage && e.type == VDT_f && e.count >= 3)
            return e.offset;
    return -1;
}

// The server's copies of what a world's thread reads for the frames, each
// a mesh of pieces at its cell, known by a key that changes whenever what
// it shows does: a key read for the first time is copied at the next
// commit, and a copy whose key the last reading did not read goes then. A
// copy the server refused is kept without a mesh, so it is not asked again
// while its key stands. Only what marks a copy stale is its reader's.
template <typename Key>
class CellCopies
{
public:
    // The drive's thread: the copies of keys not read go, those read anew
    // are loaded.
    void Commit(E2::ServerInterfaceMain& iface)
    {
        for (auto it = m_copies.begin(); it != m_copies.end();) {
            if (std::find(m_seen.begin(), m_seen.end(), it->key) == m_seen.end()) {
                ReleaseServerMesh(iface, it->server, &m_textures);
                it = m_copies.erase(it);
            } else {
                ++it;
            }
        }
        // A piece that reads its own texels draws them (a far section's minimap).
        auto textureOf = [&](const PaintedMesh& piece) -> uint64_t {
            return piece.texels ? m_textures.Hold(iface, piece.texture, piece.texels) : 0;
        };
        for (Pending& pending : m_pending) {
            std::vector<std::pair<const PaintedMesh*, bool>> parts;
            for (const PaintedMesh& piece : pending.pieces)
                parts.emplace_back(&piece, false);
            Copy copy{pending.key, pending.cellX, pending.cellY, {}};
            if (!UploadServerMesh(iface, parts, copy.server, textureOf, &m_textures))
                copy.server = ServerMesh{};
            m_copies.push_back(std::move(copy));
        }
        m_pending.clear();
    }
    // Each copy's server mesh and its cell.
    template <typename Body>
    void ForEach(const Body& body) const
    {
        for (const Copy& copy : m_copies)
            if (copy.server.mesh)
                body(copy.server.mesh, copy.cellX, copy.cellY);
    }
    void Clear(E2::ServerInterfaceMain& iface)
    {
        for (Copy& copy : m_copies)
            ReleaseServerMesh(iface, copy.server, &m_textures);
        m_copies.clear();
        m_pending.clear();
        m_seen.clear();
        m_textures.Clear(iface);
    }
    // The textures the copies draw now (their pieces' own texels).
    size_t TextureCount() const { return m_textures.Count(); }
    // Every chunk the copies drew: its material's type and its flag byte.
    std::vector<std::pair<std::string, uint8_t>> Chunks() const
    {
        std::vector<std::pair<std::string, uint8_t>> out;
        for (const Copy& copy : m_copies)
            for (const ServerMesh::Part& part : copy.server.parts)
                out.emplace_back(part.type, part.kind);
        return out;
    }
    size_t Count() const
    {
        return size_t(std::count_if(m_copies.begin(), m_copies.end(), [](const Copy& c) { return c.server.mesh != 0; }));
    }

protected:
    // The world's thread: a reading begins.
    void BeginReading() { m_seen.clear(); }
    // The world's thread: the key is read; false when nothing holds a copy
    // of it yet, so its reader gives its pieces (Add).
    bool Read(const Key& key)
    {
        m_seen.push_back(key);
        const auto same = [&](const auto& c) { return c.key == key; };
        return std::any_of(m_copies.begin(), m_copies.end(), same) ||
               std::any_of(m_pending.begin(), m_pending.end(), same);
    }
    void Add(const Key& key, int16_t cellX, int16_t cellY, std::vector<PaintedMesh> pieces)
    {
        m_pending.push_back({key, cellX, cellY, std::move(pieces)});
    }

private:
    struct Copy
    {
        Key key;
        int16_t cellX = 0, cellY = 0;
        ServerMesh server;
    };
    struct Pending
    {
        Key key;
        int16_t cellX = 0, cellY = 0;
        std::vector<PaintedMesh> pieces;
    };
    std::vector<Copy> m_copies;
    std::vector<Pending> m_pending;
    std::vector<Key> m_seen;
    E2::SharedClientTextures m_textures;
};

// A stitched buffer as its copy knows it: its place, the frame it was last
// published at and its counts (a buffer made where a withdrawn one was is
// published later than that one was).
struct StitchedStamp
{
    const void* buffer = nullptr;
    uint32_t published = 0;
    size_t vertices = 0, indices = 0;
    bool operator==(const StitchedStamp&) const = default;
};

// The server's copies of the stitched buffers of a world's track meshes:
// each buffer (its points in metres of its cell) is copied once it is
// published and again whenever it is published anew, its colour the
// texture of its material in its first piece's asset; a copy of a buffer
// gone or changed goes at the next commit.
class StitchedCopies : public CellCopies<StitchedStamp>
{
public:
    // The world's thread: reads the buffers as they stand.
    void Take(const StitchedMeshBuffers& stitched)
    {
        BeginReading();
        stitched.ReadBuffers([&](std::span<const StitchedBufferRead> buffers) {
            for (const StitchedBufferRead& buffer : buffers) {
                if (buffer.vertices.empty() || buffer.indices.empty() || !buffer.decl)
                    continue;
                const StitchedStamp stamp{buffer.identity, buffer.published, buffer.vertices.size(),
                                          buffer.indices.size()};
                if (!Read(stamp))
                    Add(stamp, buffer.cellX, buffer.cellY, LitPieces(Copied(buffer)));
            }
        });
    }

private:
    // A buffer as one chunk of a mesh: its points and normals (float
    // triples of its format), its triangles, its texture's colour.
    AssetMesh Copied(const StitchedBufferRead& buffer)
    {
        AssetMesh out;
        IndexedMeshChunk chunk;
        IndexedMeshGeometry& g = chunk.geometry;
        const int32_t position = FloatTripleOffset(*buffer.decl, VIT_Position);
        const int32_t normal = FloatTripleOffset(*buffer.decl, VIT_Normal);
        const size_t count = buffer.stride ? buffer.vertices.size() / buffer.stride : 0;
        if (position < 0 || size_t(position) + 12 > buffer.stride)
            return out;
        const bool normals = normal >= 0 && size_t(normal) + 12 <= buffer.stride;
        for (size_t v = 0; v < count; ++v) {
            const uint8_t* vertex = buffer.vertices.data() + v * buffer.stride;
            float p[3], n[3];
            std::memcpy(p, vertex + position, sizeof p);
            g.positions.insert(g.positions.end(), p, p + 3);
            if (normals) {
                std::memcpy(n, vertex + normal, sizeof n);
                g.normals.insert(g.normals.end(), n, n + 3);
            }
        }
        g.indices.assign(buffer.indices.begin(), buffer.indices.end());
        out.mesh.chunks.push_back(std::move(chunk));
        out.colours.push_back(ColourOf(buffer));
        out.loaded = true;
        return out;
    }
    Colour ColourOf(const StitchedBufferRead& buffer)
    {
        const StitchedMeshRequest* request = buffer.pieces.empty() ? nullptr : buffer.pieces.front().request;
        if (!request || !buffer.material || buffer.material->GetTextureFiles().empty())
            return Colour{};
        const std::string file = buffer.material->GetTextureFiles().front().Text();
        const std::string key = std::string(request->asset.ToString().TextOrEmpty()) + "/" + file;
        const auto found = m_colours.find(key);
        if (found != m_colours.end())
            return found->second;
        Colour c;
        if (const CXAutoReference<HolvarAssetAccessor> accessor = Accessor(request->asset))
            c = TextureColour(*accessor, file.c_str());
        return m_colours[key] = c;
    }

    std::map<std::string, Colour> m_colours;
};

// Appends a triangle in both windings (so no face is culled away) to the
// pieces, a new piece where the last would pass the 16-bit indices' reach.
void AddTriangle(std::vector<PaintedMesh>& pieces, const Point (&p)[3], const Point (&n)[3], const uint32_t (&c)[3])
{
    if (pieces.empty() || pieces.back().vertices.size() + 3 > kMaxMeshChunkVertices)
        pieces.emplace_back();
    PaintedMesh& piece = pieces.back();
    const uint16_t base = uint16_t(piece.vertices.size());
    for (int k = 0; k < 3; ++k) {
        const Point across = std::fabs(n[k].x) < 0.9f ? Point{1, 0, 0} : Point{0, 1, 0};
        const Point tangent = Unit(Cross(across, n[k]));
        piece.vertices.push_back(
            {{p[k].x, p[k].y, p[k].z}, c[k], {n[k].x, n[k].y, n[k].z}, {tangent.x, tangent.y, tangent.z}, {0, 0}});
    }
    for (uint16_t v : {0, 1, 2, 0, 2, 1})
        piece.indices.push_back(uint16_t(base + v));
}

// The same triangle sampling its piece's texture at the corners' coordinates.
void AddTexturedTriangle(std::vector<PaintedMesh>& pieces, const Point (&p)[3], const Point (&n)[3],
                         const float (&uv)[3][2])
{
    const uint32_t white = 0xFFFFFFFFu;
    AddTriangle(pieces, p, n, {white, white, white});
    std::vector<LitVertex>& vertices = pieces.back().vertices;
    for (size_t k = 0; k < 3; ++k) {
        vertices[vertices.size() - 3 + k].texture[0] = uv[k][0];
        vertices[vertices.size() - 3 + k].texture[1] = uv[k][1];
    }
}

// FNV-1a over bytes, the ground copies' keys.
void HashBytes(uint64_t& h, const void* data, size_t bytes)
{
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
}

// The ground's water colour, packed.
uint32_t WaterColour(Ground& ground)
{
    float water[4];
    ground.GetWaterColour(water);
    return Packed(Colour{uint8_t(std::clamp(water[0], 0.0f, 1.0f) * 255), uint8_t(std::clamp(water[1], 0.0f, 1.0f) * 255),
                         uint8_t(std::clamp(water[2], 0.0f, 1.0f) * 255)});
}

// The colour of the ground texture at a point (grey where none is), from its
// texture file, read once a texture.
class GroundColours
{
public:
    uint32_t At(Ground& ground, const WorldCoordinate& at)
    {
        KUID texture;
        int32_t rotation = 0, scale = 0;
        if (!ground.PickTexture(at, texture, rotation, scale))
            return Packed(Colour{});
        return Of(texture);
    }
    uint32_t Of(const KUID& texture)
    {
        const std::string key = texture.ToString().TextOrEmpty();
        const auto found = m_colours.find(key);
        if (found != m_colours.end())
            return found->second;
        Colour c;
        if (const CXAutoReference<HolvarAssetAccessor> accessor = Accessor(texture)) {
            const Zel::PString file = KOBGetAssetConfig(texture).GetString(Tag("texture"));
            c = TextureColour(*accessor, file.TextOrEmpty());
        }
        return m_colours[key] = Packed(c);
    }

private:
    std::map<std::string, uint32_t> m_colours;
};

// A section's water: its level cells of 20 m in the water's colour, in
// metres of its cell; what they are goes into the hash.
void AddWater(GSECTION& section, uint32_t waterColour, std::vector<PaintedMesh>& pieces, uint64_t& hash)
{
    constexpr float kWater = WorldCoordinate::kCellSize / float(GSECTION::kWaterSide);
    const Point up{0, 0, 1};
    for (int iy = 0; iy < GSECTION::kWaterSide; ++iy)
        for (int ix = 0; ix < GSECTION::kWaterSide; ++ix) {
            float h = 0.0f;
            if (!section.GetWaterHeight(ix, iy, h))
                continue;
            HashBytes(hash, &ix, sizeof ix);
            HashBytes(hash, &iy, sizeof iy);
            HashBytes(hash, &h, sizeof h);
            const float x = float(ix) * kWater, y = float(iy) * kWater;
            const Point a{x, y, h}, b{x + kWater, y, h}, e{x + kWater, y + kWater, h}, d{x, y + kWater, h};
            AddTriangle(pieces, {a, b, e}, {up, up, up}, {waterColour, waterColour, waterColour});
            AddTriangle(pieces, {a, e, d}, {up, up, up}, {waterColour, waterColour, waterColour});
        }
    HashBytes(hash, &waterColour, sizeof waterColour);
}

// The server's copies of the ground of a world's sections: each
// section's vertex grid over its cell (the terrain's heights at its own
// vertex spacing, each vertex's normal that of the surface through its
// neighbours, each square between four vertices in the colour of the
// texture the ground shows at its centre, lit) and its water cells at their level in the water's
// colour, points in metres of the section's cell. A section is read each
// frame; its copy is made again only when what it read differs (an edited
// height, texture or water), and goes with its section.
class GroundCopies : public CellCopies<std::pair<const void*, uint64_t>>
{
public:
    // The world's thread.
    void Take(Ground& ground)
    {
        BeginReading();
        const uint32_t waterColour = WaterColour(ground);
        for (int32_t i = 0; i < ground.CountSections(); ++i) {
            GSECTION* section = ground.GetSectionByIndex(uint32_t(i));
            // Read whole, as the ground's own queries do: loaded when it is not.
            if (section && !section->IsLoaded())
                section->LoadNow();
            if (!section || !section->IsLoaded())
                continue;
            SectionRead read = ReadSection(ground, *section, waterColour);
            if (!Read({section, read.hash}))
                Add({section, read.hash}, read.cellX, read.cellY, std::move(read.pieces));
        }
    }

private:
    struct SectionRead
    {
        uint64_t hash = 0;
        int16_t cellX = 0, cellY = 0;
        std::vector<PaintedMesh> pieces;
    };

    static void Hash(uint64_t& h, const void* data, size_t bytes) { HashBytes(h, data, bytes); }
    uint32_t TextureAt(Ground& ground, const WorldCoordinate& at) { return m_colours.At(ground, at); }
    SectionRead ReadSection(Ground& ground, GSECTION& section, uint32_t waterColour)
    {
        SectionRead out;
        out.cellX = section.CellX();
        out.cellY = section.CellY();
        uint64_t hash = 1469598103934665603ull;
        const float spacing = section.GetVertexSpacing() > 0.0f ? section.GetVertexSpacing() : 10.0f;
        const int32_t steps = std::max(1, int32_t(std::lround(WorldCoordinate::kCellSize / spacing)));
        const float step = WorldCoordinate::kCellSize / float(steps);
        const size_t side = size_t(steps) + 1;
        // The heights with a border of one vertex, for the normals at the edges.
        const size_t wide = side + 2;
        std::vector<float> heights(wide * wide);
        for (size_t r = 0; r < wide; ++r)
            for (size_t c = 0; c < wide; ++c)
                heights[r * wide + c] = section.GetHeightAt((float(c) - 1.0f) * step, (float(r) - 1.0f) * step);
        // What the section's holes cut: a tunnel's mouth stays open, as the
        // drawn ground leaves it.
        auto* grid = dynamic_cast<GroundGridSection*>(&section);
        const GroundGridSection::HoleCut cut = grid ? grid->GetHoleCut() : GroundGridSection::HoleCut{};
        // A block vertex's place on this grid (-1 .. side, the border included).
        const auto gridPlace = [&](int32_t index, int32_t& c, int32_t& r) {
            const WorldCoordinate p = grid->VertexPosition(index);
            c = int32_t(std::lround(p.x / step));
            r = int32_t(std::lround(p.y / step));
            return std::fabs(p.x - float(c) * step) < 0.01f * step && std::fabs(p.y - float(r) * step) < 0.01f * step &&
                   c >= -1 && r >= -1 && c <= int32_t(side) && r <= int32_t(side);
        };
        std::map<int32_t, float> holeHeights;
        for (const auto& [index, h] : cut.heights) {
            holeHeights[index] = h;
            int32_t c = 0, r = 0;
            if (gridPlace(index, c, r))
                heights[size_t(r + 1) * wide + size_t(c + 1)] = h;
            Hash(hash, &index, sizeof index);
            Hash(hash, &h, sizeof h);
        }
        std::set<std::pair<int32_t, int32_t>> leftOut;
        for (int32_t index : cut.covered) {
            int32_t c = 0, r = 0;
            if (gridPlace(index, c, r))
                leftOut.insert({r, c});
            Hash(hash, &index, sizeof index);
        }
        std::vector<Point> points(side * side), normals(side * side);
        for (size_t r = 0; r < side; ++r)
            for (size_t c = 0; c < side; ++c) {
                const size_t at = r * side + c, h = (r + 1) * wide + c + 1;
                points[at] = {float(c) * step, float(r) * step, heights[h]};
                // The normal of the surface through the vertex's neighbours.
                normals[at] = Unit({heights[h - 1] - heights[h + 1], heights[h - wide] - heights[h + wide], 2.0f * step});
                Hash(hash, &points[at].z, sizeof(float));
                Hash(hash, &normals[at], sizeof(Point));
            }
        // Each square between four vertices in one colour, the texture's at
        // its centre, so that one texture's ground ends where it does.
        for (size_t r = 0; r + 1 < side; ++r)
            for (size_t c = 0; c + 1 < side; ++c) {
                if (leftOut.count({int32_t(r), int32_t(c)}))
                    continue;
                const size_t a = r * side + c, b = a + 1, d = a + side, e = d + 1;
                const uint32_t colour = TextureAt(
                    ground, WorldCoordinate(out.cellX, out.cellY, (float(c) + 0.5f) * step, (float(r) + 0.5f) * step,
                                            0.0f, true));
                Hash(hash, &colour, sizeof colour);
                AddTriangle(out.pieces, {points[a], points[b], points[e]}, {normals[a], normals[b], normals[e]},
                            {colour, colour, colour});
                AddTriangle(out.pieces, {points[a], points[e], points[d]}, {normals[a], normals[e], normals[d]},
                            {colour, colour, colour});
            }
        // The triangles that close the ground round a diagonal portal.
        for (const std::array<int32_t, 3>& t : cut.triangles) {
            Point p[3];
            for (int k = 0; k < 3; ++k) {
                const WorldCoordinate at = grid->VertexPosition(t[size_t(k)]);
                const auto held = holeHeights.find(t[size_t(k)]);
                p[k] = {at.x, at.y, held != holeHeights.end() ? held->second : section.GetHeightAt(at.x, at.y)};
                Hash(hash, &p[k], sizeof(Point));
            }
            Point n = Unit(Cross({p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z},
                                 {p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z}));
            if (n.z < 0.0f)
                n = {-n.x, -n.y, -n.z};
            const uint32_t colour = TextureAt(
                ground, WorldCoordinate(out.cellX, out.cellY, (p[0].x + p[1].x + p[2].x) / 3.0f,
                                        (p[0].y + p[1].y + p[2].y) / 3.0f, 0.0f, true));
            Hash(hash, &colour, sizeof colour);
            AddTriangle(out.pieces, p, {n, n, n}, {colour, colour, colour});
        }
        AddWater(section, waterColour, out.pieces, hash);
        out.hash = hash;
        return out;
    }

    GroundColours m_colours;
};

// The server's copies of the ground as its stitched passes draw it: a copy a
// cell of the passes' buffers and of its section's water (water is no pass).
// Each texture layer's triangles sample its texture (its asset's texture
// file's texels, held for as long as the copy stands; one texel of its
// colour when the file gives none) at its pass's coordinates, a layer's
// normals (a blending one's too) tilted by its ground texture's normal
// texture when it has one (the terrain bump type); a blending
// layer's triangles lie over those of the layers under it and are mixed
// over them by their corners' weights (the vertex colour's alpha), drawn
// after them on the same points; a whole-section pass (an area far away) is coloured at each corner by the
// texture the ground shows there, or samples the section's minimap across
// the section when it gives one (its texture held for as long as the copy
// stands). The edge walls a section hangs under its
// borders sample their texture (as a layer of it does) at the coordinates
// they carry, drawn as their wall material and filed 13 after the terrain's
// passes, as their stitched buffer files them. A cell is copied again when the
// passes or walls in it change (new requests, as a rebuilt area makes) or
// its water does.
class GroundPassCopies : public CellCopies<std::pair<std::pair<int16_t, int16_t>, uint64_t>>
{
public:
    // The world's thread, the stitched buffers read as they stand.
    void Take(Ground& ground, const StitchedMeshBuffers& stitched)
    {
        stitched.ReadBuffers([&](std::span<const StitchedBufferRead> buffers) { Take(ground, buffers); });
    }

private:
    void Take(Ground& ground, std::span<const StitchedBufferRead> buffers)
    {
        BeginReading();
        const uint32_t waterColour = WaterColour(ground);
        std::map<std::pair<int16_t, int16_t>, CellPasses> cells;
        for (int32_t i = 0; i < ground.CountSections(); ++i)
            if (GSECTION* section = ground.GetSectionByIndex(uint32_t(i)); section && section->IsLoaded())
                cells[{section->CellX(), section->CellY()}].section = section;
        for (const StitchedBufferRead& buffer : buffers) {
            if (buffer.vertices.empty())
                continue;
            for (const StitchedBufferRead::Piece& piece : buffer.pieces) {
                const auto* pass = dynamic_cast<const StitchedMeshRequestGroundPass*>(piece.request);
                if (pass && !pass->IsGrid() && buffer.stride == sizeof(LitVertex))
                    cells[{buffer.cellX, buffer.cellY}].pieces.push_back({&buffer, &piece, pass});
                if (dynamic_cast<const StitchedMeshRequestGroundWall*>(piece.request) &&
                    buffer.stride == sizeof(GroundWallRequestVertex))
                    cells[{buffer.cellX, buffer.cellY}].walls.push_back({&buffer, &piece});
            }
        }
        for (auto& [cell, passes] : cells) {
            uint64_t hash = 1469598103934665603ull;
            std::vector<uint64_t> ids;
            for (const Placed& placed : passes.pieces)
                ids.push_back(placed.pass->identifier.load());
            for (const PlacedWall& wall : passes.walls)
                ids.push_back(wall.piece->request->identifier.load());
            std::sort(ids.begin(), ids.end());
            HashBytes(hash, ids.data(), ids.size() * sizeof(uint64_t));
            std::vector<PaintedMesh> water;
            if (passes.section)
                AddWater(*passes.section, waterColour, water, hash);
            // The passes' triangles are made only for a key read anew.
            if (Read({cell, hash}))
                continue;
            std::vector<PaintedMesh> pieces = Triangles(ground, cell, passes.section, passes.pieces);
            // The walls' triangles in pieces of their own.
            std::vector<PaintedMesh> walls;
            AddWalls(passes.walls, walls);
            pieces.insert(pieces.end(), std::make_move_iterator(walls.begin()), std::make_move_iterator(walls.end()));
            pieces.insert(pieces.end(), std::make_move_iterator(water.begin()), std::make_move_iterator(water.end()));
            Add({cell, hash}, cell.first, cell.second, std::move(pieces));
        }
    }

    struct Placed
    {
        const StitchedBufferRead* buffer;
        const StitchedBufferRead::Piece* piece;
        const StitchedMeshRequestGroundPass* pass;
    };
    struct PlacedWall
    {
        const StitchedBufferRead* buffer;
        const StitchedBufferRead::Piece* piece;
    };
    struct CellPasses
    {
        GSECTION* section = nullptr;
        std::vector<Placed> pieces;
        std::vector<PlacedWall> walls;
    };

    static LitVertex VertexAt(const Placed& placed, uint16_t index)
    {
        LitVertex v;
        std::memcpy(&v, placed.buffer->vertices.data() + size_t(index) * sizeof(LitVertex), sizeof v);
        return v;
    }
    // Each triangle of the pieces: its corners, their normals and their vertices.
    template <typename Body>
    static void ForEachTriangle(const Placed& placed, const Body& body)
    {
        const StitchedBufferRead::Piece& piece = *placed.piece;
        const size_t vertices = placed.buffer->vertices.size() / sizeof(LitVertex);
        const size_t end = std::min(size_t(piece.firstIndex) + piece.indexCount, placed.buffer->indices.size());
        for (size_t i = piece.firstIndex; i + 3 <= end; i += 3) {
            LitVertex v[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const uint16_t index = placed.buffer->indices[i + size_t(k)];
                inside = inside && index < vertices;
                if (inside)
                    v[k] = VertexAt(placed, index);
            }
            if (inside)
                body(v);
        }
    }
    // Each edge wall's triangles sampling its texture at the coordinates it
    // carries, lit by the normals it carries (the ground's at its border);
    // drawn as its buffer's kind and material's draw group file it.
    void AddWalls(const std::vector<PlacedWall>& walls, std::vector<PaintedMesh>& out)
    {
        for (const PlacedWall& wall : walls) {
            const StitchedBufferRead::Piece& piece = *wall.piece;
            const std::span<const uint8_t> bytes = wall.buffer->vertices;
            const size_t vertices = bytes.size() / sizeof(GroundWallRequestVertex);
            const size_t end = std::min(size_t(piece.firstIndex) + piece.indexCount, wall.buffer->indices.size());
            std::vector<PaintedMesh> made;
            for (size_t i = piece.firstIndex; i + 3 <= end; i += 3) {
                Point p[3], n[3];
                float uv[3][2];
                bool inside = true;
                for (int k = 0; k < 3 && inside; ++k) {
                    const uint16_t index = wall.buffer->indices[i + size_t(k)];
                    inside = index < vertices;
                    if (!inside)
                        break;
                    GroundWallRequestVertex v;
                    std::memcpy(&v, bytes.data() + size_t(index) * sizeof v, sizeof v);
                    p[k] = {v.position[0], v.position[1], v.position[2]};
                    n[k] = Unit({v.normal[0], v.normal[1], v.normal[2]});
                    uv[k][0] = v.uv[0];
                    uv[k][1] = v.uv[1];
                }
                if (inside)
                    AddTexturedTriangle(made, p, n, uv);
            }
            const KUID& texture = piece.request->asset;
            const PaintedMesh::Reader texels = LayerTexels(texture);
            for (PaintedMesh& mesh : made) {
                // One texture with a layer of the same ground texture.
                mesh.texture = "layer " + std::string(texture.ToString().TextOrEmpty());
                mesh.texels = texels;
                mesh.wallKind = wall.buffer->stitchClass;
                mesh.drawGroup = wall.buffer->material ? wall.buffer->material->GetDrawGroup() : 0;
            }
            out.insert(out.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
        }
    }
    // The section's minimap (64 x 64 texels), once read; null when it gives none.
    static std::shared_ptr<const std::vector<uint8_t>> Minimap(GSECTION* section)
    {
        auto image = std::make_shared<std::vector<uint8_t>>();
        if (!section || !section->RenderMinimapImage(*image) || image->size() != size_t(kMinimapSide) * kMinimapSide * 4)
            return nullptr;
        return image;
    }
    // A layer's texture as the server loads it: the texels of its asset's
    // texture file, else a single texel of its colour (grey for none).
    PaintedMesh::Reader LayerTexels(const KUID& texture)
    {
        const uint32_t colour = m_colours.Of(texture);
        return [texture, colour](std::vector<uint8_t>& texels, uint32_t& width, uint32_t& height) {
            const Zel::PString file = KOBGetAssetConfig(texture).GetString(Tag("texture"));
            if (file.TextOrEmpty()[0] && ReadTexels(texture, file.TextOrEmpty(), texels, width, height))
                return true;
            texels = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0xFF};
            width = height = 1;
            return true;
        };
    }
    // The normal texture of a layer's ground texture (its first variant's,
    // whose main image the layer shows), read as the layer's texels are;
    // null when it has none.
    static PaintedMesh::Reader BumpTexels(const KUID& texture)
    {
        const SpecReference spec = GetGroundTextureSpec(texture);
        const auto* asset = spec.As<GroundTextureAssetSpec>();
        if (asset == nullptr || asset->VariantCount() == 0 || !asset->GetVariant(0).normal)
            return {};
        const std::string file = asset->GetVariant(0).normal->GetFileName().Text();
        if (file.empty())
            return {};
        return [texture, file](std::vector<uint8_t>& texels, uint32_t& width, uint32_t& height) {
            return ReadTexels(texture, file, texels, width, height);
        };
    }
    std::vector<PaintedMesh> Triangles(Ground& ground, const std::pair<int16_t, int16_t>& cell, GSECTION* section,
                                       const std::vector<Placed>& placed)
    {
        std::vector<PaintedMesh> out;
        // A whole-section pass samples the section's minimap across it.
        std::vector<PaintedMesh> minimapped;
        std::shared_ptr<const std::vector<uint8_t>> minimap;
        bool minimapRead = false;
        int32_t minimapKind = 0;
        // Each layer samples its texture at its passes' own coordinates; a
        // blending layer is mixed over the layers under it by its weights,
        // its vertices' alpha. Keyed by the layer's texture and whether it blends.
        struct Layer
        {
            KUID texture;
            int32_t kind = 0;
            std::vector<PaintedMesh> pieces;
        };
        std::map<std::pair<std::string, bool>, Layer> layers;
        const auto point = [](const float (&f)[3]) { return Point{f[0], f[1], f[2]}; };
        for (const Placed& piece : placed) {
            const bool whole = piece.pass->IsSectionPass();
            if (whole && piece.pass->IsBlend())
                continue;
            if (!whole) {
                const bool blend = piece.pass->IsBlend();
                auto& layer = layers[{std::string(piece.pass->asset.ToString().TextOrEmpty()), blend}];
                layer.texture = piece.pass->asset;
                layer.kind = piece.buffer->stitchClass;
                ForEachTriangle(piece, [&](const LitVertex (&v)[3]) {
                    Point p[3], n[3];
                    float uv[3][2];
                    for (int k = 0; k < 3; ++k) {
                        p[k] = point(v[k].position);
                        n[k] = Unit(point(v[k].normal));
                        uv[k][0] = v[k].texture[0];
                        uv[k][1] = v[k].texture[1];
                    }
                    AddTexturedTriangle(layer.pieces, p, n, uv);
                    if (!blend)
                        return;
                    std::vector<LitVertex>& made = layer.pieces.back().vertices;
                    for (size_t k = 0; k < 3; ++k)
                        made[made.size() - 3 + k].colour = 0x00FFFFFFu | (v[k].colour & 0xFF000000u);
                });
                continue;
            }
            if (!minimapRead) {
                minimapRead = true;
                minimap = Minimap(section);
            }
            minimapKind = piece.buffer->stitchClass;
            ForEachTriangle(piece, [&](const LitVertex (&v)[3]) {
                Point p[3], n[3];
                float uv[3][2];
                uint32_t c[3];
                for (int k = 0; k < 3; ++k) {
                    p[k] = point(v[k].position);
                    n[k] = Unit(point(v[k].normal));
                    uv[k][0] = v[k].texture[0];
                    uv[k][1] = v[k].texture[1];
                    c[k] = minimap ? 0
                                   : m_colours.At(ground, WorldCoordinate(cell.first, cell.second, p[k].x, p[k].y,
                                                                          0.0f, true));
                }
                // Without a minimap, coloured corner by corner.
                if (minimap)
                    AddTexturedTriangle(minimapped, p, n, uv);
                else
                    AddTriangle(out, p, n, c);
            });
        }
        if (minimap) {
            uint64_t hash = 1469598103934665603ull;
            HashBytes(hash, minimap->data(), minimap->size());
            const std::string key =
                "minimap " + std::to_string(cell.first) + " " + std::to_string(cell.second) + " " + std::to_string(hash);
            for (PaintedMesh& piece : minimapped) {
                piece.texture = key;
                piece.groundKind = minimapKind;
                piece.texels = [minimap](std::vector<uint8_t>& texels, uint32_t& width, uint32_t& height) {
                    texels = *minimap;
                    width = height = kMinimapSide;
                    return true;
                };
            }
            out.insert(out.end(), std::make_move_iterator(minimapped.begin()), std::make_move_iterator(minimapped.end()));
        }
        for (auto& [key, layer] : layers) {
            const PaintedMesh::Reader texels = LayerTexels(layer.texture);
            const PaintedMesh::Reader bump = BumpTexels(layer.texture);
            for (PaintedMesh& piece : layer.pieces) {
                piece.texture = "layer " + key.first;
                piece.texels = texels;
                piece.blended = key.second;
                piece.groundKind = layer.kind;
                if (bump) {
                    piece.bump = "bump " + key.first;
                    piece.bumpTexels = bump;
                }
            }
            out.insert(out.end(), std::make_move_iterator(layer.pieces.begin()),
                       std::make_move_iterator(layer.pieces.end()));
        }
        return out;
    }
    static constexpr uint32_t kMinimapSide = 64;

    GroundColours m_colours;
};

// The server's copies of the texts whose quads were made on another server:
// the program's, while the drive's frames are drawn on a server of their
// own, or one stopped since. Each copy is the picture's quad (its corners,
// white) of the texts' lit textured type, its texture the picture's texels
// sampled smoothly as the text's own; made the first frame the picture is
// shown, known by the picture (a text built again has a new one), which it
// holds; one not shown for kIdleFrames frames goes.
class TextCopies
{
public:
    static constexpr uint64_t kIdleFrames = 120;

    // The copy of the picture's quad (made now when there is none); 0 when
    // the server refused it.
    uint64_t Mesh(E2::ServerInterfaceMain& iface, const std::shared_ptr<const FXTextPicture>& picture)
    {
        using namespace E2;
        if (!picture)
            return 0;
        auto found = m_copies.find(picture.get());
        if (found == m_copies.end()) {
            Copy made;
            made.picture = picture;
            if (!Upload(iface, *picture, made.server))
                made.server = ServerMesh{};
            found = m_copies.emplace(picture.get(), std::move(made)).first;
        }
        found->second.used = m_frame;
        return found->second.server.mesh;
    }
    void EndFrame(E2::ServerInterfaceMain& iface)
    {
        for (auto it = m_copies.begin(); it != m_copies.end();) {
            if (m_frame - it->second.used >= kIdleFrames) {
                Release(iface, it->second.server);
                it = m_copies.erase(it);
            } else {
                ++it;
            }
        }
        ++m_frame;
    }
    // Every copy goes (before the server stops).
    void Clear(E2::ServerInterfaceMain& iface)
    {
        for (auto& [key, copy] : m_copies)
            Release(iface, copy.server);
        m_copies.clear();
    }
    size_t Count() const { return m_copies.size(); }

private:
    struct Copy
    {
        std::shared_ptr<const FXTextPicture> picture;
        ServerMesh server;
        uint64_t used = 0;
    };

    // The texture is the copy's own: it goes with it.
    static void Release(E2::ServerInterfaceMain& iface, ServerMesh& mesh)
    {
        for (ServerMesh::Part& part : mesh.parts)
            if (part.texture)
                iface.ReleaseServerObject(&part.texture);
        ReleaseServerMesh(iface, mesh);
    }
    static bool Upload(E2::ServerInterfaceMain& iface, const FXTextPicture& picture, ServerMesh& out)
    {
        using namespace E2;
        static const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
        ServerMesh::Part& part = out.parts.emplace_back();
        part.texture = LoadClientTexture(iface, picture.texels.data(), picture.texels.size(), uint32_t(picture.width),
                                         uint32_t(picture.height), true);
        part.vertices = LoadClientBuffer(iface, KindVertexBuffer, picture.corners, 4, sizeof(VertexP3fC01CT02f),
                                         GetVertexDeclP3fC01CT02f());
        part.indices = LoadClientBuffer(iface, KindIndexBuffer, kIndices, 6, 2, nullptr);
        if (!part.texture || !WaitForClientBuffer(iface, part.vertices) || !WaitForClientBuffer(iface, part.indices)) {
            Release(iface, out);
            return false;
        }
        out.lod = iface.RegisterClientObject(KindMeshLOD, Zel::String());
        out.mesh = iface.RegisterClientObject(KindRenderMesh, Zel::String());
        part.chunk = iface.RegisterClientObject(KindChunk, Zel::String());
        part.material = iface.RegisterClientObject(KindMaterial, Zel::String());
        iface.SetChunkVertexBuffer(part.chunk, 0, true, part.vertices);
        iface.SetChunkIndexBuffer(part.chunk, part.indices);
        iface.SetChunkPrimitive(part.chunk, kPrimitiveTriangles);
        iface.SetChunkFlags(part.chunk, 22);
        iface.SetMaterialDescriptor(
            part.material, RenderIface::RenderMaterialDescriptor(Zel::PString("StdOneTex"), Zel::PString("FXText")));
        iface.SetMaterialTexture(part.material, Zel::PString("texture0"), part.texture);
        static const float kWhite[4] = {1, 1, 1, 1}, kSpecular[4] = {0.3f, 0.3f, 0.3f, 1.0f};
        static const float kPower = 40.0f;
        MaterialParameter value;
        value.type = 7; // four floats: a colour
        value.count = 1;
        value.value = kWhite;
        iface.SetMaterialParameter(part.material, Zel::PString("matDiffuse"), value);
        value.value = kSpecular;
        iface.SetMaterialParameter(part.material, Zel::PString("matSpecular"), value);
        // One float, carried in the value itself.
        value.type = 0;
        value.value = nullptr;
        std::memcpy(&value.value, &kPower, sizeof kPower);
        iface.SetMaterialParameter(part.material, Zel::PString("specPower"), value);
        iface.SetLODChunk(out.lod, 0, true, part.chunk);
        iface.SetLODMaterial(out.lod, 0, true, part.material);
        iface.SetMeshLODCount(out.mesh, 1);
        iface.SetMeshLOD(out.mesh, 0, out.lod, 100000.0f);
        float lo[3], hi[3];
        for (int c = 0; c < 3; ++c) {
            lo[c] = hi[c] = picture.corners[0].position[c];
            for (const VertexP3fC01CT02f& corner : picture.corners) {
                lo[c] = std::min(lo[c], corner.position[c]);
                hi[c] = std::max(hi[c], corner.position[c]);
            }
        }
        ObjectBounds bounds;
        bounds.centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
        bounds.halfExtents = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
        iface.SetMeshBounds(out.mesh, bounds);
        return true;
    }

    std::map<const FXTextPicture*, Copy> m_copies;
    uint64_t m_frame = 0;
};

} // namespace scene

namespace {

// The painter's camera for a view (null: the fixed one): its eye and basis
// and the frustum's half extents at unit distance; false for a view the
// frame refuses or a picture without pixels.
struct ScreenBasis
{
    scene::Point eye, forward, right, up;
    float halfWidth = 0, halfHeight = 0;
};

bool BasisOf(const DriveView* view, int32_t width, int32_t height, ScreenBasis& basis)
{
    using namespace scene;
    if (width <= 0 || height <= 0)
        return false;
    Point eye = kEye, target = kTarget;
    if (view) {
        eye = Metres(view->eye);
        target = Metres(view->target);
        const Point d = Sub(target, eye);
        if (!(Dot(d, d) > 1e-6f) || !(view->nearest > 0.0f))
            return false;
    }
    basis.eye = eye;
    basis.forward = Unit(Sub(target, eye));
    const Point side = Cross(basis.forward, {0, 0, 1});
    basis.right = Dot(side, side) > 1e-8f ? Unit(side) : Unit(Cross(basis.forward, {0, 1, 0}));
    basis.up = Cross(basis.right, basis.forward);
    basis.halfHeight = std::tan(kVerticalFov / 2.0f);
    basis.halfWidth = basis.halfHeight * float(width) / float(height);
    return true;
}

} // namespace

bool DriveScreenRay(const DriveView* view, int32_t width, int32_t height, float x, float y, float origin[3],
                    float direction[3])
{
    using namespace scene;
    ScreenBasis b;
    if (!BasisOf(view, width, height, b))
        return false;
    const float across = (2.0f * (x + 0.5f) / float(width) - 1.0f) * b.halfWidth;
    const float above = (1.0f - 2.0f * (y + 0.5f) / float(height)) * b.halfHeight;
    const Point d = Unit({b.forward.x + b.right.x * across + b.up.x * above,
                          b.forward.y + b.right.y * across + b.up.y * above,
                          b.forward.z + b.right.z * across + b.up.z * above});
    origin[0] = b.eye.x;
    origin[1] = b.eye.y;
    origin[2] = b.eye.z;
    direction[0] = d.x;
    direction[1] = d.y;
    direction[2] = d.z;
    return true;
}

bool DriveScreenPointOfDirection(const DriveView* view, int32_t width, int32_t height, const float direction[3],
                                 float& x, float& y)
{
    using namespace scene;
    ScreenBasis b;
    if (!BasisOf(view, width, height, b))
        return false;
    const Point d{direction[0], direction[1], direction[2]};
    const float ahead = Dot(d, b.forward);
    if (!(ahead > 1e-6f))
        return false;
    const float across = Dot(d, b.right) / ahead / b.halfWidth;
    const float above = Dot(d, b.up) / ahead / b.halfHeight;
    x = (across + 1.0f) * 0.5f * float(width) - 0.5f;
    y = (1.0f - above) * 0.5f * float(height) - 0.5f;
    return true;
}

DriveNightLight DriveNightShares(float nightLevel)
{
    const float n = std::isfinite(nightLevel) ? std::clamp(nightLevel, 0.0f, 1.0f) : 0.0f;
    return {1.0f - n, 1.0f - n * (1.0f - kDriveNightAmbient), 1.0f - n * (1.0f - kDriveNightSky)};
}

float DriveSunlight(const float normal[3])
{
    const scene::Point n = scene::Unit({normal[0], normal[1], normal[2]});
    return kDriveAmbientLight + scene::kSunLight * std::max(scene::Dot(n, scene::kToSun), 0.0f);
}

namespace scene {

// The lamps' lit coronas as the corona manager's chunks draw them: one chunk
// a texture, six attribute-less vertices a corona, each corona's record in
// an "FXCoronaData" buffer of the corona material, whose blend adds its glow
// to what lies behind it. A lamp past its reach or nearer than its least
// distance from the eye shows none. Each texture is loaded once (by asset and
// file) and kept until Clear; a frame's chunks go at EndFrame.
class CoronaCopies
{
public:
    // The frame's meshes, made now (none for lamps whose texture is not
    // installed); each stands at cell (0, 0)'s origin.
    std::vector<uint64_t> Meshes(E2::ServerInterfaceMain& iface, const std::vector<const DriveCoronaView*>& lamps,
                                 const Point& eye)
    {
        using namespace E2;
        std::map<uint64_t, std::vector<float>> records; // by texture
        for (const DriveCoronaView* lamp : lamps) {
            const Point at{lamp->position[0], lamp->position[1], lamp->position[2]};
            const Point off = Sub(at, eye);
            const float distance = std::sqrt(Dot(off, off));
            if (!(lamp->brightness > 0.0f) || distance > lamp->farDistance || distance < lamp->nearDistance)
                continue;
            const uint64_t texture = Texture(iface, *lamp);
            if (!texture)
                continue;
            std::vector<float>& block = records[texture];
            block.resize(block.size() + FXCoronaChunk::kRecordFloats);
            const float colour[4] = {lamp->tint[0], lamp->tint[1], lamp->tint[2], std::min(lamp->brightness, 1.0f)};
            FXCoronaChunk::WriteRecord(block.data() + block.size() - FXCoronaChunk::kRecordFloats, colour,
                                       lamp->objectSize, lamp->multiplyDistance, lamp->maximumSizeMultiplier,
                                       lamp->position);
        }
        VertexDecl* none = GetVertexDecl(Zel::PString("NoVertex"));
        std::vector<uint64_t> meshes;
        if (!none)
            return meshes;
        for (auto& [texture, block] : records) {
            const uint32_t count = uint32_t(block.size() / FXCoronaChunk::kRecordFloats);
            Chunk& chunk = m_frame.emplace_back();
            chunk.records = iface.RegisterClientObject(KindUniformBuffer, Zel::String());
            const uint32_t bytes = count * FXCoronaChunk::kRecordBytes;
            if (!iface.LoadUniformBuffer(chunk.records, reinterpret_cast<const uint8_t*>(block.data()), bytes, false,
                                         true, ServerInterface::Completion())) {
                Zel::LogWarning("CoronaCopies::Meshes> the records of %u coronas were not loaded", count);
                continue;
            }
            chunk.vertices = iface.RegisterClientObject(KindVertexBuffer, Zel::String());
            iface.SetVertexBufferDecl(chunk.vertices, none);
            iface.SetVertexBufferCount(chunk.vertices, 6 * count);
            chunk.chunk = iface.RegisterClientObject(KindChunk, Zel::String());
            iface.SetChunkVertexBuffer(chunk.chunk, 0, true, chunk.vertices);
            iface.SetChunkPrimitive(chunk.chunk, kPrimitiveTriangles);
            chunk.material = iface.RegisterClientObject(KindMaterial, Zel::String());
            iface.SetMaterialDescriptor(chunk.material, FXCoronaChunk::MaterialDescriptor());
            iface.SetMaterialOverride(chunk.material, FXCoronaChunk::MakeBlendOverride());
            iface.SetMaterialTexture(chunk.material, Zel::PString("texture0"), texture);
            iface.SetMaterialObject(chunk.material, Zel::PString("FXCoronaData"), chunk.records);
            chunk.lod = iface.RegisterClientObject(KindMeshLOD, Zel::String());
            iface.SetLODChunk(chunk.lod, 0, true, chunk.chunk);
            iface.SetLODMaterial(chunk.lod, 0, true, chunk.material);
            chunk.mesh = iface.RegisterClientObject(KindRenderMesh, Zel::String());
            iface.SetMeshLODCount(chunk.mesh, 1);
            iface.SetMeshLOD(chunk.mesh, 0, chunk.lod, 100000.0f);
            // The box of every quad at its largest.
            float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
            for (uint32_t i = 0; i < count; ++i) {
                const float* r = block.data() + size_t(i) * FXCoronaChunk::kRecordFloats;
                const Point off = Sub(Point{r[8], r[9], r[10]}, eye);
                const float reach =
                    2.0f * std::max(r[4] * std::max(r[6], 1.0f), kCoronaLeastAngle * std::sqrt(Dot(off, off)));
                for (int c = 0; c < 3; ++c) {
                    lo[c] = i == 0 ? r[8 + c] - reach : std::min(lo[c], r[8 + c] - reach);
                    hi[c] = i == 0 ? r[8 + c] + reach : std::max(hi[c], r[8 + c] + reach);
                }
            }
            ObjectBounds bounds;
            bounds.centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
            bounds.halfExtents = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
            iface.SetMeshBounds(chunk.mesh, bounds);
            meshes.push_back(chunk.mesh);
        }
        return meshes;
    }
    // After the frame was drawn: its chunks go.
    void EndFrame(E2::ServerInterfaceMain& iface)
    {
        for (Chunk& chunk : m_frame)
            for (uint64_t* h : {&chunk.mesh, &chunk.lod, &chunk.material, &chunk.chunk, &chunk.vertices, &chunk.records})
                if (*h)
                    iface.ReleaseServerObject(h);
        m_frame.clear();
    }
    // Everything goes (before the server stops).
    void Clear(E2::ServerInterfaceMain& iface)
    {
        EndFrame(iface);
        for (const auto& [key, texture] : m_held)
            if (texture)
                m_textures.Let(iface, texture);
        m_held.clear();
        m_textures.Clear(iface);
    }

private:
    struct Chunk
    {
        uint64_t mesh = 0, lod = 0, material = 0, chunk = 0, vertices = 0, records = 0;
    };
    // The lamp's texture, loaded the first time it is asked for (0: none).
    uint64_t Texture(E2::ServerInterfaceMain& iface, const DriveCoronaView& lamp)
    {
        const std::string key = std::string(lamp.textureAsset.ToString().TextOrEmpty()) + " " + lamp.textureFile;
        const auto known = m_held.find(key);
        if (known != m_held.end())
            return known->second;
        const uint64_t texture =
            m_textures.Hold(iface, key, [&](std::vector<uint8_t>& texels, uint32_t& width, uint32_t& height) {
                return ReadTexels(lamp.textureAsset, lamp.textureFile, texels, width, height);
            });
        m_held.emplace(key, texture);
        return texture;
    }

    std::vector<Chunk> m_frame;
    std::map<std::string, uint64_t> m_held;
    E2::SharedClientTextures m_textures;
};

} // namespace scene

struct DriveRenderer::Server
{
    // The server the frames are drawn on: its own (own), or the program's
    // running one, which it does not stop.
    std::unique_ptr<E2::PictureServer> own;
    E2::RenderServerManager* running = nullptr;
    scene::ServerMeshCopies copies;
    scene::StitchedCopies track;
    scene::GroundCopies ground;
    scene::GroundPassCopies groundPasses;
    scene::TextCopies texts;
    scene::CoronaCopies coronas;
    // The frames' view, its camera and the texture it draws into: made for
    // the renderer's size on the first frame and kept, so that a frame only
    // points them at its scene (their targets and the sun's shadow view are
    // not rebuilt each frame). A view that had a post-processing chain is
    // made again for a frame without one: a chain cannot be taken off.
    struct KeptView
    {
        uint64_t view = 0;
        uint64_t camera = 0;
        E2::RenderTextureBuffer* texture = nullptr;
        bool chained = false;

        bool Make(E2::ServerInterfaceMain& iface, E2::RenderServerManager& manager, int32_t width, int32_t height)
        {
            using namespace E2;
            camera = iface.RegisterClientObject(KindCamera, Zel::String());
            view = iface.RegisterClientObject(KindViewport, Zel::String());
            // Mode bit 0: the view casts the sun's shadows; bit 2: on Direct3D 11 it
            // keeps OpenGL's row order.
            bool ok = iface.InitView(view, 8, 5, width, height, camera) == ServerInterfaceMain::kResultQueued;
            if (ok) {
                texture = manager.CreateTextureBuffer();
                ok = iface.CreateViewTarget(view, reinterpret_cast<uint64_t>(texture), RenderView::kUpdateOnDemand,
                                            width, height) == ServerInterfaceMain::kResultQueued;
            }
            if (!ok)
                Release(iface);
            return ok;
        }
        void Release(E2::ServerInterfaceMain& iface)
        {
            if (view)
                iface.ReleaseViewResources(view);
            for (uint64_t* h : {&view, &camera})
                if (*h)
                    iface.ReleaseServerObject(h);
            view = camera = 0;
            if (texture)
                texture->Release();
            texture = nullptr;
            chained = false;
        }
    } frameView;

    bool IsUp() const
    {
        return own ? own->IsUp() : running && running->GetLoadState() == E2::RenderServerManager::kLoadReady;
    }
    E2::RenderServerManager& Manager() { return own ? own->Manager() : *running; }
    // The copies' server objects go before the server stops (or the frames
    // stop being drawn on the program's).
    void Stop()
    {
        if (E2::ServerInterfaceMain* iface = IsUp() ? Manager().GetInterface() : nullptr) {
            copies.Clear(*iface);
            track.Clear(*iface);
            ground.Clear(*iface);
            groundPasses.Clear(*iface);
            texts.Clear(*iface);
            coronas.Clear(*iface);
            frameView.Release(*iface);
        }
    }
};

DriveRenderer::DriveRenderer() = default;

DriveRenderer::~DriveRenderer()
{
    const bool own = m_server && m_server->own;
    if (m_server)
        m_server->Stop();
    m_server.reset();
    // The process's event threads go with the last server: another one
    // still running (the program's, beside this) keeps using them.
    if (own && E2::ServerBinding::Count() == 0)
        Zel::EventThreadManager::DeleteExisting();
}

bool DriveRenderer::Start(int32_t width, int32_t height, const std::string& shaderFolder, std::string& error)
{
    m_width = width;
    m_height = height;
    if (m_server)
        m_server->Stop();
    m_server.reset();
    m_server = std::make_unique<Server>();
    m_server->own = std::make_unique<E2::PictureServer>();
    if (!m_server->own->Start(width, height, shaderFolder)) {
        error = m_server->Manager().GetBackEndCode() == 3 ? "the Direct3D 11 render server did not start"
                                                          : "the OpenGL render server did not start";
        return false;
    }
    return true;
}

bool DriveRenderer::StartOnRunning(int32_t width, int32_t height, const std::string& shaderFolder,
                                   std::string& error)
{
    E2::RenderServerManager* running = E2::RenderServerManager::GetPublished();
    // A server this renderer started is published too: a restart (a new
    // size) makes another of its own rather than drawing on the one it stops.
    const bool ours = m_server && m_server->own && &m_server->own->Manager() == running;
    if (ours || !running || running->GetLoadState() != E2::RenderServerManager::kLoadReady ||
        !running->GetInterface() || E2::ServerInterface::Get() != running->GetInterface())
        return Start(width, height, shaderFolder, error);
    m_width = width;
    m_height = height;
    if (m_server)
        m_server->Stop();
    m_server.reset();
    m_server = std::make_unique<Server>();
    m_server->running = running;
    return true;
}

bool DriveRenderer::DrawsOnItsOwnServer() const
{
    return m_server && m_server->own;
}

size_t DriveRenderer::ServerMeshCount() const
{
    return m_server ? m_server->copies.Count() : 0;
}

size_t DriveRenderer::ServerTextureCount() const
{
    return m_server ? m_server->copies.Textures().Count() : 0;
}

uint64_t DriveRenderer::ServerTextureLoads() const
{
    return m_server ? m_server->copies.Textures().Loads() : 0;
}

size_t DriveRenderer::ServerTrackMeshCount() const
{
    return m_server ? m_server->track.Count() : 0;
}

size_t DriveRenderer::ServerGroundMeshCount() const
{
    return m_server ? m_server->ground.Count() + m_server->groundPasses.Count() : 0;
}

size_t DriveRenderer::ServerGroundTextureCount() const
{
    return m_server ? m_server->ground.TextureCount() + m_server->groundPasses.TextureCount() : 0;
}

std::vector<std::pair<std::string, uint8_t>> DriveRenderer::ServerGroundPassChunks() const
{
    return m_server ? m_server->groundPasses.Chunks() : std::vector<std::pair<std::string, uint8_t>>();
}

size_t DriveRenderer::ServerTextCopyCount() const
{
    return m_server ? m_server->texts.Count() : 0;
}

namespace {

// A drive as the scene a frame shows.
class SessionScene final : public DriveScene
{
public:
    explicit SessionScene(DriveSession& session) : m_session(session) {}
    bool WithTrackAndGround(const std::function<void(WorldCel&, Ground&)>& body) override
    {
        return m_session.WithTrackAndGround(body);
    }
    void ShowFrom(const WorldCoordinate& at) override { m_session.ShowFrom(at); }
    void LookFrom(const WorldCoordinate& eye, const WorldCoordinate& target) override
    {
        m_session.LookFrom(eye, target);
    }
    std::vector<DriveSceneryView> Scenery() const override { return m_session.Scenery(); }
    std::vector<DriveMeshView> WorldMeshes() const override { return m_session.WorldMeshes(); }
    std::vector<DriveCarView> Cars() const override { return m_session.Cars(); }
    std::vector<DriveVehicleView> TrainVehicles() const override { return m_session.TrainVehicles(); }
    std::vector<DriveCoronaView> VehicleCoronas() const override { return m_session.VehicleCoronas(); }
    std::vector<DriveParticleView> VehicleParticles() const override { return m_session.VehicleParticles(); }
    std::vector<DriveParticleView> SceneryParticles() const override { return m_session.SceneryParticles(); }
    std::vector<DriveBeamView> VehicleBeams() const override { return m_session.VehicleBeams(); }
    float NightLevel() const override { return m_session.NightLevel(); }
    std::vector<DriveTextView> Texts() const override
    {
        std::vector<DriveTextView> out;
        m_session.WithMeshWorld([&](MeshObjectWorld& meshes) {
            auto* texts = dynamic_cast<FXTextMeshEffects*>(meshes.effects);
            if (!texts)
                return;
            // Texts whose quads a replaced server made are built again on
            // the running one; the frame waits for them as for any build.
            texts->RebuildOnRunningServer();
            texts->ForEachText([&](const FXText& text) {
                DriveTextView view;
                // A quad whose picture is still loading would show without it.
                view.building = text.IsBuilding() || text.IsLoading();
                const W2Renderable* quad = text.GetRenderable();
                if (text.IsShown() && quad && quad->IsVisible()) {
                    view.quad = CXAutoReference<ClientMesh>::Share(text.GetMesh());
                    view.server = text.GetServer();
                    view.picture = text.GetPicture();
                    const Zel::Vector3& p = quad->GetWorldPosition();
                    const Zel::Quaternion& q = quad->GetWorldOrientation();
                    // From render space (the origin's cell) to cell (0, 0)'s frame.
                    view.position[0] = p.x + float(meshes.renderOriginX) * WorldCoordinate::kCellSize;
                    view.position[1] = p.y + float(meshes.renderOriginY) * WorldCoordinate::kCellSize;
                    view.position[2] = p.z;
                    view.orientation[0] = q.x;
                    view.orientation[1] = q.y;
                    view.orientation[2] = q.z;
                    view.orientation[3] = q.w;
                }
                if (view.quad || view.building)
                    out.push_back(std::move(view));
            });
        });
        return out;
    }

    void DrawLabels(LabelCanvas& canvas, int32_t width, int32_t height, float fieldOfView, const float eye[3],
                    const W2Quaternion& orientation) override
    {
        // The labels' points stand in render space, whose origin is the cell
        // the mesh world names.
        int32_t origin[2] = {0, 0};
        m_session.WithMeshWorld([&](MeshObjectWorld& meshes) {
            origin[0] = meshes.renderOriginX;
            origin[1] = meshes.renderOriginY;
        });
        m_session.WithWorld([&](W2WorldState& world, WorldList*) {
            DrawWorldLabels(world, origin[0], origin[1], canvas, width, height, fieldOfView, eye, orientation);
        });
    }
    std::vector<DriveOverlayIcon> OverlayIcons(const float eye[3], const W2Quaternion& orientation) override
    {
        int32_t origin[2] = {0, 0};
        m_session.WithMeshWorld([&](MeshObjectWorld& meshes) {
            origin[0] = meshes.renderOriginX;
            origin[1] = meshes.renderOriginY;
        });
        std::vector<DriveOverlayIcon> icons;
        m_session.WithWorld([&](W2WorldState& world, WorldList*) {
            icons = CollectWorldOverlays(world, origin[0], origin[1], eye, orientation, false);
        });
        return icons;
    }

private:
    DriveSession& m_session;
};

} // namespace

void DrawWorldLabels(W2WorldState& world, int32_t originX, int32_t originY, LabelCanvas& canvas, int32_t width,
                     int32_t height, float fieldOfView, const float eye[3], const W2Quaternion& orientation)
{
    LabelOverlay* labels = world.GetLabelOverlay();
    if (!labels)
        return;
    const float shift[2] = {float(originX) * WorldCoordinate::kCellSize, float(originY) * WorldCoordinate::kCellSize};
    labels->DrawFrom(canvas, width, height, 1.0f, fieldOfView, W2Vec3{eye[0] - shift[0], eye[1] - shift[1], eye[2]},
                     orientation);
}

std::vector<DriveOverlayIcon> CollectWorldOverlays(W2WorldState& world, int32_t originX, int32_t originY,
                                                   const float eye[3], const W2Quaternion& orientation, bool editing)
{
    std::vector<DriveOverlayIcon> icons;
    JunctionOverlayManager* overlays = world.GetJunctionOverlays();
    if (!overlays)
        return icons;
    const float shift[2] = {float(originX) * WorldCoordinate::kCellSize, float(originY) * WorldCoordinate::kCellSize};
    JunctionOverlayManager::CollectView view;
    view.camera = {eye[0] - shift[0], eye[1] - shift[1], eye[2]};
    const W2Vec3 up = orientation.Rotate({0.0f, 1.0f, 0.0f});
    view.up = {up.x, up.y, up.z};
    view.editor = editing;
    if (!overlays->Collect(view))
        return icons;
    for (int32_t k = 0; k < JunctionOverlayManager::kKinds; ++k) {
        const auto kind = JunctionOverlayManager::Kind(k);
        const uint32_t words = JunctionOverlayManager::RecordWords(kind);
        const float* records = overlays->GetRecords(kind);
        // The point words: an arrow's 4-6, every other record's 0-2.
        const int first =
            kind == JunctionOverlayManager::kArrows || kind == JunctionOverlayManager::kTurntableArrows ? 4 : 0;
        for (uint32_t i = 0; i < overlays->GetRecordCount(kind); ++i) {
            DriveOverlayIcon icon;
            icon.kind = k;
            std::copy(records + size_t(i) * words, records + size_t(i + 1) * words, icon.words);
            icon.words[first] += shift[0];
            icon.words[first + 1] += shift[1];
            icons.push_back(icon);
        }
    }
    return icons;
}

std::vector<DriveFlatTriangle> OverlayTriangles(const std::vector<DriveOverlayIcon>& icons, const float eye[3])
{
    scene::FlatTriangles sink(scene::Point{eye[0], eye[1], eye[2]});
    scene::PaintOverlays(sink, icons);
    return std::move(sink.triangles);
}

DriveView DriveOwnView()
{
    DriveView view;
    view.eye = scene::Coordinate(scene::kEye.x, scene::kEye.y);
    view.eye.z = scene::kEye.z;
    view.target = scene::Coordinate(scene::kTarget.x, scene::kTarget.y);
    view.target.z = scene::kTarget.z;
    return view;
}

bool DriveRenderer::Draw(DriveSession& session, DrivePicture& picture, std::string& error, const DriveView* from)
{
    SessionScene scene(session);
    return Draw(scene, picture, error, from);
}

bool DriveRenderer::Draw(DriveScene& world, DrivePicture& picture, std::string& error, const DriveView* from)
{
    using namespace E2;
    if (!m_server || !m_server->IsUp()) {
        error = "no render server";
        return false;
    }
    scene::Point eye = scene::kEye, target = scene::kTarget;
    if (from) {
        eye = scene::Metres(from->eye);
        target = scene::Metres(from->target);
        const scene::Point d = scene::Sub(target, eye);
        if (!(scene::Dot(d, d) > 1e-6f)) {
            error = "the view's eye is its target";
            return false;
        }
        if (!(from->nearest > 0.0f)) {
            error = "the view's nearest distance is not above 0";
            return false;
        }
    }
    const auto started = std::chrono::steady_clock::now();
    scene::Painter painter(eye, target);
    // What the world's mesh objects and track meshes show is what the
    // camera's reach from the point it looks at shows; its lamps fade as
    // this camera sees them.
    {
        WorldCoordinate lookEye = scene::Coordinate(eye.x, eye.y), lookTarget = scene::Coordinate(target.x, target.y);
        lookEye.z = eye.z;
        lookTarget.z = target.z;
        world.LookFrom(lookEye, lookTarget);
    }
    world.ShowFrom(scene::Coordinate(target.x, target.y));
    // A text's picture is drawn by the server apart from the frame: the
    // frame waits for those still building (each gives up on its own after
    // its read-back's time-out), asking the world again between waits.
    std::vector<DriveTextView> texts = world.Texts();
    {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(FXText::kReadBackTimeoutMs + 1000);
        auto building = [&] {
            return std::any_of(texts.begin(), texts.end(), [](const DriveTextView& t) { return t.building; });
        };
        while (building() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            texts = world.Texts();
        }
    }
    // The track and the ground are the world's: read on its thread. A world
    // that builds its track's meshes has them drawn; another's track is
    // painted along its stretches.
    bool trackMeshes = false;
    if (!world.WithTrackAndGround([&](WorldCel& cel, Ground& ground) {
            // The drive's own ground is drawn through its stitched passes,
            // on its own server once the areas the world shows are built at
            // their levels (a picture of its own shows the same whatever the
            // load), on the program's as they stand (the window's frames do
            // not wait); another world's from its sections.
            if (DriveWorldGround* passes = DriveWorldGround::Find(ground)) {
                const bool wait = DrawsOnItsOwnServer();
                if (!passes->Settle(wait) && wait)
                    Zel::LogWarning("DriveRenderer::Draw> the ground's passes were not all built in %d ms",
                                    DriveWorldGround::kSettleMilliseconds);
                m_server->groundPasses.Take(ground, passes->Buffers());
            } else {
                m_server->ground.Take(ground);
            }
            if (const StitchedMeshBuffers* stitched = DriveWorldTrack::Find(cel)) {
                m_server->track.Take(*stitched);
                trackMeshes = true;
            } else {
                scene::PaintTrack(painter, cel);
            }
        })) {
        error = "no route is loaded";
        return false;
    }
    // The vehicles' meshes go over the scenery with the rest of the train.
    std::vector<DriveMeshView> worldMeshes = world.WorldMeshes(), trainMeshes;
    for (DriveMeshView& mesh : worldMeshes)
        if (mesh.vehicle >= 0)
            trainMeshes.push_back(std::move(mesh));
    worldMeshes.erase(std::remove_if(worldMeshes.begin(), worldMeshes.end(),
                                     [](const DriveMeshView& mesh) { return mesh.vehicle >= 0; }),
                      worldMeshes.end());
    const scene::HiddenVehicle hidden(from);
    const std::vector<DriveSceneryView> scenery = world.Scenery();
    scene::PaintScenery(painter, scenery, worldMeshes, hidden);
    scene::PaintTrain(painter, world.TrainVehicles(), trainMeshes, hidden.vehicle);
    // The train's smoke and the placed objects' in one pass, far to near.
    std::vector<DriveParticleView> particles = world.VehicleParticles();
    for (const DriveParticleView& p : world.SceneryParticles())
        particles.push_back(p);
    scene::PaintParticles(painter, particles, hidden);
    // The camera as the labels and overlays take it: right, up and back from
    // the eye's look.
    W2Quaternion orientation;
    {
        const scene::Point forward = scene::Unit(scene::Sub(target, eye));
        const scene::Point side = scene::Cross(forward, {0, 0, 1});
        const scene::Point across =
            scene::Dot(side, side) > 1e-8f ? scene::Unit(side) : scene::Unit(scene::Cross(forward, {0, 1, 0}));
        const scene::Point up = scene::Cross(across, forward);
        orientation = W2Quaternion::FromAxes({across.x, across.y, across.z}, {up.x, up.y, up.z},
                                             {-forward.x, -forward.y, -forward.z});
    }
    const float eyeAt[3] = {eye.x, eye.y, eye.z};
    scene::PaintOverlays(painter, world.OverlayIcons(eyeAt, orientation));
    if (from && !from->cab.empty()) {
        // Over everything else: nothing stands between the eye and its cab.
        painter.BeginLayer();
        scene::MeshCache cabMeshes;
        scene::PaintWorldMeshes(painter, cabMeshes, from->cab);
    }
    scene::PaintedMesh lit, unlit;
    painter.Finish(lit, unlit);
    std::vector<const DriveMeshView*> serverMeshes;
    for (const std::vector<DriveMeshView>* list : {&worldMeshes, &trainMeshes})
        for (const DriveMeshView& mesh : *list)
            if (mesh.geometry && !hidden.HidesMesh(mesh))
                serverMeshes.push_back(&mesh);
    ServerInterfaceMain* iface = m_server->Manager().GetInterface();
    m_server->ground.Commit(*iface);
    m_server->groundPasses.Commit(*iface);
    if (trackMeshes)
        m_server->track.Commit(*iface);
    if (lit.vertices.empty() && unlit.vertices.empty() && serverMeshes.empty() && m_server->track.Count() == 0 &&
        m_server->ground.Count() == 0 && m_server->groundPasses.Count() == 0) {
        error = "the scene is empty";
        return false;
    }
    // The painted part: one level of up to two chunks, the lit one of the
    // built-in lit type (vertex colours times a white diffuse, no specular),
    // the unlit one of the unlit type, in the view's space.
    scene::ServerMesh painted;
    bool ok = (lit.vertices.empty() && unlit.vertices.empty()) ||
              scene::UploadServerMesh(*iface, {{&lit, false}, {&unlit, true}}, painted);

    // The frame's nodes stand in the world (metres of cell (0, 0)'s frame,
    // z up), the camera and the painted part at the eye, turned as the view
    // is; with a caller's scene the frame's nodes join what is in it.
    const uint64_t callerScene = from ? from->scene : 0;
    uint64_t sceneHandle = callerScene ? callerScene : iface->RegisterClientObject(KindScene, Zel::String());
    const scene::Point at = painter.Eye();
    const Zel::Quaternion turn = painter.Turn();
    std::vector<uint64_t> nodes;
    auto addNode = [&](uint64_t mesh, const Zel::Vector3& position, const Zel::Quaternion& orientation) {
        uint64_t node = iface->RegisterClientObject(KindGeometryNode, Zel::String());
        iface->SetNodeTransform(node, position, orientation);
        iface->SetNodeGeometry(node, mesh);
        iface->AddNodeToScene(sceneHandle, node);
        nodes.push_back(node);
    };
    if (painted.mesh)
        addNode(painted.mesh, {at.x, at.y, at.z}, turn);
    // The ground's sections and the track's stitched buffers, each at its cell.
    auto atCell = [&](uint64_t mesh, int16_t cellX, int16_t cellY) {
        addNode(mesh, {float(cellX) * WorldCoordinate::kCellSize, float(cellY) * WorldCoordinate::kCellSize, 0.0f},
                Zel::Quaternion{});
    };
    m_server->ground.ForEach(atCell);
    m_server->groundPasses.ForEach(atCell);
    m_server->track.ForEach(atCell);
    // Each mesh the world's mesh objects show: the server's copy of its
    // client mesh, where its renderable stands, turned as it is.
    for (const DriveMeshView* shown : serverMeshes)
        if (const uint64_t mesh = m_server->copies.Mesh(*iface, *shown))
            addNode(mesh, {shown->position[0], shown->position[1], shown->position[2]},
                    Zel::Quaternion{shown->orientation[0], shown->orientation[1], shown->orientation[2],
                                    shown->orientation[3]});
    // The lit coronas (the placed objects' lamps, the trains' lights but for
    // those of the vehicle whose cab the eye is in): the corona chunks,
    // blended over what is drawn.
    const std::vector<DriveCoronaView> vehicleCoronas = world.VehicleCoronas();
    {
        std::vector<const DriveCoronaView*> lamps;
        for (const DriveSceneryView& object : scenery)
            if (hidden.object == kDriveNoObject || object.id != hidden.object)
                for (const DriveCoronaView& corona : object.coronas)
                    lamps.push_back(&corona);
        for (const DriveCoronaView& corona : vehicleCoronas)
            if (!hidden.Hides(corona))
                lamps.push_back(&corona);
        for (const uint64_t mesh : m_server->coronas.Meshes(*iface, lamps, eye))
            addNode(mesh, {0.0f, 0.0f, 0.0f}, Zel::Quaternion{});
    }
    // Each text's quad: its own mesh when it was made on this server, else
    // this server's copy of its picture.
    for (const DriveTextView& text : texts) {
        uint64_t mesh = text.quad && text.server == iface ? text.quad->GetServerHandle() : 0;
        if (!mesh && text.server != iface)
            mesh = m_server->texts.Mesh(*iface, text.picture);
        if (mesh)
            addNode(mesh, {text.position[0], text.position[1], text.position[2]},
                    Zel::Quaternion{text.orientation[0], text.orientation[1], text.orientation[2],
                                    text.orientation[3]});
    }
    const DriveNightLight night = DriveNightShares(world.NightLevel());
    {
        const scene::Point travels{-scene::kToSun.x, -scene::kToSun.y, -scene::kToSun.z};
        const float lit = scene::kSunLight * night.sun, dim = kDriveAmbientLight * night.ambient;
        const float sun[4] = {lit, lit, lit, 1.0f};
        const float ambient[4] = {dim, dim, dim, 1.0f};
        iface->SetSceneLight(sceneHandle, {travels.x, travels.y, travels.z}, sun, ambient);
    }
    // Each beam a spot light hung under a carrier of its own, its +Z axis
    // along the beam.
    struct BeamNodes
    {
        uint64_t light, carrier;
    };
    std::vector<BeamNodes> beams;
    for (const DriveBeamView& beam : world.VehicleBeams()) {
        if (!(beam.intensity > 0.0f))
            continue;
        const uint64_t carrier = iface->RegisterClientObject(KindMultiNode, Zel::String());
        const uint64_t light = iface->RegisterClientObject(KindLight, Zel::String());
        const float colour[4] = {beam.colour[0], beam.colour[1], beam.colour[2], 1.0f};
        iface->SetLightType(light, 1);
        iface->SetLightColourAndIntensity(light, colour, beam.intensity);
        iface->SetLightCone(light, beam.coneAngle, kDriveBeamConeValue);
        iface->SetNodeOrientation(light, scene::TurnZTo({beam.direction[0], beam.direction[1], beam.direction[2]}));
        iface->SetSceneNodeFlags(carrier, kSceneFlagsDefault | kSceneLightCarrier);
        iface->AddMultiNodeChild(carrier, light);
        iface->SetNodePosition(carrier, {beam.position[0], beam.position[1], beam.position[2]});
        iface->AddNodeToScene(sceneHandle, carrier);
        beams.push_back({light, carrier});
    }
    // The chain is made first: a kept view that had one is made again without.
    std::vector<uint64_t> chainObjects; // the frame's post-processing chain's
    const uint64_t chain = ok ? DriveViewChain::String(*iface, chainObjects) : 0;
    Server::KeptView& kept = m_server->frameView;
    if (kept.view && kept.chained && !chain)
        kept.Release(*iface);
    if (ok && !kept.view)
        ok = kept.Make(*iface, m_server->Manager(), m_width, m_height);
    const uint64_t view = kept.view, camera = kept.camera;
    if (ok) {
        iface->SetNodeTransform(camera, {at.x, at.y, at.z}, turn);
        constexpr float kFar = 4000.0f;
        const float kNear = from ? from->nearest : 5.0f;
        const float top = kNear * std::tan(scene::kVerticalFov / 2.0f);
        const float right = top * float(m_width) / float(m_height);
        iface->SetCameraFrustum(camera, kNear, kFar, -right, right, top, -top);
        // The sky: the sample session's clear blue.
        const float sky[4] = {135.0f / 255.0f * night.sky, 185.0f / 255.0f * night.sky, 235.0f / 255.0f * night.sky,
                              1.0f};
        iface->SetViewClearColour(view, sky);
        iface->SetViewScene(view, sceneHandle);
        iface->SetViewShadowSwitch(view, 1);
        iface->SetViewCamera(view, camera);
        if (chain) {
            iface->SetViewPostProcChain(view, chain);
            kept.chained = true;
        }
        iface->SetViewEnabled(view, 1);
        ok = ReadBackViewRGB(*iface, view, m_width, m_height, std::chrono::seconds(60), picture.rgb);
        if (ok) {
            picture.width = m_width;
            picture.height = m_height;
        }
    }
    if (ok) {
        // The labels over the picture, projected as its camera sees.
        DriveLabelCanvas canvas(picture);
        world.DrawLabels(canvas, m_width, m_height, scene::kVerticalFov, eyeAt, orientation);
    }
    if (!ok) {
        error = "the view was not drawn and read back";
        // The next frame starts from a new view.
        kept.Release(*iface);
    }
    DriveViewChain::Release(*iface, chainObjects);
    if (callerScene) {
        for (uint64_t node : nodes)
            iface->RemoveNodeFromScene(sceneHandle, node);
        for (const BeamNodes& beam : beams)
            iface->RemoveNodeFromScene(sceneHandle, beam.carrier);
    } else {
        iface->ReleaseServerObject(&sceneHandle);
    }
    for (uint64_t& node : nodes)
        iface->ReleaseServerObject(&node);
    for (BeamNodes& beam : beams)
        for (uint64_t* h : {&beam.light, &beam.carrier})
            iface->ReleaseServerObject(h);
    scene::ReleaseServerMesh(*iface, painted);
    m_server->copies.EndFrame(*iface);
    m_server->texts.EndFrame(*iface);
    m_server->coronas.EndFrame(*iface);
    m_lastDrawMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return ok;
}

} // namespace drive
