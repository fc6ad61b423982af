#pragma once

#include "DrivePng.h"
#include "DriveSession.h"
#include "coordinates/WorldCoordinate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct FXTextPicture;
class LabelCanvas;
class W2WorldState;
struct W2Quaternion;
namespace E2 {
class ServerInterface;
}

namespace drive {

class DriveSession;

// The drive's light: the sun shines from kDriveToSun (towards it, not
// normalised) and a face lit by it keeps DriveSunlight(normal) of its
// colour: the ambient light plus the sun's times the cosine between its
// normal and the sun, so that level ground in full sun keeps its colour
// and a face turned from the sun has the ambient light alone.
inline constexpr float kDriveToSun[3] = {0.4f, -0.5f, 0.8f};
inline constexpr float kDriveAmbientLight = 0.45f;
// The picture's vertical field of view (radians, about 56 degrees).
inline constexpr float kDriveVerticalFov = 0.98f;
float DriveSunlight(const float normal[3]);
// The shares of the sun's light, the ambient light and the sky's colour
// left at a night level (0 day: all; 1 night: no sun, a fifth of the ambient
// light, a tenth of the sky).
struct DriveNightLight
{
    float sun = 1.0f, ambient = 1.0f, sky = 1.0f;
};
DriveNightLight DriveNightShares(float nightLevel);
inline constexpr float kDriveNightAmbient = 0.2f;
inline constexpr float kDriveNightSky = 0.1f;
// A beam's cone falls off from its axis to its edge by this exponent.
inline constexpr float kDriveBeamConeValue = 2.0f;

// Draws a frame of a drive through the render server's own path on the back
// end the program registered as the render server's (`RenderServerSetFactory`),
// else on OpenGL (Mesa's surfaceless EGL context when there is no display):
// the frame's nodes stand in a scene lit by its sun, which casts shadows,
// dimmed by the world's night level, and by the train's headlight beams,
// seen by a view of its own target and read back through a texture
// extractor. Each mesh the world's mesh objects show (the placed objects',
// the player's train's vehicles') is a geometry node of its own showing the
// server's copy of the client mesh its renderable shows, made the first
// frame that mesh is shown (faces of the built-in lit type: vertex colours,
// the mesh's normals) and kept while it is shown; the copies are given back
// before the server stops. The ground is drawn the same way: the drive's
// own ground (DriveWorldGround) through its areas' stitched passes, each
// cell a node showing the server's copy of its pass buffers (each layer
// sampling its texture as its ground texture's terrain type in the
// terrain's passes, one whose ground texture has a normal texture lit
// through it as the ground's bump material is, the blending layers mixed
// over it by their weights) and
// its water, once the shown areas are built at their levels (a far area's
// whole-section pass showing the section's minimap), its edge walls sampling
// their texture as their wall material, filed after the terrain's passes by
// its draw group; another
// world's ground section by section, each a node at its cell showing the
// server's copy of its grid of heights (each square of it in its ground
// texture's colour, lit by the surface's normals) and its water. A copy is
// made again only when what it shows changed. A world that builds its track's meshes
// (DriveWorldTrack) has them drawn so too: each stitched buffer of its
// stretches' meshes is a node at its cell showing the server's copy of the
// buffer, made when the buffer is published anew. What no mesh object of
// the world shows is painted each frame into one mesh: the track along
// every stretch of a world that builds no track meshes, the road's cars,
// each vehicle without mesh objects as its own mesh file's boxes in its
// texture's colour, a caller's cab, and the signals' lit coronas and the
// crossing's barrier arms of the unlit type. The texts the world's meshes
// show are drawn on their own quads (their client meshes, when made on this
// server), or as this server's copies of their pictures when another made
// them (the program's, or one stopped since): a frame waits, bounded, for
// the pictures of texts still building. The sky is the view's clear
// colour. Over the picture read back go the world's labels (its label
// overlay: a turntable's name), each projected as the frame's camera sees
// its point (DriveLabelCanvas). Without a view of the caller's the camera
// stands fixed south of the route, looking north over it.
//
// Made, used and dropped on one thread; the server's own threads run
// inside.
// A camera of the caller's: where it stands and the point it looks at.
struct DriveView
{
    WorldCoordinate eye;
    WorldCoordinate target;
    // The nearest distance drawn (metres): a view from inside a cab needs
    // its desk, a metre off.
    float nearest = 5.0f;
    // The vehicle of the player's train (its place, front first) not drawn:
    // the one whose cab the eye is in; -1 draws them all.
    int32_t hiddenVehicle = -1;
    // The vehicle of a standing train not drawn, the one whose cab the eye
    // is in: its train (1 onwards, as DriveSession::FindTrainVehicle counts
    // them) and its place in it; -1 draws them all.
    int32_t hiddenStandingTrain = -1;
    int32_t hiddenStandingPlace = -1;
    // The placed object not drawn (its world-list id), the one whose cab
    // the eye is in; kDriveNoObject draws them all.
    uint32_t hiddenObject = kDriveNoObject;
    // Meshes drawn over the whole scene, as the nearest things in the view
    // (the cab's interior): each where it stands, turned as it is.
    std::vector<DriveMeshView> cab;
    // A render server scene of the caller's (0: the frame's own) that the
    // frame's mesh joins for the frame: what else is in it (a world's render
    // plug-ins' meshes) is drawn where it stands, in metres of cell (0, 0)'s
    // frame, z up.
    uint64_t scene = 0;
};

// The frame's own camera (the one drawn without a view of the caller's) as
// a view, for a caller that joins its scene to the drive's own picture.
DriveView DriveOwnView();

// A text a mesh of the world shows (a mesh's name effect): the client mesh
// of its quad, on the render server with its picture on it (null until a
// picture came), the server that made it and the picture kept on the client
// (a frame drawn on another server draws a copy of it), where it stands
// (metres in cell (0, 0)'s frame) and how it is turned; building while the
// server still draws its picture.
struct DriveTextView
{
    CXAutoReference<ClientMesh> quad;
    const E2::ServerInterface* server = nullptr;
    std::shared_ptr<const FXTextPicture> picture;
    float position[3] = {0, 0, 0};
    float orientation[4] = {0, 0, 0, 1};
    bool building = false;
};

// What a frame shows of a world holding a route: its track and ground (read
// on the world's thread), its placed objects, the meshes its mesh objects
// show, its cars and the player's train. A drive is one; the route editor's
// world, which has no trains or traffic, is another.
// One icon of the world's junction overlays (a junction's or turntable's
// arrow, a lever's spot or lock icon, a coupler's or derailed vehicle's
// icon, a trigger's area): its kind (JunctionOverlayManager::Kind) and its
// record's words, its points moved from render space into cell (0, 0)'s
// frame.
struct DriveOverlayIcon
{
    int32_t kind = 0;
    float words[16] = {};
};

class DriveScene
{
public:
    virtual ~DriveScene() = default;
    // Runs body with the world's track cell and ground and waits for it;
    // false (body not run) without them.
    virtual bool WithTrackAndGround(const std::function<void(WorldCel&, Ground&)>& body) = 0;
    // The world shows what is in the camera's reach from the point looked at.
    virtual void ShowFrom(const WorldCoordinate& at) { (void)at; }
    // The camera the frame looks from (told before ShowFrom): a world whose
    // steps fade its lamps sees them from it.
    virtual void LookFrom(const WorldCoordinate& eye, const WorldCoordinate& target) { (void)eye, (void)target; }
    virtual std::vector<DriveSceneryView> Scenery() const = 0;
    virtual std::vector<DriveMeshView> WorldMeshes() const { return {}; }
    virtual std::vector<DriveCarView> Cars() const { return {}; }
    virtual std::vector<DriveVehicleView> TrainVehicles() const { return {}; }
    // The lit coronas of the player's train's lights (its headlights and
    // ditch lights); a view from a vehicle's cab paints none of that one's.
    virtual std::vector<DriveCoronaView> VehicleCoronas() const { return {}; }
    // The live particles of the player's train's effects (its smoke); a
    // view from a vehicle's cab paints none of that one's.
    virtual std::vector<DriveParticleView> VehicleParticles() const { return {}; }
    // The live particles of the placed objects' effects (a chimney's smoke).
    virtual std::vector<DriveParticleView> SceneryParticles() const { return {}; }
    // The headlight beams of the player's train lighting the world: each a
    // spot light of the frame's scene.
    virtual std::vector<DriveBeamView> VehicleBeams() const { return {}; }
    // How dark it is (0 day to 1 night): the sun, the ambient light and the
    // sky dim with it (DriveNightLight).
    virtual float NightLevel() const { return 0.0f; }
    // The texts its shown meshes show (read on the world's thread).
    virtual std::vector<DriveTextView> Texts() const { return {}; }
    // The world's labels (its label overlay's providers) drawn on the canvas
    // for a width x height picture with the vertical field of view, seen
    // from the eye (metres in cell (0, 0)'s frame) with the camera's
    // orientation (first axis right, second up, looking along the third's
    // negative); on the world's thread, waited for. None by default.
    virtual void DrawLabels(LabelCanvas& canvas, int32_t width, int32_t height, float fieldOfView, const float eye[3],
                            const W2Quaternion& orientation)
    {
        (void)canvas, (void)width, (void)height, (void)fieldOfView, (void)eye, (void)orientation;
    }
    // The world's junction overlays as seen from the eye (metres in cell
    // (0, 0)'s frame) with the camera's orientation (as DrawLabels takes
    // it); on the world's thread, waited for. None by default.
    virtual std::vector<DriveOverlayIcon> OverlayIcons(const float eye[3], const W2Quaternion& orientation)
    {
        (void)eye, (void)orientation;
        return {};
    }
};

// A DriveScene's DrawLabels for a world whose render space stands at the
// origin cell: its label overlay drawn from the eye (metres in cell (0, 0)'s
// frame) moved into that space. On the world's thread.
void DrawWorldLabels(W2WorldState& world, int32_t originX, int32_t originY, LabelCanvas& canvas, int32_t width,
                     int32_t height, float fieldOfView, const float eye[3], const W2Quaternion& orientation);

// A DriveScene's OverlayIcons for a world whose render space stands at the
// origin cell: its junction overlays rebuilt for the eye moved into that
// space (editing: as the route editor's, whose levers show two arrows
// however many branches they have). On the world's thread.
std::vector<DriveOverlayIcon> CollectWorldOverlays(W2WorldState& world, int32_t originX, int32_t originY,
                                                   const float eye[3], const W2Quaternion& orientation, bool editing);

// A flat, unlit triangle of a picture: metres in cell (0, 0)'s frame, its
// colour red in the low byte.
struct DriveFlatTriangle
{
    float corner[3][3];
    uint32_t colour;
};
// The overlay icons as a picture seen from the eye paints them (arrows,
// discs, squares and quads, turned to the eye), for a picture drawn
// through another server.
std::vector<DriveFlatTriangle> OverlayTriangles(const std::vector<DriveOverlayIcon>& icons, const float eye[3]);

// The ray a pixel of a width x height picture drawn from the view (null:
// the fixed camera) looks along: from the eye (metres in cell (0, 0)'s
// frame) through the pixel's centre (x right, y down from the picture's
// top left, in pixels), its direction a unit vector. False for a view the
// frame refuses or a picture without pixels.
bool DriveScreenRay(const DriveView* view, int32_t width, int32_t height, float x, float y, float origin[3],
                    float direction[3]);
// The other way: where a direction seen from the view's eye (a point at
// infinity, the sun's) falls on the picture, in the same pixel measure (it
// may fall outside it); false when it lies behind the eye or the view is
// refused.
bool DriveScreenPointOfDirection(const DriveView* view, int32_t width, int32_t height, const float direction[3],
                                 float& x, float& y);

class DriveRenderer
{
public:
    DriveRenderer();
    ~DriveRenderer();
    DriveRenderer(const DriveRenderer&) = delete;
    DriveRenderer& operator=(const DriveRenderer&) = delete;

    // Starts the server for pictures of the size; false with the reason.
    bool Start(int32_t width, int32_t height, const std::string& shaderFolder, std::string& error);
    // Draws pictures of the size on the program's running render server (the
    // published one, whose client interface the program's worlds make their
    // objects on), so what a world made on it (its texts) is this server's
    // too, and no second server runs beside it; without one running, starts
    // a server of its own as Start does. The program's server is not stopped
    // here: it must outlive the renderer.
    bool StartOnRunning(int32_t width, int32_t height, const std::string& shaderFolder, std::string& error);
    // The frames are drawn on a server the renderer started.
    bool DrawsOnItsOwnServer() const;
    // Draws the drive as it stands and reads the frame back, seen from the
    // view when one is given (a view whose eye is its target, or whose
    // nearest distance is not above 0, is refused).
    bool Draw(DriveSession& session, DrivePicture& picture, std::string& error, const DriveView* view = nullptr);
    // The same for any world holding a route.
    bool Draw(DriveScene& scene, DrivePicture& picture, std::string& error, const DriveView* view = nullptr);
    double LastDrawMilliseconds() const { return m_lastDrawMs; }
    // The server's copies of client meshes it holds now.
    size_t ServerMeshCount() const;
    // The textures the copies' materials hold now (one per asset's texture
    // file), and how many were loaded since the server started.
    size_t ServerTextureCount() const;
    uint64_t ServerTextureLoads() const;
    // The server's copies of the stitched buffers of the world's track
    // meshes it holds now.
    size_t ServerTrackMeshCount() const;
    // The server's copies of the ground's sections it holds now.
    size_t ServerGroundMeshCount() const;
    // The textures those copies draw now (the ground layers' textures, the
    // far sections' minimaps).
    size_t ServerGroundTextureCount() const;
    // The chunks of the copies of the ground's stitched passes: each one's
    // material type and chunk flag byte, as the server was given them.
    std::vector<std::pair<std::string, uint8_t>> ServerGroundPassChunks() const;
    // The server's copies of texts made on another server it holds now.
    size_t ServerTextCopyCount() const;

private:
    struct Server;
    std::unique_ptr<Server> m_server;
    int32_t m_width = 0;
    int32_t m_height = 0;
    double m_lastDrawMs = 0.0;
};

} // namespace drive
