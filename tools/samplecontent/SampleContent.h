#pragma once

#include "GeneratedFiles.h"
#include "IndexedMeshWriter.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <string>
#include <vector>

// The installation's built-in sample content: a small train set (two wagons,
// a diesel locomotive with its cab interior, a steam locomotive with its
// own, a driver) made of box meshes with flat-colour textures, the route's
// two ground textures, its track, the route itself and its session
// (SampleRoute.h), written in the asset formats the program
// reads (config.txt tag text, ".im" indexed meshes, ".texture.txt" texture
// descriptions with their TGA images and the ".texture" files the texture
// compiler makes of them). The generated folders are committed under
// data/sample/ and the tests regenerate them, so the two never drift.
//
// Every sample asset has user id -1 (the built-in content's author, always
// valid and never looked up) and a content id in 990001..990099, a block no
// other built-in asset uses. Each body colour is distinct, so a picture of
// the scene shows which vehicle is where.
namespace samplecontent {

inline constexpr int32_t kSampleUserId = -1;

struct SampleAsset
{
    std::string folder; // below data/sample
    KUID kuid;
    std::string kind;  // the config's "kind"
    std::string name;  // the config's "username"
    uint8_t colour[3]; // the flat body colour (red, green, blue)
};

// The assets in the order they are written (an asset after those it names).
const std::vector<SampleAsset>& SampleAssets();

// The script of the sample driver command ("driver-command-turn"): class
// "SampleTurnCommand", whose order menu entry "Turn Round Here" (message
// "SampleTurnCommand", "turn" to the command) gives the driver an order that
// turns the train round and drives on (class "SampleTurnOrder").
const char* SampleDriverCommandScript();

// The script of the sample gameplay menu ("gameplay-menu-drive"): class
// "SampleDriveMenu", whose page tells what it does and which, opened, drives
// the session its asset's kuid-table names "session".
const char* SampleGameplayMenuScript();

// One file of the content: its path below the content folder and its bytes.
using SampleFile = generatedfiles::GeneratedFile;

// The level crossing's attachment points in its own frame: where its line
// (along x) and its road (along y) end.
const std::vector<meshwriter::MeshPoint>& CrossingPoints();

// The turntable's attachment points in its own frame, at its deck's
// position 0: the deck's ends ("a.deck0", "a.deck1", on its deck mesh
// "turntable", mesh 1) 10 m either side of its centre along x, and two radial
// tracks of the pit ("a.r0a" to "a.r0b" east, "a.r1a" to "a.r1b" north) from
// the pit's edge out to 30 m. A quarter turn of the deck (its stop 1) brings
// its "a.deck0" end to the northern radial.
struct TurntablePoint
{
    meshwriter::MeshPoint point;
    bool onDeck;
};
const std::vector<TurntablePoint>& TurntablePoints();

// A barrier arm of the level crossing, down across the road, in the
// crossing's frame: the pivot at the top of its post, and its tip. Its mesh
// is bone 1 + its index; the mesh's animation raises it over
// kCrossingArmFrames frames (the first down, the last straight up).
struct CrossingArm
{
    float pivot[3];
    float tip[3];
};
const std::vector<CrossingArm>& CrossingArms();
inline constexpr int kCrossingArmFrames = 31;
// The warning lamp at the first arm's tip: the crossing's mesh "lamp" hangs
// from this point of its "default" mesh, on the arm's bone, so it rises and
// falls with the arm as the animation poses it.
inline constexpr const char* kCrossingLampPoint = "a.lamp0";

// Every source file of the content, in a fixed order; the same bytes on every
// run. The compiled ".texture" files are not among them: WriteSampleContent
// makes them from the ".texture.txt" descriptions.
// False, with the reason in error, when a part could not be made.
bool BuildSampleContent(std::vector<SampleFile>& files, std::string& error);

// Writes the content below folder (created when missing). Each file goes to
// a temporary name beside it first and is renamed over the old one, so a
// failed run leaves no half-written file. False, with the reason, on failure.
bool WriteSampleContent(const std::string& folder, std::string& error);

} // namespace samplecontent
