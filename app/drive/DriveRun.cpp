/*
 * Runs a drive from its options to a result: it loads a session, steps it a set number of frames,
 * writes a picture of the end state if one is asked for, and reports distances, speed and timing.
 * The world can have a render side, made by a function registered beforehand; without one the same
 * code runs on the session alone. StepDrive and DrawDrive take that side as a pointer that may be
 * null, so the run needs no separate path for it. The order in which RunDrive creates its objects
 * matters, because their teardown runs in reverse.
 */
#include "DriveRun.h"

#include "DrivePng.h"
#include "DriveRenderer.h"
#include "DriveSession.h"
#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "log/ZelLogChannel.h"
#include "precache/PrecacheManager.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace drive {

// Writes out only on success, so a caller's earlier value survives a refused text. Empty text and
// text that parses to the null KUID are both refused.
bool ParseDriveKUID(const std::string& text, KUID& out)
{
    const KUID parsed = KUID::Parse(text.c_str(), true);
    if (text.empty() || parsed.IsNull())
        return false;
    out = parsed;
    return true;
}

// True when at least one direct subfolder has a config naming a KUID and every such KUID has an
// installed config. With three subfolders, one lacking config.txt and two naming installed assets,
// the count is 2 and the answer is true; if either of those two is not installed, it is false.
bool ContentFolderInstalled(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code code;
    size_t assets = 0;
    // Given the error code, a folder that cannot be opened yields an empty range instead of
    // throwing, so the count stays 0 and the answer is false.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
        const fs::path config = entry.path() / "config.txt";
        if (!entry.is_directory(code) || !fs::is_regular_file(config, code))
            continue;
        std::ifstream in(config, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CXStreamDynamicBuffer stream;
        stream.Write(text.data(), text.size());
        // Back to the start, so that the load reads the text just written.
        stream.Seek(0, 0);
        TagContainer tags = TagContainer::MakeNew();
        const KUID kuid = tags.LoadFromStream(stream, false)
                              ? tags.GetAsKUID(TagContainer::MakeTagName("kuid"), KUID::Null())
                              : KUID::Null();
        // A config that does not load or names no KUID is passed over: it neither counts as an
        // asset nor makes the answer false.
        if (kuid.IsNull())
            continue;
        ++assets;
        const TagContainer installed = KOBGetAssetConfig(kuid);
        if (!installed.IsAssigned() || installed.IsNull())
            return false;
    }
    return assets > 0;
}

namespace {
// Atomic, so the maker can be set on one thread and read on another without a lock. Null means
// that no render side is made.
std::atomic<DriveRenderSideMaker> g_renderSideMaker{nullptr};

// The precache world, made at the session's first precache once the server
// is up, holds render objects of that server (its environment's sky
// materials): it ends after the session and before the server stops, not at
// the program's exit.
struct PrecacheWorldEnd
{
    // Has to be declared, because the deleted copy constructor below suppresses the implicit one.
    // Copies are barred since each would shut the precache down again.
    PrecacheWorldEnd() = default;
    PrecacheWorldEnd(const PrecacheWorldEnd&) = delete;
    PrecacheWorldEnd& operator=(const PrecacheWorldEnd&) = delete;
    ~PrecacheWorldEnd() { PrecacheManager::Shutdown(); }
};
} // namespace

// Affects only later calls of MakeDriveRenderSide; sides already made stay as they are.
void SetDriveRenderSideMaker(DriveRenderSideMaker maker)
{
    g_renderSideMaker.store(maker);
}

std::unique_ptr<DriveRenderSide> MakeDriveRenderSide(DriveSession& session)
{
    // Read once into a local, so the pointer tested is the pointer called even if another thread
    // changes the maker in between.
    const DriveRenderSideMaker maker = g_renderSideMaker.load();
    return maker ? maker(session) : nullptr;
}

// The session moves first, so the side steps by the same time against the state the session has
// just reached.
void StepDrive(DriveSession& session, DriveRenderSide* side, float seconds)
{
    session.Step(seconds);
    if (side)
        side->Step(seconds);
}

// With a scene already at hand the picture is drawn once, joined to it. Otherwise the session is
// drawn alone, and only if the side then settles and has a scene does a second draw replace that
// picture. No side, no settling or still no scene leaves the first picture as a success.
bool DrawDrive(DriveRenderer& renderer, DriveSession& session, DriveRenderSide* side, DrivePicture& picture,
               std::string& error, const DriveView* view)
{
    uint64_t scene = side ? side->DrawnScene() : 0;
    if (!scene) {
        if (!renderer.Draw(session, picture, error, view))
            return false;
        if (!side || !side->Settle())
            return true;
        scene = side->DrawnScene();
        if (!scene)
            return true;
    }
    // A copy, so the caller's view is not changed. Without one, the frame's own camera is spelled
    // out here, since the scene can only be passed inside a view.
    DriveView joined = view ? *view : DriveOwnView();
    joined.scene = scene;
    return renderer.Draw(session, picture, error, &joined);
}

DriveResult RunDrive(const DriveOptions& options)
{
    DriveResult result;
    // The picture's server is up before the session loads, so what the
    // world makes while it loads (its client meshes' materials) is made on
    // it; declared first, it stops after the session and the precache world
    // have gone.
    DriveRenderer renderer;
    std::string startError;
    // With no screenshot asked for, the server is never started. A failed start does not end the
    // run: the drive is still stepped, and the reason is kept for the picture step.
    const bool drawing = !options.screenshot.empty() &&
                         renderer.Start(options.width, options.height, options.shaderFolder, startError);
    // Teardown runs in reverse of declaration: the render side made further down goes first, then
    // the session, then this guard, then the renderer. Moving one of these declarations changes
    // that order.
    const PrecacheWorldEnd precacheEnd;
    DriveSession session;
    DriveRequest request;
    request.route = options.route;
    request.session = options.session;
    request.consist = options.consist;
    if (!session.Load(request, result.failure)) {
        Zel::LogError("RunDrive> %s", result.failure.c_str());
        std::printf("Drive> %s\n", result.failure.c_str());
        return result;
    }
    Zel::LogProgress("RunDrive> driving %s on %s, order \"%s\"", session.SessionKUID().ToString().TextOrEmpty(),
                     session.RouteKUID().ToString().TextOrEmpty(), session.Order().c_str());
    if (session.TrackAndGroundInWorld())
        Zel::LogProgress("RunDrive> the route's track and ground are in the world's track cell and ground");
    {
        size_t signals = 0, levers = 0, onTrack = 0, crossings = 0, worldMeshes = 0;
        const std::vector<DriveSceneryView> placed = session.Scenery();
        for (const DriveSceneryView& object : placed) {
            signals += object.classId == kDriveSignalClass ? 1 : 0;
            levers += object.classId == kDriveLeverClass ? 1 : 0;
            onTrack += object.classId == kDriveTracksideClass ? 1 : 0;
            crossings += object.classId == kDriveCrossingClass ? 1 : 0;
            // Counted apart from the class, so a signal with world meshes raises both its class's
            // count and this one.
            worldMeshes += object.worldMeshes ? 1 : 0;
        }
        Zel::LogProgress("RunDrive> %zu placed objects in %s: %zu signals, %zu junction levers, %zu level crossings, "
                         "%zu other objects on the track",
                         placed.size(),
                         session.SceneryInWorld() ? "the world's object list" : "the drive's own object list", signals,
                         levers, crossings, onTrack);
        Zel::LogProgress("RunDrive> %zu of them are mesh objects in the world's spatial hierarchy", worldMeshes);
        std::string marks;
        for (const DriveSceneryView& object : placed)
            if (object.trackMark || object.trigger)
                marks += (marks.empty() ? "" : ", ") + object.name;
        Zel::LogProgress("RunDrive> track marks and triggers: %s", marks.empty() ? "none" : marks.c_str());
        std::string rules;
        for (const KUID& rule : session.Rules())
            rules += std::string(rules.empty() ? "" : ", ") + rule.ToString().TextOrEmpty();
        Zel::LogProgress("RunDrive> the session's rules that run: %s", rules.empty() ? "none" : rules.c_str());
    }
    // The world's render side (its render plug-ins) draws into the picture.
    const std::unique_ptr<DriveRenderSide> side = drawing ? MakeDriveRenderSide(session) : nullptr;
    session.SetThrottle(options.throttle);
    if (session.Handles().steam) {
        // A steam locomotive's plant takes its cab's handles, not the throttle.
        session.SetSteamReverser(1.0f);
        session.SetRegulator(options.throttle);
        Zel::LogProgress("RunDrive> the steam locomotive's regulator opened to %.2f, its reverser full forward",
                         double(options.throttle));
    }
    const auto started = std::chrono::steady_clock::now();
    // Clamped at 0 for short runs. If kShownSteps were 60, a run of 200 frames would show the
    // reach from frame 140, and a run of 40 from frame 0, before its first step.
    const int32_t shownFrom = std::max(options.frames - kShownSteps, 0);
    for (int32_t frame = 0; frame < options.frames; ++frame) {
        // The picture's camera shows its reach some steps before the
        // picture: the signals' lamps it shows have faded in by then.
        if (drawing && frame == shownFrom)
            session.ShowFrom(DriveOwnView().target);
        StepDrive(session, side.get(), kDriveStepSeconds);
    }
    // Covers the steps, the render side's included, but neither the loading nor the drawing.
    const double stepMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    result.frames = options.frames;
    result.trackDistance = session.TrackDistance();
    result.physicsDistance = session.PhysicsDistance();
    result.speed = session.Speed();
    // The mean per frame, so 1500 ms over 600 frames gives 2.5; the test avoids dividing by zero
    // when no frames were asked for.
    result.stepMilliseconds = options.frames > 0 ? stepMs / options.frames : 0.0;
    // The drive itself has succeeded here. A failed picture below takes this back, but the
    // distances and speed already stored stay in the result.
    result.ok = true;
    if (!options.screenshot.empty()) {
        DrivePicture picture;
        // Starts as the server's start error, because when that start failed the test below stops
        // at once and nothing else would fill in the reason.
        std::string error = startError;
        if (!drawing || !DrawDrive(renderer, session, side.get(), picture, error) || !WritePng(picture, options.screenshot, error)) {
            result.ok = false;
            result.failure = error;
            Zel::LogError("RunDrive> the picture was not made: %s", error.c_str());
            std::printf("Drive> the picture was not made: %s\n", error.c_str());
        } else {
            result.drawMilliseconds = renderer.LastDrawMilliseconds();
            std::printf("Drive> picture written to %s (%dx%d, drawn in %.1f ms)\n", options.screenshot.c_str(),
                        picture.width, picture.height, result.drawMilliseconds);
        }
    }
    {
        // The signals' aspects where the train ended, in the route's order.
        static const char* const kAspects[] = {"red", "orange", "green"};
        std::string aspects;
        // The scenery is read again, as the list taken before the steps holds the old states. Only
        // states 0 to 2 index the table; an object with another value is left out. State 2 with a
        // reason is listed as "green (reason)".
        for (const DriveSceneryView& object : session.Scenery())
            if (object.signalState >= 0 && object.signalState <= 2)
                aspects += std::string(aspects.empty() ? "" : ", ") + kAspects[object.signalState] +
                           (object.reason.empty() ? "" : " (" + object.reason + ")");
        Zel::LogProgress("RunDrive> after %d frames the signals show %s", options.frames,
                         aspects.empty() ? "nothing" : aspects.c_str());
        static const char* const kCrossing[] = {"open", "closing", "closed", "opening"};
        for (const DriveSceneryView& object : session.Scenery())
            if (object.crossingState >= 0 && object.crossingState <= 3)
                Zel::LogProgress("RunDrive> after %d frames the level crossing is %s", options.frames,
                                 kCrossing[object.crossingState]);
        // The road traffic: how many cars, how many of them are held by the crossing.
        size_t held = 0;
        const std::vector<DriveCarView> cars = session.Cars();
        for (const DriveCarView& car : cars)
            held += car.held ? 1 : 0;
        Zel::LogProgress("RunDrive> after %d frames %zu cars are on the road, %zu of them held at the level crossing",
                         options.frames, cars.size(), held);
        // What the world's navigation points aim at, from the train.
        const DriveNavView nav = session.NavigationPoints();
        std::string targets;
        for (const DriveNavTargetView& target : nav.targets) {
            // Starts empty, so a target without a distance is listed by name alone; one with 120.5
            // along the track gets " 120.5 m along the track" after its name.
            char distance[48] = "";
            if (target.hasDistance)
                std::snprintf(distance, sizeof distance, " %.1f m %s", double(target.trackDistance),
                              target.alongTrack ? "along the track" : "away");
            targets += (targets.empty() ? "" : ", ") + target.name + distance;
        }
        Zel::LogProgress("RunDrive> after %d frames the navigation points aim at %s", options.frames,
                         !nav.present ? "nothing (no navigation points)" : targets.empty() ? "nothing" : targets.c_str());
    }
    // A derailment is reported in its own field and does not make the run a failure.
    result.derailed = session.Derailed();
    if (result.derailed)
        std::printf("Drive> the train derailed\n");
    std::printf("Drive> travelled %.1f m in %d frames\n", result.trackDistance, result.frames);
    std::printf("Drive> physics distance %.1f m, speed %.2f m/s, %.3f ms a frame\n", result.physicsDistance,
                double(result.speed), result.stepMilliseconds);
    // Pushes the lines out before the return tears down the session, the precache world and the
    // renderer.
    std::fflush(stdout);
    return result;
}

} // namespace drive
