#pragma once

#include "DrivePng.h"
#include "coordinates/WorldCoordinate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace drive {

class DriveSession;

// Draws a frame of a drive through the render server's own path on the
// OpenGL back end (Mesa's surfaceless EGL context when there is no display):
// the scene is one mesh of the built-in unlit material (vertex colours) in a
// geometry node of a scene, seen by a view of its own target and read back
// through a texture extractor. What the mesh holds is made here from the
// drive's world: the route's ground (its heights, its textures' colours,
// its water), the track along every stretch, and each vehicle of the
// player's train as its own mesh file's boxes in its texture's colour, placed
// at the vehicle's ends. The sky is the view's clear colour. Without a view
// of the caller's the camera stands fixed south of the route, looking north
// over it.
//
// Made, used and dropped on one thread; the server's own threads run
// inside.
// A camera of the caller's: where it stands and the point it looks at.
struct DriveView
{
    WorldCoordinate eye;
    WorldCoordinate target;
};

class DriveRenderer
{
public:
    DriveRenderer();
    ~DriveRenderer();
    DriveRenderer(const DriveRenderer&) = delete;
    DriveRenderer& operator=(const DriveRenderer&) = delete;

    // Starts the server for pictures of the size; false with the reason.
    bool Start(int32_t width, int32_t height, const std::string& shaderFolder, std::string& error);
    // Draws the drive as it stands and reads the frame back, seen from the
    // view when one is given (a view whose eye is its target is refused).
    bool Draw(DriveSession& session, DrivePicture& picture, std::string& error, const DriveView* view = nullptr);
    double LastDrawMilliseconds() const { return m_lastDrawMs; }

private:
    struct Server;
    std::unique_ptr<Server> m_server;
    int32_t m_width = 0;
    int32_t m_height = 0;
    double m_lastDrawMs = 0.0;
};

} // namespace drive
