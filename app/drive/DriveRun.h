#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The headless drive of the command line:
//
//   vosk --drive [route] [--session <KUID>] [--consist <KUID>,<KUID>...] --frames N --throttle F
//        --screenshot out.png --quit
//
// loads the route and the session (the built-in sample session and its route
// when none is named) into a drive, its train made of the consist's vehicles
// (front first) when one is given, opens the player train's throttle to F (a
// train led by a steam locomotive: its regulator, the reverser full forward),
// steps the world N fixed steps of 1/30 s and, when asked, draws the last
// frame and writes it as a PNG. At the end it prints
// "Drive> travelled 123.4 m in 300 frames" (the player train's distance
// along the track) and "Drive> picture written to out.png", after
// "Drive> the train derailed" when it did.
namespace drive {

struct DriveOptions
{
    KUID route = KUID::Null();
    KUID session = KUID::Null();
    // The player's train in place of the session's (empty: the session's).
    std::vector<KUID> consist;
    int32_t frames = 300;
    float throttle = 1.0f;
    std::string screenshot;
    int32_t width = 1280;
    int32_t height = 720;
    std::string shaderFolder;    // the installation's data folder
    void (*onClose)() = nullptr; // the windowed drive's window was closed
};

inline constexpr float kDriveStepSeconds = 1.0f / 30.0f;
inline constexpr int32_t kMaxDriveFrames = 1000000;
// The picture's camera shows its reach so many steps (a third of a second)
// before the last one, so the lamps it shows have faded in by the picture.
inline constexpr int32_t kShownSteps = 10;

// Reads a KUID text ("<kuid:-1:990011>"); false when it is not one.
bool ParseDriveKUID(const std::string& text, KUID& out);

// What a drive came to.
struct DriveResult
{
    bool ok = false;
    std::string failure;
    double trackDistance = 0.0;
    double physicsDistance = 0.0;
    float speed = 0.0f;
    bool derailed = false;
    int32_t frames = 0;
    double stepMilliseconds = 0.0; // wall time of the steps, per frame
    double drawMilliseconds = 0.0; // building, drawing and reading the picture back
};

// Whether every asset of a content folder (each sub-folder's "config.txt"
// names its KUID) is installed; false for a folder without any. The program
// installs the built-in sample content again when it is not, so that a
// database made with older sample content gets the assets added since.
bool ContentFolderInstalled(const std::string& folder);

class DriveSession;
class DriveRenderer;
struct DrivePicture;
struct DriveView;

// A render side the program keeps beside a drive's world (its render
// plug-ins): stepped after each of the world's steps, its render server
// scene joined by the drive's frame while it has one to draw.
class DriveRenderSide
{
public:
    virtual ~DriveRenderSide() = default;
    virtual void Step(float seconds) = 0;
    // The scene the frame joins; 0 while there is nothing to draw in it (the
    // frame is then the drive's own picture).
    virtual uint64_t DrawnScene() const = 0;
    // After a frame drawn without the side's scene: when that frame gave
    // the side something to draw, waits (bounded) until it is in the scene
    // and answers true (the frame is then drawn again, joining it).
    virtual bool Settle() { return false; }
};

// Set by the program at start-up (null: drives have no render side).
using DriveRenderSideMaker = std::unique_ptr<DriveRenderSide> (*)(DriveSession& session);
void SetDriveRenderSideMaker(DriveRenderSideMaker maker);
// The installed maker's render side for a loaded drive; null without one.
std::unique_ptr<DriveRenderSide> MakeDriveRenderSide(DriveSession& session);
// One step of the drive: the world, then its render side (may be null).
void StepDrive(DriveSession& session, DriveRenderSide* side, float seconds);
// The drive's frame seen from the view (null: the frame's own camera),
// joining the render side's scene while it has one; without a side (or
// while it has nothing to draw) the frame is what the renderer draws alone.
// A frame whose objects gave the side its first thing to draw (a mesh that
// names a render plug-in came into view) is drawn again once the side has
// settled, joining its scene, so a single picture shows the plug-ins too.
bool DrawDrive(DriveRenderer& renderer, DriveSession& session, DriveRenderSide* side, DrivePicture& picture,
               std::string& error, const DriveView* view = nullptr);

// Runs the drive on the calling thread; prints its lines to standard output.
DriveResult RunDrive(const DriveOptions& options);

} // namespace drive
