#pragma once

#include <cstdint>

#include "GamePicturePasses.h"

class PostProcessingController;

namespace drive {
struct DrivePicture;
struct DriveView;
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
// effects of the manual list the controller last built, in the chain's
// order, each by its program (GamePicturePasses) with the parameters it was
// built or last refreshed with; the sun's shafts and glow stand where the
// frame's camera sees the drive's sun. The automatic quality sets are not
// run over the picture: the drive's picture stays as drawn until the
// developer chooses effects. Ambient occlusion and depth of field need the
// view's depth and leave the picture as drawn.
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

    // The chain's in-memory passes over the picture drawn from the view
    // (null: the drive's own camera).
    static void Apply(drive::DrivePicture& picture, const drive::DriveView* view = nullptr);
    // The same for a given chain and sun (tests).
    static void Apply(PostProcessingController& chain, drive::DrivePicture& picture,
                      const GamePicturePasses::Sun& sun = {});
    // Where the drive's sun falls on a picture of the size drawn from the view.
    static GamePicturePasses::Sun SunOnPicture(const drive::DriveView* view, int32_t width, int32_t height);
    // A pixel's greyscale (Rec. 601 luma) and sepia, rounded and clamped.
    static void Greyscale(uint8_t rgb[3]);
    static void Sepia(uint8_t rgb[3]);
};

} // namespace game
