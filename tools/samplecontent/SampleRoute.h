#pragma once

#include "SampleContent.h"

#include <string>
#include <vector>

// The sample route and its session, written through the track's, the
// ground's and the world's own writers, so the files are byte for byte what
// the program's loaders read:
//
//   sample-route/config.txt    kind "map"
//   sample-route/mapfile.trk   the track network (WorldCel, route mask)
//   sample-route/mapfile.gnd   the ground (Ground)
//   rule-halt/config.txt       kind "behavior", the session's rule
//   rule-halt/haltrule.gs      its script (HaltRuleScript)
//   sample-session/config.txt  kind "profile", naming the route and its rule
//   sample-session/profile.dat the session's blocks (SessionData)
//   steam-session/...          the same session behind the tank engine
//
// The track is an oval of about 2 km (two 300 m straights and two curves of
// 230 m radius) centred on the boundary of cells (0, 0) and (1, 0), with a
// passing loop beside the southern straight between two junctions. Inside
// the oval stands a hill; to its west lies a pond. The ground is grass with
// gravel along the track.
namespace samplecontent {

inline constexpr float kRouteCurveRadius = 230.0f;
inline constexpr float kRouteStraight = 300.0f;
inline constexpr float kRouteCentreX = 720.0f; // in cell (0, 0)'s frame
inline constexpr float kRouteCentreY = 360.0f;
inline constexpr float kHillHeight = 24.0f;
inline constexpr float kHillRadius = 150.0f;
inline constexpr float kPondHeight = 1.0f;

// The navigation point set the sample rule makes as its session starts
// (in the driver only): "halt", one point aimed at the object of the given
// name, icon 0, completed when a train stands there, captioned kHaltCaption.
inline constexpr const char* kHaltSet = "halt";
inline constexpr const char* kHaltCaption = "Sample Halt";
std::string HaltRuleScript(const std::string& markName);

// Appends the route's and the session's files (after the train set's).
bool BuildSampleRoute(std::vector<SampleFile>& files, std::string& error);

} // namespace samplecontent
