#pragma once

#include "GeneratedFiles.h"

#include "kuid/KUID.h"

#include <cstdint>
#include <string>
#include <vector>

// The installation's interface skins: the texture-group assets the in-game
// elements name for their looks (the standard dialog textures of boxes,
// lists and bars, the scroll-bar skins, the HTML box's image, the window
// frame, the push button, the check box, the menu bar's help button, the
// date picker's drop button, the mini map's controls, the driving HUD's
// driver bar, the upload spinner, the thumbnails' placeholders, the gameplay menu tile's frame, the route editor's world markers and the loading screen's pictures), drawn here in a few flat colours and written as config.txt
// with uncompressed ".texture" files, each with its source picture (".tga")
// and description (".texture.txt") beside it, so the assets validate and
// install as any content does. The generated folders are committed
// under data/skins/ and the tests regenerate them, so the two never drift.
//
// The program's own skins have user id -1 and content ids in 990101..990199
// (beside the sample content's block); the rest carry the KUIDs the elements
// name for them.
namespace interfaceskins {

struct SkinPicture
{
    std::string file; // within the asset
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> texels; // row after row from the top, 0xAARRGGBB
};

struct SkinAsset
{
    std::string folder; // below data/skins
    KUID kuid;
    std::string name;                  // the config's "username"
    std::vector<SkinPicture> pictures; // the group's entries 0, 1, ...
};

// Skins the program's layouts and windows name.
inline constexpr int32_t kFrameSkin = 990101;   // <kuid:-1:990101>: window frames (one 64 by 64 picture)
inline constexpr int32_t kButtonSkin = 990102;  // <kuid:-1:990102>: push buttons (normal, highlighted)
inline constexpr int32_t kCheckBoxSkin = 990103; // <kuid:-1:990103>: check boxes (clear, ticked, hover)
inline constexpr int32_t kDriverBarScrollSkin = 990104; // <kuid:-1:990104>: the driver bar's scroll buttons
// <kuid:-1:990105>: the time-of-day clock (hand, face, keyframe marker, selected marker).
inline constexpr int32_t kClockSkin = 990105;
// The mini map's controls and the driving HUD's driver bar, under the KUIDs those elements name.
inline constexpr int32_t kMapScrollSkin = 6206;   // a scroll button, its arrow up (normal, highlighted)
inline constexpr int32_t kMapZoomInSkin = 6350;   // the zoom-in button
inline constexpr int32_t kMapZoomOutSkin = 6409;  // the zoom-out button
inline constexpr int32_t kMapOptionsSkin = 10196; // the options button (normal, highlighted)
// The driver bar: its tab, an entry's background, the placeholder, the alert mark.
inline constexpr KUID kDriverBarSkin{30501, 237762, 0};
// The driving module's screenshot button on the in-game menu bar.
inline constexpr KUID kScreenshotButtonSkin{401543, 2076, 0};
// The driver order bar: its atlas and the repeat mark.
inline constexpr KUID kOrderBarSkin{30501, 237761, 0};
// The spinner of an upload in progress (the screenshot review's cover, the
// screenshot list's rows): one 64 by 64 picture, a ring that fades from its
// head round to its tail, so its turning shows; clear elsewhere.
inline constexpr KUID kUploadSpinnerSkin{30501, 543332, 0};
inline constexpr uint32_t kUploadSpinnerSide = 64;

// The asset thumbnail control's placeholders, stretched over the control: 0
// when an asset has no picture (a grey card with a darker cross), 1 while
// its picture is being read (the card with three dots). 64 by 64 each
// (textures are powers of two), stretched to the control's shape.
inline constexpr KUID kThumbnailPlaceholderSkin{401543, 2100, 0};
inline constexpr uint32_t kThumbnailPlaceholderWidth = 64, kThumbnailPlaceholderHeight = 64;
inline constexpr uint32_t kThumbnailPlaceholderCard = 0xFFDCDCDCu, kThumbnailPlaceholderMark = 0xFF8C8C8Cu;

// The gameplay menu tile's two frame images, stretched over the tile: 0
// under the page, a dark edge and a lighter border that show round the page
// where the frame insets it, 1 a one-texel rim over the page. Both are clear
// in the middle, so what lies under the tile (the main menu's tile box, in
// its selection colour) shows through the page.
inline constexpr KUID kGameplayMenuTileSkin{-1, 6220, 127};
inline constexpr uint32_t kGameplayMenuTileSide = 64;
inline constexpr uint32_t kGameplayMenuTileRim = 0xFFB4C8DCu;
inline constexpr uint32_t kGameplayMenuTilePlateRim = 0xFF5A7288u;

// The standard dialog textures' entry 0: the overlay buttons' icons in its
// top-left 64 by 128, and the notification pop-up's panel, drawn nine-slice
// with insets of 2 over the whole pop-up: an edge, a rim and a dark fill
// that lets a little of the picture through.
inline constexpr uint32_t kDialogTexturesEntry0Side = 512;
inline constexpr uint32_t kNotificationPanelX = 187, kNotificationPanelY = 205;
inline constexpr uint32_t kNotificationPanelWidth = 253, kNotificationPanelHeight = 97;
inline constexpr uint32_t kNotificationPanelEdge = 0xFF607684u, kNotificationPanelRim = 0xFF3A4A56u;
inline constexpr uint32_t kNotificationPanelFill = 0xE6162028u;

// The script-exception notice's button <kuid:-1:6410>, 32 by 32, in the tap
// button's four faces: 0 normal, 1 held, 2 hovered and the flash's dark
// half, 3 the flash's lit half (the mark's amber as its ground). Each is an
// exclamation mark inside the buttons' dark edge.
inline constexpr KUID kExceptionNoticeSkin{-1, 6410, 127};
inline constexpr uint32_t kExceptionNoticeSide = 32;
inline constexpr uint32_t kExceptionNoticeMark = 0xFFF0B43Cu;
// Whether a texel of the notice's faces is its mark's.
bool ExceptionNoticeMarkAt(uint32_t x, uint32_t y);

// Every skin, in a fixed order; the same pictures on every run.
const std::vector<SkinAsset>& InterfaceSkinAssets();

// One file of the skins, its path below the skins folder.
using SkinFile = generatedfiles::GeneratedFile;

// Every file of the skins: each asset's config.txt and its ".texture" files.
std::vector<SkinFile> BuildInterfaceSkins();

// Writes the skins below folder (created when missing); each file goes to a
// temporary name first and is renamed over the old one, so a failed run
// leaves no half-written file. False, with the reason, on failure.
bool WriteInterfaceSkins(const std::string& folder, std::string& error);

} // namespace interfaceskins
