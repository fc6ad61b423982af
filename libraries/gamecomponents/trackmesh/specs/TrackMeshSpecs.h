#pragma once

class SpecsManager;

// Registers the factories of the kinds whose specs live here: "track"
// (SplineSpec29 from build 2.90; below it ChunkyTrackSpec with a
// "chunky_mesh", MeshReducingTrackSpec with a "unit_mesh", else TrackSpec),
// "procedural-track" (SplineSpec29ProceduralTrack from build 3.90, nothing
// below) and "tracksound", and installs the maker of the switch geometry
// that three-link vertices keep. Start-up runs it beside the specs' own.
void RegisterTrackMeshSpecFactories(SpecsManager& manager);
