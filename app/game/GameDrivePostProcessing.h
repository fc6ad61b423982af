#pragma once

#include <cstdint>

class PostProcessingController;

namespace drive {
struct DrivePicture;
}

namespace game {

// The post-processing chain of the game window's drive, the one the
// developer's post-processing window edits: a controller over no render view
// (the drive's renderer strings no passes of its own), made once for the
// process and never freed, so the window may keep its address. While a
// driving module shows a drive, Current offers it; otherwise there is none.
//
// What the drive's picture can take of the chain is done to it in memory,
// after it is read back and before the colour overlay and the HUD: the
// greyscale and sepia passes of the chain the controller last built, in the
// chain's order. The chain's other passes (sun shafts, bloom, convolution,
// tone mapping, ambient occlusion, depth of field) need the renderer's own
// passes over its targets and leave the picture as drawn.
//
// Threads: the window changes the chain on the main thread (the controller
// locks its rebuilds); a drive's thread reads the built chain under the
// controller's lock and changes only its own picture.
class GameDrivePostProcessing
{
public:
    static PostProcessingController& Chain();
    // The chain while a drive is shown (null otherwise); any thread.
    static PostProcessingController* Current();
    // A driving module begins and ends showing a drive (counted).
    static void BeginShowing();
    static void EndShowing();

    // The chain's in-memory passes over the picture.
    static void Apply(drive::DrivePicture& picture);
    // The same for a given chain (tests).
    static void Apply(PostProcessingController& chain, drive::DrivePicture& picture);
    // A pixel's greyscale (Rec. 601 luma) and sepia, rounded and clamped.
    static void Greyscale(uint8_t rgb[3]);
    static void Sepia(uint8_t rgb[3]);
};

} // namespace game
