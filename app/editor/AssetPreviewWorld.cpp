#include "AssetPreviewWorld.h"

#include "draw/DisplayInterface.h"

#include "DriveRenderer.h"
#include "DriveWorldTrack.h"
#include "EditorRouteSession.h"
#include "EditorWorldJobs.h"
#include "Objects.h"

#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "graph/LayerTable.h"
#include "graph/PreviewTrack.h"
#include "graph/TrackWorldMembers.h"
#include "graph/Trackpos.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "spec/SpecReference.h"
#include "specs/SplineBaseSpec.h"
#include "stretchmesh/TrackBridgeDecks.h"
#include "log/ZelLogChannel.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindWorld.h"
#include "persistence/W2PreviewScene.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "preview/MapPreviewServices.h"
#include "state/W2WorldState.h"
#include "state/W2WorldView.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <cmath>
#include <string>
#include <vector>

namespace assetpreviewworld {

bool RunOn(W2WorldState& world, const std::function<void()>& body, std::chrono::seconds limit)
{
    return RunOnWorld(world, body, limit);
}

// The camera that frames a mesh standing at the origin: from the south-west
// and above, far enough for the box's sphere to fill most of the height.
void Frame(const PreviewMesh& mesh, double eye[3], double target[3])
{
    double centre[3], radius = 0.0;
    for (int k = 0; k < 3; ++k) {
        centre[k] = (double(mesh.boxMin[k]) + double(mesh.boxMax[k])) / 2.0;
        const double half = (double(mesh.boxMax[k]) - double(mesh.boxMin[k])) / 2.0;
        radius += half * half;
    }
    radius = std::max(std::sqrt(radius), 0.5);
    const double distance = radius / std::sin(AssetPreviewRenderer::kVerticalFov / 2.0) * 1.1;
    const double towards[3] = {-0.6, -0.8, 0.7};
    const double length = std::sqrt(towards[0] * towards[0] + towards[1] * towards[1] + towards[2] * towards[2]);
    for (int k = 0; k < 3; ++k) {
        target[k] = centre[k];
        eye[k] = centre[k] + towards[k] / length * distance;
    }
}

// The preview track's meshes as a preview mesh around the centre: a stretch
// (or a bridge with the tracks it carries, lowered by its height) of the
// asset, length metres long through the preview centre, running north,
// built as the drive builds its track, on the world's thread. False with the
// reason when it built no mesh.
bool BuildTrackMesh(W2WorldState& world, const KUID& asset, bool bridge, float height, float length,
                    PreviewMesh& mesh, std::string& error)
{
    const double* centre = AssetPreviewWorld::kPreviewCentre;
    WorldCel cel;
    // The meshes go with the track, before the cell; the track's spec
    // lookup names the tracks a bridge carries, so it comes first.
    drive::DriveWorldTrack track(world, cel, nullptr);
    BuildPreviewTrack(cel, asset, bridge, height, length);
    track.ShowFrom(WorldCoordinate(0, 0, float(centre[0]), float(centre[1]), float(centre[2])));
    const StitchedMeshBuffers* stitched = drive::DriveWorldTrack::Find(cel);
    if (!stitched || !PreviewMeshOfTrack(*stitched, 0, 0, centre, mesh, error))
        mesh = PreviewMesh{};
    if (mesh.Empty() && error.empty())
        error = "the track built no mesh";
    return !mesh.Empty();
}

// A track asset is shown as its preview track: a spline spec's a stretch of
// it kPreviewTrackLength long at the centre's height, a bridge's a bridge
// kPreviewBridgeLength long. False (mesh and error untouched) for any other
// asset.
constexpr float kPreviewTrackLength = 10.0f;
constexpr float kPreviewBridgeLength = 100.0f;
bool LoadPreviewTrack(W2WorldState& world, const KUID& asset, PreviewMesh& mesh, std::string& error)
{
    TrackBridgeDeck deck;
    const TrackBridgeDecks* decks = TrackBridgeDecks::Get();
    const bool bridge = decks && decks->FindDeck(asset, deck);
    if (!bridge && !GetSplineSpecByKUID(asset).As<SplineBaseSpec>())
        return false;
    BuildTrackMesh(world, asset, bridge, deck.height, bridge ? kPreviewBridgeLength : kPreviewTrackLength, mesh,
                   error);
    return true;
}

// A vehicle stands at the middle of kPreviewVehicleTrackLength of the
// default preview track (the default track where that is not installed), or
// of the alternative preview track when that is asked for and installed,
// on the rails at the centre facing north as the track runs; a trackside
// object (one whose configuration gives its "trackside" distance) stands
// that far to the right of the middle of kPreviewTracksideTrackLength of it.
// The picture is framed on the asset: the track's faces join the mesh, the
// box stays the asset's.
constexpr float kPreviewVehicleTrackLength = 200.0f;
constexpr float kPreviewTracksideTrackLength = 50.0f;
void StandOnPreviewTrack(W2WorldState& world, const KUID& asset, bool alternative, PreviewMesh& mesh)
{
    const TagContainer config = KOBGetAssetConfig(asset);
    const std::string kind = config.GetString(TagContainer::MakeTagName("kind")).TextOrEmpty();
    const bool vehicle = kind == "traincar";
    const Zel::PString trackside = TagContainer::MakeTagName("trackside");
    if (!vehicle && !config.HasTag(trackside))
        return;
    PreviewMesh track;
    std::string error;
    const bool installed = vehicle && alternative && GetSplineSpecByKUID(W2PreviewPlan::kAlternativeTrack);
    const KUID stands = installed ? W2PreviewPlan::kAlternativeTrack : W2PreviewPlan::kDefaultTrack;
    if (!BuildTrackMesh(world, stands, false, 0.0f, vehicle ? kPreviewVehicleTrackLength : kPreviewTracksideTrackLength,
                        track, error)) {
        Zel::LogWarning("AssetPreviewWorld::StandOnPreviewTrack> %s: %s", asset.ToString().TextOrEmpty(),
                        error.c_str());
        return;
    }
    if (!vehicle) {
        const float beside = config.GetFloat(trackside, 0.0f);
        for (PreviewMesh::Triangle& t : mesh.triangles)
            for (auto& corner : t.corner)
                corner[0] += beside;
        mesh.boxMin[0] += beside;
        mesh.boxMax[0] += beside;
    }
    mesh.triangles.insert(mesh.triangles.end(), track.triangles.begin(), track.triangles.end());
}

// A consist is its vehicles coupled end to end, each as its mesh facing
// north (one the consist reverses turned about), on a preview track of the
// default track N x 50 + 200 m long for N vehicles, the first vehicle's
// front N x 50 m along it; the picture is framed on the train. A vehicle
// without a mesh is left out.
constexpr float kPreviewConsistSpacing = 50.0f;
constexpr float kPreviewConsistTrackExtra = 200.0f;

// The consist's train about the preview centre and the length of its track;
// false (all untouched) for an asset that is no consist, true with the
// reason and an empty train when it shows no vehicle.
bool MakePreviewConsist(const KUID& asset, PreviewMesh& train, float& trackLength, std::string& error)
{
    const TagContainer config = KOBGetAssetConfig(asset);
    if (std::string(config.GetString(TagContainer::MakeTagName("kind")).TextOrEmpty()) != "consist")
        return false;
    struct Car
    {
        KUID vehicle;
        bool reversed = false;
    };
    std::vector<Car> cars;
    const TagContainer list = config.GetSoup(TagContainer::MakeTagName("consist-list"));
    for (uint64_t i = 0, n = list.IsNull() ? 0 : list.GetTagCount(); i < n; ++i) {
        const TagContainer car = list.GetSoupAt(i);
        if (car.IsNull())
            continue;
        const KUID vehicle = car.GetAsKUID(TagContainer::MakeTagName("car-kuid"), KUID::Null());
        if (!vehicle.IsNull())
            cars.push_back({vehicle, car.GetInt(TagContainer::MakeTagName("car-dir"), 0) != 0});
    }
    train = PreviewMesh{};
    trackLength = float(cars.size()) * kPreviewConsistSpacing + kPreviewConsistTrackExtra;
    // Along the track from its south end, which lies half its length south of the centre.
    float front = -trackLength / 2.0f + float(cars.size()) * kPreviewConsistSpacing;
    bool first = true;
    for (const Car& car : cars) {
        PreviewMesh body;
        std::string why;
        if (!LoadPreviewMesh(car.vehicle, body, why)) {
            Zel::LogWarning("AssetPreviewWorld::MakePreviewConsist> %s: vehicle %s: %s", asset.ToString().TextOrEmpty(),
                            car.vehicle.ToString().TextOrEmpty(), why.c_str());
            continue;
        }
        if (car.reversed) {
            for (PreviewMesh::Triangle& t : body.triangles)
                for (int k = 0; k < 3; ++k) {
                    t.corner[k][0] = -t.corner[k][0];
                    t.corner[k][1] = -t.corner[k][1];
                    t.normal[k][0] = -t.normal[k][0];
                    t.normal[k][1] = -t.normal[k][1];
                }
            for (int k = 0; k < 2; ++k) {
                const float low = -body.boxMax[k];
                body.boxMax[k] = -body.boxMin[k];
                body.boxMin[k] = low;
            }
        }
        const float shift = front - body.boxMax[1];
        for (PreviewMesh::Triangle& t : body.triangles)
            for (auto& corner : t.corner)
                corner[1] += shift;
        body.boxMin[1] += shift;
        body.boxMax[1] += shift;
        front = body.boxMin[1];
        for (int k = 0; k < 3; ++k) {
            train.boxMin[k] = first ? body.boxMin[k] : std::min(train.boxMin[k], body.boxMin[k]);
            train.boxMax[k] = first ? body.boxMax[k] : std::max(train.boxMax[k], body.boxMax[k]);
        }
        first = false;
        train.triangles.insert(train.triangles.end(), body.triangles.begin(), body.triangles.end());
    }
    if (cars.empty())
        error = "the consist names no vehicle";
    else if (train.Empty())
        error = "no vehicle of the consist has a mesh";
    return true;
}

// The consist's train on its track; false (mesh and error untouched) for an
// asset that is no consist.
bool LoadPreviewConsist(W2WorldState& world, const KUID& asset, PreviewMesh& mesh, std::string& error)
{
    PreviewMesh train;
    float length = 0.0f;
    if (!MakePreviewConsist(asset, train, length, error))
        return false;
    if (train.Empty())
        return true;
    PreviewMesh track;
    std::string trackError;
    if (BuildTrackMesh(world, W2PreviewPlan::kDefaultTrack, false, 0.0f, length, track, trackError))
        train.triangles.insert(train.triangles.end(), track.triangles.begin(), track.triangles.end());
    else
        Zel::LogWarning("AssetPreviewWorld::LoadPreviewConsist> %s: %s", asset.ToString().TextOrEmpty(),
                        trackError.c_str());
    mesh = std::move(train);
    return true;
}

// The preview stage of the asset preview's worlds: the map kinds' stage
// services (the kinds, the preview track in the world's track cell, the
// route's layer, the ground) with the asset's own object placed in the
// world's object list, so that what it registers with the world (a
// junction lever its spot and arrows in the world's overlays) is the
// previewed object's. Any other world is staged by the services that were
// installed before (the defaults place nothing), as it was.
class PreviewStage final : public W2PreviewServices
{
public:
    static PreviewStage& Get()
    {
        static PreviewStage* const stage = new PreviewStage(); // worlds may outlive the statics
        return *stage;
    }
    void Add(const W2WorldState* world)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_worlds.insert(world);
    }
    void Remove(const W2WorldState* world)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_worlds.erase(world);
    }

    Kind GetKind(const SpecReference& spec) override { return m_map.GetKind(spec); }
    int32_t GetConsistVehicleCount(const SpecReference& spec) override { return m_map.GetConsistVehicleCount(spec); }
    bool IsBridge(const SpecReference& spec) override { return m_map.IsBridge(spec); }
    float GetBridgeHeight(const SpecReference& spec) override { return m_map.GetBridgeHeight(spec); }
    SpecReference GetSplineSpec(const KUID& kuid) override { return m_map.GetSplineSpec(kuid); }

    void EnsureDefaultRouteLayer(W2WorldState& world) override { For(world).EnsureDefaultRouteLayer(world); }
    int32_t BuildTrack(W2WorldState& world, const SpecReference& spec, const WorldCoordinate& a,
                       const WorldCoordinate& b) override
    {
        return For(world).BuildTrack(world, spec, a, b);
    }
    void DeleteTrack(W2WorldState& world, int32_t stretch) override { For(world).DeleteTrack(world, stretch); }
    Train CreateTrain(W2WorldState& world, const SpecReference& spec, int32_t stretch, float distance) override
    {
        return For(world).CreateTrain(world, spec, stretch, distance);
    }
    void DestroyTrain(W2WorldState& world, int32_t train) override { For(world).DestroyTrain(world, train); }
    int32_t CreateTracksideObject(W2WorldState& world, const SpecReference& spec, int32_t stretch,
                                  float distance) override
    {
        if (!Ours(world))
            return Before().CreateTracksideObject(world, spec, stretch, distance);
        Objects* objects = Objects::Find(&world);
        WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
        uint8_t layer = 0;
        if (!objects || !cel || stretch < 0 || !RouteLayer(world, layer))
            return -1;
        MapKindBase* object =
            objects->CreateTracksideObject(spec, Trackpos(cel, uint32_t(stretch), distance, 1), layer);
        return object ? int32_t(object->GetId()) : -1;
    }
    int32_t CreateMapObject(W2WorldState& world, const SpecReference& spec, const WorldCoordinate& at) override
    {
        if (!Ours(world))
            return Before().CreateMapObject(world, spec, at);
        Objects* objects = Objects::Find(&world);
        uint8_t layer = 0;
        if (!objects || !RouteLayer(world, layer))
            return -1;
        MapKindBase* object = objects->CreateObject(spec, at, 0.0f, 0.0f, layer);
        return object ? int32_t(object->GetId()) : -1;
    }
    void DeleteObject(W2WorldState& world, int32_t id) override
    {
        if (!Ours(world))
            return Before().DeleteObject(world, id);
        Objects* objects = Objects::Find(&world);
        WorldListItem* item = objects && id >= 0 ? objects->GetList().GetItem(uint32_t(id)) : nullptr;
        if (!item)
            return;
        objects->GetList().Remove(item);
        delete item;
    }
    int32_t CreateMeshRenderable(W2WorldState& world, const SpecReference& spec, const WorldCoordinate& at) override
    {
        return For(world).CreateMeshRenderable(world, spec, at);
    }
    void DeleteRenderable(W2WorldState& world, int32_t renderable) override
    {
        For(world).DeleteRenderable(world, renderable);
    }
    void SetAllGroundTexture(W2WorldState& world, const KUID& texture) override
    {
        For(world).SetAllGroundTexture(world, texture);
    }
    void SuspendGroundBuilding(W2WorldState& world, bool suspend) override
    {
        For(world).SuspendGroundBuilding(world, suspend);
    }
    void ResetEnvironment(W2WorldState& world) override { For(world).ResetEnvironment(world); }

    // Installs the stage once over what was installed then.
    void Install()
    {
        std::call_once(m_installed, [this] {
            m_before.store(W2PreviewServices::IsInstalled() ? &W2PreviewServices::Get() : nullptr);
            W2PreviewServices::Install(this);
        });
    }

private:
    PreviewStage() = default;
    bool Ours(const W2WorldState& world)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_worlds.count(&world) != 0;
    }
    W2PreviewServices& Before()
    {
        W2PreviewServices* before = m_before.load();
        return before ? *before : m_defaults;
    }
    W2PreviewServices& For(const W2WorldState& world) { return Ours(world) ? m_map : Before(); }
    // The route layer the stage made (the first there is).
    static bool RouteLayer(W2WorldState& world, uint8_t& layer)
    {
        const LayerTable* layers = TrackWorldMembers::GetLayerTable(world);
        for (uint8_t id = 0; layers && id < 64; ++id)
            if (layers->HasLayer(id)) {
                layer = id;
                return true;
            }
        return false;
    }

    std::once_flag m_installed;
    std::atomic<W2PreviewServices*> m_before{nullptr};
    W2PreviewServices m_defaults;
    MapPreviewServices m_map;
    std::mutex m_lock;
    std::set<const W2WorldState*> m_worlds;
};

// The preview worlds' members (their track cells, layers and object lists)
// and the stage, before the first preview world starts.
void InstallPreviewStage()
{
    static std::once_flag once;
    std::call_once(once, [] { InstallEditorWorldServices(); });
    PreviewStage::Get().Install();
}

} // namespace assetpreviewworld

AssetPreviewWorld::AssetPreviewWorld(int32_t width, int32_t height, std::string shaderFolder)
    : m_shaderFolder(std::move(shaderFolder)), m_width(width), m_height(height)
{
    assetpreviewworld::InstallPreviewStage();
    m_world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("IView3D"));
    assetpreviewworld::PreviewStage::Get().Add(m_world.get());
    // Only jobs run: loads and draws.
    m_world->SetRunMode(true, 1000);
    m_world->SetSpeedFactor(0.0f);
}

std::unique_ptr<AssetPreviewWorld> AssetPreviewWorld::Create(int32_t width, int32_t height,
                                                             const std::string& shaderFolder, std::string& error)
{
    std::unique_ptr<AssetPreviewWorld> made(new AssetPreviewWorld(width, height, shaderFolder));
    bool started = false;
    AssetPreviewWorld& w = *made;
    if (!assetpreviewworld::RunOn(
            *w.m_world,
            [&] {
                // The stage's objects are map kinds of the world's track cell.
                w.m_kinds = std::make_unique<MapKindWorld>(w.m_world.get(),
                                                           TrackWorldMembers::GetWorldCel(*w.m_world), nullptr);
                w.m_renderer = std::make_unique<AssetPreviewRenderer>();
                started = w.m_renderer->Start(width, height, shaderFolder, error);
                if (started)
                    w.Redraw();
            },
            std::chrono::seconds(60)) ||
        !started) {
        if (error.empty())
            error = "the preview world did not answer";
        Zel::LogError("AssetPreviewWorld::Create> %s", error.c_str());
        return nullptr;
    }
    return made;
}

AssetPreviewWorld::~AssetPreviewWorld()
{
    // The server is the world thread's: it goes there.
    assetpreviewworld::RunOn(
        *m_world,
        [this] {
            // The stage's objects go before their kinds.
            if (W2WorldStateLoadSave* files = m_world->GetLoadSave())
                files->ClearPreview();
            m_kinds.reset();
            m_renderer.reset();
        },
        std::chrono::seconds(60));
    assetpreviewworld::PreviewStage::Get().Remove(m_world.get());
    m_world.reset();
}

void AssetPreviewWorld::Post(std::function<void()> job)
{
    m_queued.fetch_add(1);
    if (!m_world->PostJob([this, job = std::move(job)] {
            job();
            m_queued.fetch_sub(1);
        }))
        m_queued.fetch_sub(1);
}

void AssetPreviewWorld::PostLoadObjectPreview(const KUID& asset, std::atomic<int32_t>* pending)
{
    if (m_world->IsQueueClosed()) {
        if (pending)
            pending->fetch_sub(1);
        return;
    }
    Post([this, asset, pending] {
        std::string error;
        PreviewMesh mesh;
        if (!asset.IsNull()) {
            // A consist shows as its train and a track as its preview track,
            // anything else as its mesh (a vehicle or a trackside object with
            // a preview track).
            const bool shown = assetpreviewworld::LoadPreviewConsist(*m_world, asset, mesh, error) ||
                                       assetpreviewworld::LoadPreviewTrack(*m_world, asset, mesh, error)
                                   ? !mesh.Empty()
                                   : LoadPreviewMesh(asset, mesh, error);
            if (shown)
                assetpreviewworld::StandOnPreviewTrack(*m_world, asset, m_alternativeTrack.load(), mesh);
            if (!shown)
                Zel::LogWarning("AssetPreviewWorld::PostLoadObjectPreview> %s: %s", asset.ToString().TextOrEmpty(),
                                error.c_str());
        }
        // The stage places the asset's object in the world (the picture is
        // the mesh's): what it registers with the world, its overlays, shows
        // over the mesh. A null asset clears the stage.
        if (W2WorldStateLoadSave* files = m_world->GetLoadSave()) {
            if (asset.IsNull())
                files->ClearPreview();
            else
                files->LoadObjectPreview(asset);
        }
        m_mesh = std::move(mesh);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_shown = m_mesh.Empty() ? KUID::Null() : asset;
            m_ownCamera = false;
            m_error = error;
        }
        Redraw();
        if (pending)
            pending->fetch_sub(1);
    });
}

double AssetPreviewWorld::GetClock()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

int32_t AssetPreviewWorld::GetCaptureWidth()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_width;
}

void AssetPreviewWorld::Resize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_width = width;
        m_height = height;
    }
    Post([this] { Redraw(); });
}

bool AssetPreviewWorld::DrawCapture(DisplayInterface& display, const float x[4], const float y[4], const float u[4],
                                    const float v[4])
{
    // The view asks for a picture stored bottom row first, as the render server's textures are.
    std::vector<uint32_t> texels;
    int32_t width = 0, height = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        width = m_capture.width;
        height = m_capture.height;
        if (width <= 0 || height <= 0 || m_capture.rgb.size() != size_t(width) * size_t(height) * 3)
            return false;
        texels.resize(size_t(width) * size_t(height));
        for (int32_t row = 0; row < height; ++row)
            for (int32_t col = 0; col < width; ++col) {
                const uint8_t* p = &m_capture.rgb[(size_t(height - 1 - row) * size_t(width) + size_t(col)) * 3];
                texels[size_t(row) * size_t(width) + size_t(col)] =
                    0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
            }
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    return display.DrawPictureQuad(texels.data(), width, height, x, y, u, v, white);
}

void AssetPreviewWorld::SetCameraTransform(const double position[3], const float q[4])
{
    // The camera looks down its own -z.
    const float v[3] = {0.0f, 0.0f, -1.0f};
    const float t[3] = {2.0f * (q[1] * v[2] - q[2] * v[1]), 2.0f * (q[2] * v[0] - q[0] * v[2]),
                        2.0f * (q[0] * v[1] - q[1] * v[0])};
    const float forward[3] = {v[0] + q[3] * t[0] + (q[1] * t[2] - q[2] * t[1]),
                              v[1] + q[3] * t[1] + (q[2] * t[0] - q[0] * t[2]),
                              v[2] + q[3] * t[2] + (q[0] * t[1] - q[1] * t[0])};
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_ownCamera = true;
        // The mesh is drawn about the origin: the world's positions are taken relative to the preview centre.
        for (int k = 0; k < 3; ++k) {
            m_eye[k] = position[k] - kPreviewCentre[k];
            m_target[k] = m_eye[k] + double(forward[k]);
        }
    }
    Post([this] { Redraw(); });
}

namespace assetpreviewworld {

// The world's junction overlays as the picture from the eye to the target
// (about the preview centre, as the mesh is drawn) shows them: flat unlit
// triangles in the mesh's space. World thread.
PreviewMesh OverlayOf(W2WorldState& world, const double eye[3], const double target[3])
{
    PreviewMesh overlay;
    float at[3], look[3];
    for (int k = 0; k < 3; ++k) {
        at[k] = float(eye[k] + AssetPreviewWorld::kPreviewCentre[k]);
        look[k] = float(target[k] - eye[k]);
    }
    const float length = std::sqrt(look[0] * look[0] + look[1] * look[1] + look[2] * look[2]);
    if (!(length > 1e-6f))
        return overlay;
    const W2Vec3 forward{look[0] / length, look[1] / length, look[2] / length};
    // As the renderer turns its view: straight down, north is up.
    W2Vec3 right{forward.y, -forward.x, 0.0f};
    float side = std::hypot(right.x, right.y);
    if (!(side > 1e-4f)) {
        right = {-forward.z, 0.0f, forward.x};
        side = std::hypot(right.x, right.z);
    }
    right = {right.x / side, right.y / side, right.z / side};
    const W2Vec3 up{right.y * forward.z - right.z * forward.y, right.z * forward.x - right.x * forward.z,
                    right.x * forward.y - right.y * forward.x};
    const W2Quaternion orientation = W2Quaternion::FromAxes(right, up, W2Vec3{-forward.x, -forward.y, -forward.z});
    for (const drive::DriveFlatTriangle& flat :
         drive::OverlayTriangles(drive::CollectWorldOverlays(world, 0, 0, at, orientation, false), at)) {
        PreviewMesh::Triangle& t = overlay.triangles.emplace_back();
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) {
                t.corner[c][k] = flat.corner[c][k] - float(AssetPreviewWorld::kPreviewCentre[k]);
                t.normal[c][k] = 0.0f;
            }
        t.colour = flat.colour;
    }
    return overlay;
}

} // namespace assetpreviewworld

void AssetPreviewWorld::Redraw()
{
    int32_t width, height;
    double eye[3], target[3];
    PreviewLight light;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        light = m_light;
        width = m_width;
        height = m_height;
        if (!m_ownCamera)
            assetpreviewworld::Frame(m_mesh, m_eye, m_target);
        std::copy(m_eye, m_eye + 3, eye);
        std::copy(m_target, m_target + 3, target);
    }
    std::string error;
    if (!m_renderer) {
        error = "no renderer";
    } else if (m_renderer->GetWidth() != width || m_renderer->GetHeight() != height) {
        m_renderer->Start(width, height, m_shaderFolder, error);
    }
    PreviewPicture picture;
    if (error.empty()) {
        const PreviewMesh overlay = assetpreviewworld::OverlayOf(*m_world, eye, target);
        m_renderer->Draw(m_mesh, eye, target, picture, error, light, &overlay);
    }
    std::lock_guard<std::mutex> hold(m_lock);
    if (!error.empty()) {
        Zel::LogWarning("AssetPreviewWorld::Redraw> %s", error.c_str());
        m_error = error;
        return;
    }
    m_capture = std::move(picture);
}

PreviewPicture AssetPreviewWorld::GetCapture() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_capture;
}

KUID AssetPreviewWorld::GetShownAsset() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_shown;
}

std::string AssetPreviewWorld::GetLastError() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_error;
}

bool AssetPreviewWorld::Flush(std::chrono::seconds limit)
{
    return assetpreviewworld::RunOn(*m_world, [] {}, limit);
}

bool AssetPreviewWorld::Run(const std::function<void()>& body, std::chrono::seconds limit)
{
    return assetpreviewworld::RunOn(*m_world, body, limit);
}

void AssetPreviewWorld::SetLight(const PreviewLight& light)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_light = light;
    }
    Post([this] { Redraw(); });
}

void AssetPreviewWorld::Capture(std::function<void(const PreviewPicture&)> done)
{
    Post([this, done = std::move(done)] {
        Redraw();
        done(GetCapture());
    });
}

PreviewServices::Lookup AssetPreviewServices::GetSpecFacts(const KUID& asset, PreviewSpecFacts& facts)
{
    facts = PreviewSpecFacts{};
    if (asset.IsNull())
        return Lookup::None;
    const TagContainer config = KOBGetAssetConfig(asset);
    const std::string kind = config.GetString(TagContainer::MakeTagName("kind")).TextOrEmpty();
    if (kind.empty())
        return Lookup::None;
    if (kind == "groundtexture") {
        facts.groundTexture = true;
        return Lookup::Ready;
    }
    if (kind == "track" || kind == "spline" || kind == "bridge") {
        facts.spline = true;
        facts.bridge = kind == "bridge";
        facts.bridgeHeight = config.GetFloat(TagContainer::MakeTagName("height"), 0.0f);
        return Lookup::Ready;
    }
    PreviewMesh mesh;
    std::string error;
    // A consist is framed on its train, as its preview places it.
    float trackLength = 0.0f;
    if (kind == "consist") {
        if (!assetpreviewworld::MakePreviewConsist(asset, mesh, trackLength, error) || mesh.Empty())
            return Lookup::None;
        facts.mesh = true;
        for (int k = 0; k < 3; ++k) {
            facts.boxMin[k] = mesh.boxMin[k];
            facts.boxMax[k] = mesh.boxMax[k];
        }
        return Lookup::Ready;
    }
    if (!LoadPreviewMesh(asset, mesh, error))
        return Lookup::None;
    facts.mesh = true;
    facts.vehicle = kind == "traincar";
    facts.trackside = config.HasTag(TagContainer::MakeTagName("trackside"));
    facts.tracksideDistance = config.GetFloat(TagContainer::MakeTagName("trackside"), 0.0f);
    for (int k = 0; k < 3; ++k) {
        facts.boxMin[k] = mesh.boxMin[k];
        facts.boxMax[k] = mesh.boxMax[k];
    }
    if (facts.vehicle) {
        facts.frontLimit = mesh.boxMax[1];
        facts.backLimit = -mesh.boxMin[1];
    }
    return Lookup::Ready;
}

std::unique_ptr<PreviewWorld> AssetPreviewServices::CreateWorld(int32_t width, int32_t height)
{
    std::string error;
    return AssetPreviewWorld::Create(width, height, m_shaderFolder, error);
}
