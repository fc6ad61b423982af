#pragma once

#include "DrivePng.h"
#include "DriveRenderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AppWorldRenderPlugins;
class Ground;
class W2WorldState;
class WorldCel;

namespace game {

// What the game window's test track draws of its world: the course's track
// and the ground it is laid on, read on the test track world's thread, and
// the train under test where its vehicles stand, seen through the view the
// caller gives (the module's camera), else from beside the train's middle,
// a little above it.
//
// The ground is the picture's own: the world's course loads lay it (it is
// handed to them through the test-track jobs) and it outlives them. Made,
// used and dropped on the game world's thread; the ground is reached only
// on the test track world's thread.
class GameTestTrackPicture
{
public:
    // Runs a body on the test track world's thread and waits; false when it
    // could not be posted.
    using OnWorld = std::function<bool(const std::function<void()>&)>;

    explicit GameTestTrackPicture(OnWorld onWorld);
    ~GameTestTrackPicture();
    GameTestTrackPicture(const GameTestTrackPicture&) = delete;
    GameTestTrackPicture& operator=(const GameTestTrackPicture&) = delete;

    Ground& GetGround();
    // The world's track cell (null: none yet, nothing is drawn) and the
    // world whose spatial hierarchy shows it (null: its stretches build no
    // meshes and the track is painted); set on the test track world's thread.
    void SetCel(WorldCel* cel, W2WorldState* world = nullptr);
    // Starts the renderer for pictures of the size on the program's running
    // render server (a server of its own when none runs: two servers at once
    // share the servers' published state, which the second's stop takes from
    // the first); false with the reason.
    bool Start(int32_t width, int32_t height, const std::string& shaderFolder, std::string& error);
    bool DrawsOnItsOwnServer() const;
    // The world's render side for its render plug-ins (null before Start
    // with a world set), over a scene of the picture's that the frames join
    // once a plug-in library of the world started; made again with the
    // renderer, stepped with each frame, dropped with the world (SetCel).
    // The test track world's thread.
    AppWorldRenderPlugins* GetRenderPlugins() const;
    // Whether a render plug-in library started in that side: its plug-ins
    // then draw frames of their own (growing, moving, swaying meshes), so the
    // picture is drawn every step. On the thread that starts and draws the
    // picture (the side is made and dropped only while that thread waits).
    bool HasStartedPlugins() const;
    // The meshes of the world's placed objects that the next picture draws
    // from their mesh objects (those within reach of the point last looked
    // at), posed as they stand now; on the thread that draws the picture.
    std::vector<drive::DriveMeshView> GetWorldMeshes() const;
    // The course with the vehicles (front first) on it, seen through the view
    // (null, or one whose eye stands on its target: from beside the train);
    // false with the reason.
    bool Draw(const std::vector<drive::DriveVehicleView>& vehicles, drive::DrivePicture& picture,
              std::string& error, const drive::DriveView* view = nullptr);
    // Where the picture of a train is seen from: 45 m to the right of its
    // middle as its front faces, 12 m above it, looking at the middle.
    static drive::DriveView ViewOf(const std::vector<drive::DriveVehicleView>& vehicles);

private:
    struct Inside;
    std::unique_ptr<Inside> m_inside;
};

} // namespace game
