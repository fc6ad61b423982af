/*
 * Gathers drawable records from the registered levers, turntables, couplings, vehicles and
 * triggers, and hands them to the renderer as instanced quads. The constructor builds a chunk and
 * a material for each Kind under one LOD, mesh and scene node. Update then runs Collect, which
 * resets the counts and bounds and refills the lists through Append, and passes each list to
 * Upload, which copies it into a new uniform buffer. Collect touches no render object, so its
 * records can be read without a scene. The registries hold plain pointers that are called
 * directly, so an object has to leave its registry before it dies.
 */
#include "overlays/JunctionOverlayManager.h"

#include "buffers/ClientUniformBuffer.h"
#include "buffers/ClientVertexBuffer.h"
#include "geometry/Bounds.h"
#include "interface/VertexDecl.h"
#include "material/ClientMaterial.h"
#include "mesh/ClientChunk.h"
#include "mesh/ClientLOD.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"
#include "nodes/ClientScene.h"
#include "renderclient/ClientTexture.h"
#include "state/W2WorldState.h"
#include "workers/KOBPumpMainThread.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

namespace junctionoverlays {

// words is the record length in floats and has to cover the highest index Collect writes for the
// kind: 12 when the colour sits at 8-11, 16 when it sits at 12-15. uniform is the name Upload
// binds the buffer under.
struct KindInfo
{
    const char* material;
    const char* variant;
    KUID asset;
    int32_t entry;
    uint32_t words;
    const char* uniform;
};

constexpr KUID kIcons{570470, 100001, 0};
constexpr KUID kVehicleIcons{570470, 100002, 0};
constexpr KUID kTriggerIcons{570470, 100006, 0};

// Indexed by Kind, so the rows must stay in the order of that enum.
const KindInfo kInfo[JunctionOverlayManager::kKinds] = {
    {"AutoFaceBlend", "JunctionSpotsMaterial", kIcons, 3, 12, "PFXParticleData"},
    {"JunctionArrow", "JunctionMaterial", kIcons, 1, 12, "JunctionOverlayData"},
    {"CamFaceBlend", "JunctionLockIconsMaterial", kIcons, 2, 12, "PFXParticleData"},
    {"JunctionArrow", "TurntableArrows", kVehicleIcons, 9, 12, "JunctionOverlayData"},
    {"CamFaceBlend", "coupledCouplers", kVehicleIcons, 4, 12, "PFXParticleData"},
    {"CamFaceBlend", "DecoupledCouplers", kVehicleIcons, 2, 12, "PFXParticleData"},
    {"FaceMotionBlend", "DerailedIconsMaterial", kVehicleIcons, 5, 16, "PFXParticleData"},
    {"FaceMotionBlend", "TriggersOverlayMaterial", kTriggerIcons, 0, 16, "PFXParticleData"},
};

std::mutex g_sourceLock;
JunctionOverlayManager::TextureSource g_source;

Zel::Vector3 Add(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Zel::Vector3 Scaled(const Zel::Vector3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

// Writes three floats only; a fourth word after them keeps the zero that Append gave it.
void Put(float* words, int first, const Zel::Vector3& v)
{
    words[first] = v.x;
    words[first + 1] = v.y;
    words[first + 2] = v.z;
}

void Colour(float* words, int first, float r, float g, float b, float a)
{
    words[first] = r;
    words[first + 1] = g;
    words[first + 2] = b;
    words[first + 3] = a;
}

} // namespace junctionoverlays

// Reaches only managers built afterwards, because the constructor takes its own copy of the
// source.
void JunctionOverlayManager::SetTextureSource(TextureSource source)
{
    std::lock_guard<std::mutex> hold(junctionoverlays::g_sourceLock);
    junctionoverlays::g_source = std::move(source);
}

// The first point becomes both corners. Growing from a default box instead would pull the origin
// into the bounds.
void JunctionOverlayManager::Bounds::Grow(const Zel::Vector3& p)
{
    if (empty) {
        min = max = p;
        empty = false;
        return;
    }
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

// Two opposite corners are enough for an axis-aligned box: centre x 10 with half 2 gives 8 to 12.
void JunctionOverlayManager::Bounds::GrowCube(const Zel::Vector3& centre, float half)
{
    Grow({centre.x - half, centre.y - half, centre.z - half});
    Grow({centre.x + half, centre.y + half, centre.z + half});
}

JunctionOverlayManager::JunctionOverlayManager(W2WorldState* world, ClientScene* scene)
    : m_world(world), m_scene(scene), m_clock([] { return KOBApplicationClock(); })
{
    // Nothing is drawn without a scene: such a world (a precache's, a
    // plug-in frame's) holds no server objects, so none can outlive a server
    // that stops before the world goes.
    if (!m_scene)
        return;
    m_decl = E2::GetVertexDecl(Zel::PString("NoVertex"));
    // The source is copied under the lock and called after it is released, so loading textures
    // neither blocks SetTextureSource nor deadlocks if the source calls it.
    JunctionOverlayManager::TextureSource source;
    {
        std::lock_guard<std::mutex> hold(junctionoverlays::g_sourceLock);
        source = junctionoverlays::g_source;
    }
    // The two coupler materials share one override: one reference each.
    auto* couplers = new E2::RenderIface::BlendOverride(4);
    const int32_t values[5] = {8, 2, 0, 7, 8};
    std::copy(values, values + 5, couplers->values);
    couplers->AddRef();
    m_lod = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
    for (int k = 0; k < kKinds; ++k) {
        m_chunks[k] = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
        m_materials[k] = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
        if (k == kDerailed || k == kTriggers)
            m_chunks[k]->SetIntParam(2);
        ClientMaterial& material = *m_materials[k];
        material.SetDescriptor({Zel::PString(junctionoverlays::kInfo[k].material),
                                Zel::PString(junctionoverlays::kInfo[k].variant)});
        if (source)
            if (CXAutoReference<ClientTexture> texture =
                    source(junctionoverlays::kInfo[k].asset, junctionoverlays::kInfo[k].entry))
                material.SetTexture(Zel::PString("texture0"), texture.Get());
        if (k == kSpots) {
            // Static, so the pointer stored in the parameter stays valid after the constructor
            // returns.
            static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            MaterialParameter rotation;
            rotation.type = 10;
            rotation.count = 1;
            rotation.value = identity;
            material.SetParameter(Zel::PString("userRotation"), rotation);
        }
        if (k == kCoupled || k == kUncoupled)
            material.SetOverride(couplers);
    }
    for (int k = 0; k < kKinds; ++k) {
        m_lod->AddChunk(m_chunks[k].Get());
        m_lod->AddMaterial(m_materials[k].Get());
    }
    m_mesh = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
    m_mesh->SetLODCount(1, false);
    m_mesh->SetLOD(0, m_lod.Get(), FLT_MAX);
    // A count of 0 uploads one zero instance, so the chunks have a vertex buffer before the node
    // enters the scene.
    for (int k = 0; k < kKinds; ++k)
        Upload(Kind(k), 0);
    m_node = CXAutoReference<ClientGeometryNode>::Adopt(new ClientGeometryNode(m_mesh.Get()));
    m_node->SetNodeFlags(0x801);
    m_node->SetGeometryData(Zel::PString("JunctionsNode"), nullptr);
    ObjectBounds bounds;
    E2::InitBoundsFromBox(bounds, BoxBounds{});
    m_mesh->SetBounds(bounds);
    m_scene->AddNode(m_node.Get());
    m_inScene = true;
}

// The node leaves the scene before its reference is dropped; the rest is then released from the
// mesh inwards. The registered objects are not owned and are left alone.
JunctionOverlayManager::~JunctionOverlayManager()
{
    if (m_inScene && m_scene)
        m_scene->RemoveNode(m_node.Get());
    m_node = CXAutoReference<ClientGeometryNode>();
    m_mesh = CXAutoReference<ClientMesh>();
    m_lod = CXAutoReference<ClientLOD>();
    for (int k = 0; k < kKinds; ++k) {
        m_chunks[k] = CXAutoReference<ClientChunk>();
        m_materials[k] = CXAutoReference<ClientMaterial>();
        m_uniforms[k] = CXAutoReference<ClientUniformBuffer>();
    }
}

void JunctionOverlayManager::SetHelperIconScale(float scale)
{
    m_iconScale = std::clamp(scale, 0.5f, 1.0f);
}

uint32_t JunctionOverlayManager::RecordWords(Kind kind)
{
    return junctionoverlays::kInfo[kind].words;
}

// Returns a zeroed record at the end of the kind's list and counts it. The third 12-word record
// starts at float 24 and needs a list of 36. Lists keep their size between rebuilds, so the fill
// is what removes an earlier frame's values. The pointer holds only until the next Append of the
// same kind, which may reallocate the list.
float* JunctionOverlayManager::Append(Kind kind)
{
    const uint32_t words = RecordWords(kind);
    std::vector<float>& list = m_lists[kind];
    const size_t at = size_t(m_counts[kind]) * words;
    if (list.size() < at + words)
        list.resize(at + words);
    float* record = list.data() + at;
    std::fill(record, record + words, 0.0f);
    ++m_counts[kind];
    return record;
}

// Until the node is ready nothing is rebuilt, and the earlier records, counts and node offset stay
// as they are.
void JunctionOverlayManager::Update()
{
    if (!m_inScene || !m_node || !m_node->IsReady())
        return;
    CollectView view;
    if (m_world) {
        const W2Vec3 c = m_world->RenderPosition(m_world->GetFocusCoordinate());
        view.camera = {c.x, c.y, c.z};
        const W2Vec3 v = m_world->GetFocusDirection().Rotate({0.0f, 1.0f, 0.0f});
        view.up = {v.x, v.y, v.z};
        view.editor = m_world->GetEditorModule() != nullptr;
    }
    Collect(view);
    if (!m_bounds.empty) {
        ObjectBounds box;
        E2::InitBoundsFromBox(box, BoxBounds{m_bounds.min, m_bounds.max});
        m_mesh->SetBounds(box);
    }
    // Empty kinds are uploaded too; otherwise the icons of the previous frame would stay on
    // screen.
    for (int k = 0; k < kKinds; ++k)
        Upload(Kind(k), m_counts[k]);
    // The fresh records already use the current render origin, so an offset left on the node would
    // shift them twice.
    if (m_moved) {
        m_node->SetPosition({0.0f, 0.0f, 0.0f});
        m_moved = false;
    }
}

// Only the counts are reset, not the lists, so floats beyond a kind's count may be left from an
// earlier rebuild and must not be read.
bool JunctionOverlayManager::Collect(const CollectView& view)
{
    using namespace junctionoverlays;
    m_counts.fill(0);
    m_bounds = Bounds{};
    Bounds& bounds = m_bounds;
    const bool anything = !m_levers.empty() || !m_turntables.empty() || !m_couplings.empty() || !m_vehicles.empty() ||
                          !m_triggers.empty();
    if (anything) {
        // Read once, so every pulse and spin in this rebuild shares the same moment.
        const double now = m_clock();
        // Maps the sine from -1..1 to 0..1, one cycle in about 1.57 seconds.
        const float pulse = 0.5f * std::sin(float(4.0 * now)) + 0.5f;
        const float h = m_iconScale;
        const bool editor = view.editor;
        const Zel::Vector3 camera = view.camera;
        const Zel::Vector3 up = view.up;
        // Takes position and size from the arrow layout and reaches two sizes each way: size 1.5
        // gives a cube with sides of 6.
        const auto arrowBounds = [&](const float* r) { bounds.GrowCube({r[4], r[5], r[6]}, 2.0f * r[7]); };

        for (JunctionOverlayLever* lever : m_levers) {
            JunctionOverlayData scratch[3];
            for (JunctionOverlayData& record : scratch)
                record.words[11] = 1.0f;
            // Word 11 is set beforehand, and the step runs even for a lever without arrows,
            // because its opacity and icon values also drive the spot and the lock.
            const JunctionOverlayLever::Step step = lever->ArrowStep(pulse, h, camera, scratch);
            const float o = step.opacity;
            if (o < 0.001f)
                continue;
            const Zel::Vector3 at = lever->GetOverlayPosition();
            const int32_t branches = lever->GetBranchCount();
            // Outside the editor a lever with fewer than two branches gets no arrows. The count is
            // held to 2..3, the upper end being the size of scratch: in the editor 0 branches give
            // 2 arrows, and 5 branches give 3.
            if (editor || branches >= 2) {
                const int32_t count = std::max(2, std::min(branches, 3));
                for (int32_t i = 0; i < count; ++i) {
                    float* record = Append(kArrows);
                    std::memcpy(record, scratch[i].words, sizeof scratch[i].words);
                    if (i == 0)
                        arrowBounds(record);
                }
            }
            float* spot = Append(kSpots);
            Put(spot, 0, {at.x, at.y, at.z + 0.5f});
            spot[4] = spot[5] = 3.0f * h;
            // The active camera target pulses from invisible green to a paler green. At full
            // pulse, opacity 1 gives alpha 0.5 and opacity 0.5 gives 0.125, since the opacity is
            // squared.
            if (lever->IsCameraTargetActive())
                Colour(spot, 8, 0.3f * pulse, 1.0f, 0.3f * pulse, 0.5f * pulse * o * o);
            else
                Colour(spot, 8, 1.0f, 0.0f, 0.0f, 0.2f * o);
            if (lever->IsLockedForUser()) {
                float* lock = Append(kLocks);
                // Moves the lock one unit along the camera's up direction and further up in z as
                // the icon grows.
                Put(lock, 0, {at.x + up.x, at.y + up.y, at.z + up.z + 2.0f + 3.5f * step.iconSize});
                // The side never falls below 0.2: at scale 1 an icon size of 1 gives 0.6, while
                // 0.25 gives 0.2.
                lock[4] = lock[5] = 0.2f * std::max(1.0f, 3.0f * step.iconSize * h);
                Colour(lock, 8, 1.0f, 1.0f, 1.0f, step.iconAlpha * o);
            }
        }

        for (JunctionOverlayTurntable* turntable : m_turntables) {
            JunctionOverlayData records[2];
            if (!turntable->ArrowStep(camera, h, records))
                continue;
            for (JunctionOverlayData& data : records) {
                float* record = Append(kTurntableArrows);
                std::memcpy(record, data.words, sizeof data.words);
                arrowBounds(record);
            }
        }

        for (JunctionOverlayCoupling* coupling : m_couplings) {
            JunctionOverlayIcon icon;
            // Opaque white is set first so that IconStep can still replace the colour.
            Colour(icon.words, 8, 1.0f, 1.0f, 1.0f, 1.0f);
            const int32_t shown = coupling->IconStep(icon);
            if (shown != 1 && shown != 2)
                continue;
            float* record = Append(shown == 1 ? kCoupled : kUncoupled);
            std::memcpy(record, icon.words, sizeof icon.words);
            // The full width serves as half the cube's side. A square icon's corners lie about
            // 0.71 widths from its centre, so it fits at any angle to the camera.
            bounds.GrowCube({record[0], record[1], record[2]}, record[4]);
        }

        for (JunctionOverlayVehicle* vehicle : m_vehicles) {
            // Clamped before the cast, since a negative count would turn into a huge vector size.
            const int32_t n = std::clamp(vehicle->GetArrowRecordCount(), 0, 255);
            if (n > 0) {
                std::vector<JunctionOverlayData> records(static_cast<size_t>(n));
                vehicle->ArrowStep(records.data(), n);
                for (JunctionOverlayData& data : records) {
                    float* record = Append(kArrows);
                    std::memcpy(record, data.words, sizeof data.words);
                    arrowBounds(record);
                }
            }
            if (!vehicle->IsDerailed())
                continue;
            // Radians: the vehicle's own phase plus 1.5 per second, a full turn in about 4.2
            // seconds. The sum is made in double so that a large clock value loses little before
            // the cast.
            const float a = float(double(vehicle->GetIconSpinPhase()) + 1.5 * now);
            float* record = Append(kDerailed);
            const Zel::Vector3 centre = vehicle->TransformPoint({0.0f, 0.0f, 6.0f});
            Put(record, 0, centre);
            // One half axis follows the vehicle's local z and the other circles in its local xy
            // plane, so the quad spins about the vehicle's z. At angle 0 the second axis is local
            // (0.8, 0, 0).
            Put(record, 4, Scaled(vehicle->TransformDirection({0.0f, 0.0f, 1.0f}), 0.8f));
            Put(record, 8, Scaled(vehicle->TransformDirection({std::cos(a), std::sin(a), 0.0f}), 0.8f));
            Colour(record, 12, 1.0f, 1.0f, 1.0f, 0.6f);
            bounds.GrowCube(centre, 0.8f);
        }

        if (editor && m_tracksideDisplay) {
            for (JunctionOverlayTrigger* trigger : m_triggers) {
                const float r = trigger->GetTriggerRadius();
                float z1 = 0.0f, z2 = 0.0f;
                trigger->GetTrackHeights(r, z1, z2);
                // Slope of the track across the trigger's diameter: heights 2 and 4 at radius 10
                // give 0.1, so the first half axis becomes (0, 10, 1) and the quad tilts with the
                // track. A radius of zero counts as level, which avoids the division.
                const float q = r > 0.0f ? (z2 - z1) / (2.0f * r) : 0.0f;
                // The clamp keeps asin inside its domain on very steep height differences.
                const float s = std::sin(std::asin(std::clamp(q, -1.0f, 1.0f)));
                float* record = Append(kTriggers);
                const Zel::Vector3 centre = trigger->TransformPoint({0.0f, 0.0f, 0.5f});
                const Zel::Vector3 first = trigger->TransformDirection({0.0f, r, r * s});
                const Zel::Vector3 second = trigger->TransformDirection({r, 0.0f, 0.0f});
                Put(record, 0, centre);
                Put(record, 4, first);
                Put(record, 8, second);
                if (trigger->IsTrackMark())
                    Colour(record, 12, 0.8f, 0.0f, 0.0f, 0.4f);
                else
                    Colour(record, 12, 0.2f, 1.0f, 0.0f, 0.4f);
                // Grows by the four corners, centre plus or minus each half axis, so a tilted quad
                // is covered as well.
                for (float sa : {-1.0f, 1.0f})
                    for (float sb : {-1.0f, 1.0f})
                        bounds.Grow(Add(centre, Add(Scaled(first, sa), Scaled(second, sb))));
            }
        }

    }
    return std::any_of(m_counts.begin(), m_counts.end(), [](uint32_t n) { return n > 0; });
}

void JunctionOverlayManager::Upload(Kind kind, uint32_t count)
{
    const uint32_t words = RecordWords(kind);
    std::vector<float>& list = m_lists[kind];
    uint32_t n = count;
    if (n == 0) {
        // One zero instance: it draws nothing, and the chunk keeps its buffers.
        if (list.size() < words)
            list.resize(words);
        std::fill(list.begin(), list.begin() + words, 0.0f);
        n = 1;
    }
    // m_instances starts at 0 and n is at least 1 here, so a kind's first upload makes a buffer.
    // Each quad takes six vertices: 3 records need 18.
    if (n != m_instances[kind]) {
        auto buffer = CXAutoReference<ClientVertexBuffer>::Adopt(new ClientVertexBuffer(m_decl));
        buffer->SetVertexCount(6 * n);
        m_chunks[kind]->SetVertexBuffer(buffer.Get());
        m_instances[kind] = n;
    }
    // Three 12-word records make 144 bytes.
    const uint32_t bytes = n * words * uint32_t(sizeof(float));
    uint8_t* block = new uint8_t[bytes];
    std::memcpy(block, list.data(), bytes);
    auto uniforms = CXAutoReference<ClientUniformBuffer>::Adopt(new ClientUniformBuffer());
    // The buffer keeps the block and frees it; a refused load leaves it here.
    if (!uniforms->LoadData(block, bytes, 0)) {
        delete[] block;
        return;
    }
    // The material is pointed at the new buffer before the move below releases the old one.
    m_materials[kind]->SetObject(Zel::PString(junctionoverlays::kInfo[kind].uniform), uniforms.Get());
    m_uniforms[kind] = std::move(uniforms);
}

// Shifts the node so that records uploaded for the old origin still appear in place. Several moves
// before the next Update add up.
void JunctionOverlayManager::OnRenderOriginMoved(const Zel::Vector3& offset)
{
    if (!m_node)
        return;
    const Zel::Vector3& at = m_node->GetPosition();
    m_node->SetPosition({at.x + offset.x, at.y + offset.y, at.z + offset.z});
    m_moved = true;
}
