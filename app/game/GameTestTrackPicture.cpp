#include "GameTestTrackPicture.h"

#include "AppRenderPlugins.h"
#include "DriveWorldTrack.h"
#include "PlacedMeshObjects.h"

#include "graph/WorldCel.h"
#include "objects/MapKindWorld.h"
#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "nodes/ClientScene.h"

#include <chrono>
#include <cmath>

namespace game {

namespace {

constexpr float kAside = 45.0f, kAbove = 12.0f;

// The world's track and the picture's ground, on the world's thread. The
// course's stretches build their meshes as the drive's do, shown from the
// point looked at, over the picture's ground. The world's placed objects
// (the course's marks, anything else placed there) embed their mesh objects
// as the route editor's do: those within reach of the point looked at are
// drawn from them, posed as their animations play, with their particles.
class Scene final : public drive::DriveScene
{
public:
    Scene(const GameTestTrackPicture::OnWorld& onWorld, GroundWorkerHost& host, Ground& ground)
        : m_onWorld(onWorld), m_host(host), m_ground(ground)
    {
    }
    void ShowFrom(const WorldCoordinate& at) override
    {
        m_onWorld([&] {
            if (track && track->GetCel() != cel)
                track.reset();
            if (cel && world && !track)
                track = std::make_unique<drive::DriveWorldTrack>(*world, *cel, &m_ground);
            if (track)
                track->ShowFrom(at);
            if (world && !meshes)
                meshes = std::make_unique<drive::PlacedMeshObjects>(*world, false);
            // The plug-ins and the placed objects' animations step with the
            // frames: what the plug-ins queued reaches their scene.
            const auto now = std::chrono::steady_clock::now();
            const float seconds = stepped ? std::chrono::duration<float>(now - lastStep).count() : 0.0f;
            if (meshes)
                meshes->Step(seconds, at, at); // its picture paints no lamps
            if (plugins)
                plugins->Step(seconds);
            lastStep = now;
            stepped = true;
        });
    }
    bool WithTrackAndGround(const std::function<void(WorldCel&, Ground&)>& body) override
    {
        bool ran = false;
        return m_onWorld([&] {
                   // What the ground left for the world's thread runs first.
                   m_host.RunWorldCalls();
                   if (cel) {
                       body(*cel, m_ground);
                       ran = true;
                   }
               }) &&
               ran;
    }
    std::vector<drive::DriveSceneryView> Scenery() const override { return {}; }
    std::vector<drive::DriveMeshView> WorldMeshes() const override
    {
        std::vector<drive::DriveMeshView> out;
        m_onWorld([&] {
            if (meshes)
                meshes->Collect(nullptr, out);
        });
        return out;
    }
    std::vector<drive::DriveParticleView> SceneryParticles() const override
    {
        std::vector<drive::DriveParticleView> out;
        m_onWorld([&] {
            if (meshes)
                meshes->CollectParticles(nullptr, out);
        });
        return out;
    }
    std::vector<drive::DriveVehicleView> TrainVehicles() const override { return vehicles; }
    // The world's junction overlays (its vehicles' arrows and derailed
    // icons, any lever's arrows), as the drive shows them.
    std::vector<drive::DriveOverlayIcon> OverlayIcons(const float eye[3], const W2Quaternion& orientation) override
    {
        std::vector<drive::DriveOverlayIcon> icons;
        m_onWorld([&] {
            if (!world)
                return;
            const MapKindWorld* kinds = MapKindWorld::Find(world);
            const WorldCoordinate::CellPair origin = kinds ? kinds->renderOrigin : WorldCoordinate::CellPair{0, 0};
            icons = drive::CollectWorldOverlays(*world, origin.x, origin.y, eye, orientation, false);
        });
        return icons;
    }

    std::vector<drive::DriveVehicleView> vehicles;
    // World thread only.
    WorldCel* cel = nullptr;
    W2WorldState* world = nullptr;
    std::unique_ptr<drive::DriveWorldTrack> track;
    // The mesh objects of the world's placed objects, made at the first show
    // and dropped with the world (before its object list).
    std::unique_ptr<drive::PlacedMeshObjects> meshes;
    // The world's render side for its render plug-ins, over the picture's plug-in scene.
    std::unique_ptr<AppWorldRenderPlugins> plugins;
    std::chrono::steady_clock::time_point lastStep;
    bool stepped = false;

private:
    const GameTestTrackPicture::OnWorld& m_onWorld;
    GroundWorkerHost& m_host;
    Ground& m_ground;
};

} // namespace

struct GameTestTrackPicture::Inside
{
    explicit Inside(OnWorld run) : onWorld(std::move(run)), scene(onWorld, host, ground) {}

    OnWorld onWorld;
    GroundWorkerHost host; // outlives the ground
    Ground ground{host};
    Scene scene;
    drive::DriveRenderer renderer;
    // The scene the world's render plug-ins draw into, on the renderer's
    // server (made again with it); the frame joins it once a plug-in started.
    std::unique_ptr<ClientScene> pluginScene;

    // The side goes on the world's thread, its scene after it.
    void DropPlugins()
    {
        if (scene.plugins)
            onWorld([&] { scene.plugins.reset(); });
        pluginScene.reset();
    }
    // The world's side over a new scene on the renderer's server.
    void MakePlugins()
    {
        pluginScene = std::make_unique<ClientScene>();
        onWorld([&] {
            if (scene.world)
                scene.plugins = std::make_unique<AppWorldRenderPlugins>(*scene.world, *pluginScene);
        });
    }
    // The view the frame is drawn through, joining the plug-ins' scene once one started.
    drive::DriveView Joined(drive::DriveView view) const
    {
        if (scene.plugins && scene.plugins->World().HasPluginLibraries() && pluginScene)
            view.scene = pluginScene->GetServerHandle();
        return view;
    }
};

GameTestTrackPicture::GameTestTrackPicture(OnWorld onWorld) : m_inside(std::make_unique<Inside>(std::move(onWorld)))
{
    m_inside->ground.InitEmpty();
}

GameTestTrackPicture::~GameTestTrackPicture() = default;

Ground& GameTestTrackPicture::GetGround()
{
    return m_inside->ground;
}

void GameTestTrackPicture::SetCel(WorldCel* cel, W2WorldState* world)
{
    Scene& scene = m_inside->scene;
    // The course's meshes go with the cell they were built in, the render
    // side with its world.
    if (cel != scene.cel || world != scene.world)
        scene.track.reset();
    if (world != scene.world) {
        scene.plugins.reset();
        scene.meshes.reset();
    }
    scene.cel = cel;
    scene.world = world;
}

bool GameTestTrackPicture::Start(int32_t width, int32_t height, const std::string& shaderFolder, std::string& error)
{
    m_inside->DropPlugins();
    if (!m_inside->renderer.StartOnRunning(width, height, shaderFolder, error))
        return false;
    m_inside->MakePlugins();
    return true;
}

AppWorldRenderPlugins* GameTestTrackPicture::GetRenderPlugins() const
{
    return m_inside->scene.plugins.get();
}

bool GameTestTrackPicture::HasStartedPlugins() const
{
    return m_inside->scene.plugins && m_inside->scene.plugins->World().HasPluginLibraries();
}

std::vector<drive::DriveMeshView> GameTestTrackPicture::GetWorldMeshes() const
{
    return m_inside->scene.WorldMeshes();
}

bool GameTestTrackPicture::DrawsOnItsOwnServer() const
{
    return m_inside->renderer.DrawsOnItsOwnServer();
}

bool GameTestTrackPicture::Draw(const std::vector<drive::DriveVehicleView>& vehicles, drive::DrivePicture& picture,
                                std::string& error, const drive::DriveView* view)
{
    m_inside->scene.vehicles = vehicles;
    if (view) {
        WorldCoordinate eye = view->eye, target = view->target;
        eye.Normalise();
        target.Normalise();
        const WorldCoordinate::Vector d = eye.Difference(target);
        if (d.x * d.x + d.y * d.y + d.z * d.z > 1.0f) {
            const drive::DriveView joined = m_inside->Joined(*view);
            return m_inside->renderer.Draw(m_inside->scene, picture, error, &joined);
        }
    }
    const drive::DriveView beside = m_inside->Joined(ViewOf(vehicles));
    return m_inside->renderer.Draw(m_inside->scene, picture, error, &beside);
}

drive::DriveView GameTestTrackPicture::ViewOf(const std::vector<drive::DriveVehicleView>& vehicles)
{
    drive::DriveView view;
    if (vehicles.empty()) {
        view.eye = WorldCoordinate(0, 0, 360.0f, 360.0f - kAside, kAbove);
        view.target = WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f);
        return view;
    }
    WorldCoordinate front = vehicles.front().front, rear = vehicles.back().rear;
    front.Normalise();
    rear.Normalise();
    // The train's middle, and the way from its rear to its front.
    const WorldCoordinate::Vector along = front.Difference(rear);
    WorldCoordinate middle = rear;
    middle.TranslateXYZ(along.x * 0.5f, along.y * 0.5f, along.z * 0.5f);
    middle.Normalise();
    const float length = std::hypot(along.x, along.y);
    const float ux = length > 1e-3f ? along.x / length : 1.0f, uy = length > 1e-3f ? along.y / length : 0.0f;
    view.target = middle;
    view.eye = middle;
    // To the right of the way the front faces.
    view.eye.TranslateXYZ(uy * kAside, -ux * kAside, kAbove);
    view.eye.Normalise();
    return view;
}

} // namespace game
