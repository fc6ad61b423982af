#pragma once

class UIWindowPerformanceHeatMap;
class W2WorldState;

// The heat map's game in the program: the world whose owner registered it
// as the one the developer windows measure. Its ground gives the scan's box,
// heights and sections, its focus is moved cell by cell, and the scan runs as
// its interface module (the module the world had is replaced while the heat
// map runs, and none is put back when it stops). A world that runs no frames
// of its own (one stepped from outside, like the drive's) runs them while
// the heat map measures it, timed by the clock, and goes back to its own run
// mode when the heat map stops.
//
// The owner registers a world once its thread runs and clears it (null)
// before it destroys it, so a post never reaches a world that is gone. The
// registration is guarded by one mutex, which is never held while world code
// runs other than the module swap of a job already on that world's thread.
void InstallHeatMapWorld(W2WorldState* world);
// Every world made from now on that has a ground part registers itself once
// its parts stand (the newest such world is the one measured) and clears its
// registration as its parts go; a world that took another's place is left
// registered when the other goes. Called once at start-up; later calls do
// nothing.
void InstallHeatMapWorlds();
// Opens the performance heat-map window ("$devheatmap_title") over the
// registered world; its Start stays stopped while none is registered.
// Main thread.
UIWindowPerformanceHeatMap* OpenPerformanceHeatMapWindow();
