#pragma once

#include <cstdint>
#include <vector>

#include "GamePicturePasses.h"

class PostProcessingController;
namespace E2 {
class ServerInterfaceMain;
}

namespace drive {
struct DrivePicture;
struct DriveView;
} // namespace drive

namespace game {

// The post-processing chain of the game window's drive, the one the
// developer's post-processing window edits: a controller over no render view
// (each frame makes a view of its own on the drive's server), made once for
// the process and never freed, so the window may keep its address. While a
// driving module shows a drive, Current offers it; otherwise there is none.
//
// The user's setting "post_processing" of the group "render" (default 1,
// the low set) is read as each drive begins: 0 leaves the picture as drawn,
// 1 and 2 run the controller's automatic low and high sets, and the manual
// mode (the window's) keeps its own effects. The effects the controller
// last built change the drive's picture: each one the drive's render server
// defines pass for pass runs on the frame's view (StringViewChain: ambient
// occlusion and depth of field read the view's depth there), the others in
// memory after the picture is read back and before the colour overlay and
// the HUD, each by its program (GamePicturePasses) with the parameters it
// was built or last refreshed with; the sun's shafts and glow stand where
// the frame's camera sees the drive's sun.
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
    // A driving module begins and ends showing a drive (counted); a
    // beginning applies the user's quality setting to the chain.
    static void BeginShowing();
    static void EndShowing();

    // The chain's effects strung again on the server a drive's frame is
    // drawn on, for its view (DriveViewChain): unless disabled, each
    // built effect whose every pass the server defines, in the chain's
    // order, after the view's depth ("DepthTex", when one of them reads it)
    // and colour ("ColorTex"); each effect's named input is written by the
    // pass before it on the view. The chain's handle (0: nothing to string)
    // and every object made go to the caller. Apply on the same thread then
    // leaves those effects out.
    static uint64_t StringViewChain(PostProcessingController& chain, E2::ServerInterfaceMain& server,
                                    std::vector<uint64_t>& made);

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
